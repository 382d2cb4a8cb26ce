"""The real orvane under Xvfb when another user of the machine holds the web interface's port:
the shell sends that server nothing at all, neither the probe nor the web view. From the start,
the probe counts it as not answering, says so on standard error and never shows the window;
later, a reload of the user's own page once the port has changed hands is refused."""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest

from support.display import Display
from support.orvane import DIST, Home, Program
from support.web_server import RecordingServer, Reply

TITLE = "Orvane"
APP_URL = "http://127.0.0.1:3847/app"
NO_ANSWER = "[orvane] servidor nao respondeu em " + APP_URL
OTHER_USER = "[orvane] servidor de outro usuario em " + APP_URL + ": janela nao exibida"
REFUSED = "[orvane] carregamento recusado, o servidor e de outro usuario: "
NOBODY = ["setpriv", "--reuid", "65534", "--regid", "65534", "--clear-groups"]

# The other user's server: a fake password prompt at every path; one JSON line per request
# (path and whether it came with a User-Agent, which a web view always sends and the probe never).
SQUATTER = r"""
import http.server, json, sys
log = open(sys.argv[1], "a", buffering=1)
class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        log.write(json.dumps([self.path, "User-Agent" in self.headers]) + "\n")
        body = b"<!doctype html><title>Orvane</title><p>Senha: <input type=password>"
        self.send_response(200)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def log_message(self, *args):
        pass
server = http.server.HTTPServer(("127.0.0.1", 3847), Handler)
print("listening", flush=True)
server.serve_forever()
"""


@unittest.skipUnless(os.geteuid() == 0, "another user's server needs root")
class OtherUsersServerTest(unittest.TestCase):
    def setUp(self):
        self.display = Display()
        self.addCleanup(self.display.stop)
        self.home = Home()
        self.addCleanup(self.home.remove)
        self.folder = tempfile.mkdtemp(prefix="orvane-other-user-")
        self.addCleanup(shutil.rmtree, self.folder, True)
        os.chmod(self.folder, 0o755)

    def start_squatter(self):
        log = os.path.join(self.folder, "requests.log")
        open(log, "w").close()
        os.chmod(log, 0o666)
        squatter = subprocess.Popen([*NOBODY, sys.executable, "-c", SQUATTER, log], stdout=subprocess.PIPE,
                                    stderr=subprocess.DEVNULL, text=True)
        self.addCleanup(squatter.stdout.close)
        self.addCleanup(squatter.wait)
        self.addCleanup(squatter.kill)
        self.assertEqual(squatter.stdout.readline().strip(), "listening")
        return log

    def start_orvane(self):
        """orvane alone in a folder of its own: no child program, so nothing but the squatter
        is on the port."""
        shutil.copy2(os.path.join(DIST, "orvane"), self.folder)
        program = Program([os.path.join(self.folder, "orvane")], self.display, self.home)
        self.addCleanup(program.stop)
        return program

    def viewable(self):
        return [w for w in self.display.windows_named(TITLE)
                if self.display.window_info(w).get("Map State") == "IsViewable"]

    def requests_of(self, log):
        with open(log) as file:
            return [json.loads(line) for line in file]

    def wait_for_line(self, program, line, timeout=90):
        started = time.monotonic()
        while line not in program.stderr():
            self.assertLess(time.monotonic() - started, timeout, program.stderr())
            time.sleep(0.1)

    def test_another_users_server_gets_no_request_and_is_never_shown(self):
        log = self.start_squatter()
        orvane = self.start_orvane()
        started = time.monotonic()
        while OTHER_USER not in orvane.stderr():
            self.assertLess(time.monotonic() - started, 60, orvane.stderr())
            self.assertEqual(self.viewable(), [])
            self.assertEqual(self.requests_of(log), [])
            time.sleep(0.1)
        self.assertGreaterEqual(time.monotonic() - started, 29)
        # The probe's navigation comes after the message, and is refused.
        self.wait_for_line(orvane, REFUSED + APP_URL)
        deadline = time.monotonic() + 3  # time for a reveal or a late load, were there one
        while time.monotonic() < deadline:
            self.assertEqual(self.viewable(), [])
            time.sleep(0.1)
        lines = orvane.stderr().splitlines()
        self.assertEqual([line for line in lines if line.startswith("[orvane] servidor")], [NO_ANSWER, OTHER_USER])
        self.assertIsNone(orvane.process.poll())
        self.assertEqual(self.requests_of(log), [], "the shell sent the other user's server a request")

    def test_a_reload_after_another_user_took_the_port_is_refused(self):
        # The user's own server; every reply closes its connection, so that a later load needs a
        # new one, which reaches whoever listens then.
        own = RecordingServer()
        self.addCleanup(own.stop)
        closing = [("Connection", "close")]
        own.replies["/app"] = Reply(b"<!doctype html><script>fetch('/wait').then(() => location.reload())</script>",
                                    headers=closing)
        own.replies["/wait"] = Reply(b"ok", "text/plain", headers=closing)
        waiting, release = threading.Event(), threading.Event()

        def hold(method, path):
            if path == "/wait":
                waiting.set()
                release.wait(60)
        own.on_request = hold
        orvane = self.start_orvane()
        self.assertTrue(waiting.wait(90), orvane.stderr())  # the page is shown and waits
        own.stop()
        log = self.start_squatter()
        release.set()  # the page now reloads itself
        started = time.monotonic()
        while REFUSED + APP_URL not in orvane.stderr() and not self.requests_of(log):
            self.assertLess(time.monotonic() - started, 60, orvane.stderr())
            time.sleep(0.1)
        self.assertEqual(self.requests_of(log), [], "the reload reached the other user's server")
        self.assertIn(REFUSED + APP_URL, orvane.stderr())
        self.assertEqual(len([r for r in own.requests if r[1] == "/app" and "User-Agent" in r[2]]), 1)


if __name__ == "__main__":
    unittest.main()
