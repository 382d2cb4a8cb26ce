"""The real tallyrec on a machine it shares with other users and with every page a browser
shows: a client of another user is refused before anything runs and cannot hold the recorder's
connections, a page of another site cannot load the recording into a media element, and slow readers of a long
recording cost no memory that grows with the file."""

import http.server
import json
import os
import shutil
import socket
import struct
import subprocess
import tempfile
import threading
import time
import unittest

from support import pulse
from support.http_raw import connect, request_bytes
from support.recorder_case import RecorderTestCase, get_json

NOBODY = ["setpriv", "--reuid", "65534", "--regid", "65534", "--clear-groups"]
REFUSED_USER = b'{"error":"usuario nao permitido"}'
# Handed to the other user's Python as source text: that user may not be able to read the checkout.
with open(os.path.join(os.path.dirname(__file__), "../../../tests/standins/connection_flood.py")) as flood_file:
    FLOOD = flood_file.read()
ROUTES = (("POST", "/start"), ("POST", "/stop"), ("GET", "/audio"), ("GET", "/status"), ("OPTIONS", "/start"),
          ("GET", "/other"))
PLAYWRIGHT_MODULES = os.path.normpath(os.path.join(os.path.dirname(__file__), "../../../backend/tests/node_modules"))
MIB = 1024 * 1024


def wav_header(data_size, rate=16000):
    return (b"RIFF" + struct.pack("<I", 36 + data_size) + b"WAVEfmt " +
            struct.pack("<IHHIIHH", 16, 1, 1, rate, rate * 2, 2, 16) + b"data" + struct.pack("<I", data_size))


def curl(method, target, prefix=()):
    """One request with curl, as the given user (`prefix`); its status and body."""
    result = subprocess.run([*prefix, "curl", "-sS", "-X", method, "-o", "-", "-w", "\n%{http_code}",
                             "http://127.0.0.1:9876" + target], capture_output=True, timeout=30)
    body, _, status = result.stdout.rpartition(b"\n")
    return int(status), body


def rss_bytes(pid):
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) * 1024
    raise AssertionError("no VmRSS")


@unittest.skipUnless(os.geteuid() == 0, "another user's client needs root")
class OtherUserTest(RecorderTestCase):
    def test_another_users_requests_are_refused_and_change_nothing(self):
        recorder = self.start_recorder()
        wav = recorder.path("reuniao_audio.wav")
        content = wav_header(32000) + bytes(range(250)) * 128
        with open(os.open(wav, os.O_WRONLY | os.O_CREAT, 0o600), "wb") as file:
            file.write(content)
        for method, target in ROUTES:
            with self.subTest(method=method, target=target):
                self.assertEqual(curl(method, target, NOBODY), (403, REFUSED_USER))
        self.assertFalse(os.path.exists(recorder.path("live_transcript.json")), "a refused start ran")
        with open(wav, "rb") as file:
            self.assertEqual(file.read(), content)
        self.assertEqual(recorder.stderr_lines, [])
        # The user's own clients are served as before.
        self.assertEqual(curl("GET", "/audio"), (200, content))
        self.assertEqual(get_json("GET", "/status"), (200, {"status": "idle"}))


    def test_another_user_holding_hundreds_of_connections_leaves_the_users_stop_answered(self):
        self.serve_stand_in()
        folder = tempfile.mkdtemp(prefix="held-")
        self.addCleanup(shutil.rmtree, folder, True)
        recorder = self.start_recording_recorder(self.stand_in, self.ca, pulse.shared_server(), folder, "held-token")
        self.assertEqual(get_json("POST", "/start"), (200, {"status": "recording"}))
        flood = subprocess.Popen([*NOBODY, "/usr/bin/python3", "-c", FLOOD, "9876", "600"], stdin=subprocess.PIPE,
                                 stdout=subprocess.PIPE, text=True)
        self.addCleanup(flood.kill)
        self.assertEqual(flood.stdout.readline().strip(), "holding")
        self.assertEqual(get_json("GET", "/status"), (200, {"status": "recording"}))
        self.assertEqual(get_json("POST", "/stop"), (200, {"status": "idle"}))
        output, _ = flood.communicate("", timeout=30)
        held = json.loads(output)
        print("\nanother user's connections: %s" % held)
        self.assertGreaterEqual(held["closed_by_server"], 600, "the server kept another user's connections")
        self.assertEqual(set(held["replies"]), {"HTTP/1.1 403 Forbidden " + REFUSED_USER.decode()})
        self.assertEqual(recorder.stderr_lines, [])


