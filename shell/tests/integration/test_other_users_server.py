"""The real orvane under Xvfb when another user of the machine holds the web interface's port
first: the probe sends that server nothing, counts it as not answering, says so on standard
error, and never navigates the window to it nor shows it."""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

from support.display import Display
from support.orvane import DIST, Home, Program

TITLE = "Orvane"
APP_URL = "http://127.0.0.1:3847/app"
NO_ANSWER = "[orvane] servidor nao respondeu em " + APP_URL
OTHER_USER = "[orvane] servidor de outro usuario em " + APP_URL + ": janela nao exibida"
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

    def test_another_users_server_is_never_shown_and_the_message_is_printed(self):
        log = self.start_squatter()
        orvane = self.start_orvane()
        started = time.monotonic()
        while OTHER_USER not in orvane.stderr():
            self.assertLess(time.monotonic() - started, 60, orvane.stderr())
            self.assertEqual(self.viewable(), [])
            time.sleep(0.1)
        self.assertGreaterEqual(time.monotonic() - started, 29)
        deadline = time.monotonic() + 3  # time for a reveal, were there one
        while time.monotonic() < deadline:
            self.assertEqual(self.viewable(), [])
            time.sleep(0.1)
        lines = orvane.stderr().splitlines()
        self.assertEqual([line for line in lines if line.startswith("[orvane] servidor")], [NO_ANSWER, OTHER_USER])
        self.assertIsNone(orvane.process.poll())
        with open(log) as file:
            requests = [json.loads(line) for line in file]
        self.assertEqual([path for path, with_agent in requests if not with_agent], [], "the probe sent a request")
        # The window's own first load, at its creation, is not the probe's and is not held back.
        print("\nweb view loads from the other user's server:", [path for path, with_agent in requests if with_agent])


if __name__ == "__main__":
    unittest.main()