class PageServer:
    """Another site on the loopback address: a page that loads the recorder's /audio and, for
    comparison, the same file from its own origin into media elements."""

    PAGE = b"""<!doctype html><script>
      function load(src) {
        return new Promise((resolve) => {
          const audio = new Audio();
          audio.preload = 'metadata';
          audio.onloadedmetadata = () => resolve('loadedmetadata');
          audio.onerror = () => resolve('error');
          setTimeout(() => resolve('no event'), 8000);
          audio.src = src;
        });
      }
      window.outcome = Promise.all([load('http://127.0.0.1:9876/audio'), load('/own.wav')])
        .then(([recorder, own]) => ({recorder, own}));
    </script>"""

    def __init__(self, wav):
        page = self.PAGE

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                body, kind = (wav, "audio/wav") if self.path == "/own.wav" else (page, "text/html")
                self.send_response(200)
                self.send_header("Content-Type", kind)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.port = self.server.server_address[1]
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def stop(self):
        self.server.shutdown()
        self.server.server_close()


class BrowserTest(RecorderTestCase):
    def test_a_page_of_another_site_cannot_load_the_recording_into_a_media_element(self):
        self.assertTrue(os.path.isdir(os.path.join(PLAYWRIGHT_MODULES, "playwright-core")),
                        "playwright-core missing: run scripts/install-deps --tests")
        recorder = self.start_recorder()
        wav = wav_header(32000) + bytes(32000)
        with open(recorder.path("reuniao_audio.wav"), "wb") as file:
            file.write(wav)
        pages = PageServer(wav)
        self.addCleanup(pages.stop)
        # Another port of the same host is the same site; a different host name is another site.
        urls = ["http://127.0.0.1:%d/" % pages.port, "http://localhost:%d/" % pages.port]
        result = subprocess.run(["node", os.path.join(os.path.dirname(__file__), "support", "media_load.js"), *urls],
                                env=dict(os.environ, NODE_PATH=PLAYWRIGHT_MODULES), capture_output=True, text=True,
                                timeout=120)
        self.assertEqual(result.returncode, 0, result.stderr)
        outcomes = json.loads(result.stdout)
        for url in urls:
            self.assertEqual(outcomes[url], {"recorder": "error", "own": "loadedmetadata"}, url)


class SlowReadersTest(RecorderTestCase):
    def test_slow_readers_of_a_long_recording_leave_memory_within_a_bound(self):
        readers, file_size, bound = 20, 200 * MIB, 48 * MIB
        recorder = self.start_recorder()
        with open(recorder.path("reuniao_audio.wav"), "wb") as file:
            file.write(wav_header(file_size - 44))
            file.truncate(file_size)  # sparse: no disk needed
        self.assertEqual(get_json("GET", "/status")[0], 200)
        before = rss_bytes(recorder.process.pid)

        sockets = []
        for _ in range(readers):
            sock = connect()
            self.addCleanup(sock.close)
            sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 64 * 1024)
            sock.sendall(request_bytes("GET", "/audio"))
            sockets.append(sock)
        starts = [sock.recv(64 * 1024) for sock in sockets]
        peak = before
        for _ in range(40):  # 4 s, each reader taking at most 64 KiB every 100 ms
            for sock in sockets:
                sock.recv(64 * 1024)
            peak = max(peak, rss_bytes(recorder.process.pid))
            time.sleep(0.1)
        print("\nrss before %.1f MiB, peak with %d slow readers of a %d MiB file %.1f MiB (growth %.1f MiB)"
              % (before / MIB, readers, file_size // MIB, peak / MIB, (peak - before) / MIB))
        for start in starts:
            self.assertTrue(start.startswith(b"HTTP/1.1 200 OK\r\n"), start[:100])
        self.assertLess(peak - before, bound)
        self.assertIsNone(recorder.process.poll())


def tearDownModule():
    pulse.stop_own_daemon()


if __name__ == "__main__":
    unittest.main()
