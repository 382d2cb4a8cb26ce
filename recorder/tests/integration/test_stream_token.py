"""obtain_stream_token against a local HTTPS stand-in of the token endpoint (Python's
http.server over ssl, certificate from a test CA trusted through SSL_CERT_FILE). Each call
runs in the token driver program, which prints "token <token>" or "error <message>"."""

import gzip
import os
import socket
import ssl
import subprocess
import tempfile
import threading
import time
import unittest
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import urlsplit

from support.test_ca import TestCA

DRIVER = os.path.join(os.environ.get("TEST_BIN_DIR", ""), "token_driver")
API_KEY = "k3y-Secret-7f2a"
PROXY_VARIABLES = ("http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY")


class StandIn:
    """The token endpoint: routes map a path to (status, headers, body); every request's path
    with query and its headers are kept."""

    def __init__(self, context):
        self.routes = {}
        self.requests = []
        stand_in = self

        class Handler(BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def do_GET(self):
                stand_in.requests.append((self.path, self.headers))
                status, headers, body = stand_in.routes.get(urlsplit(self.path).path, (404, {}, b"no route"))
                self.send_response(status)
                for name, value in headers.items():
                    self.send_header(name, value)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.server.socket = context.wrap_socket(self.server.socket, server_side=True)
        self.port = self.server.server_address[1]
        self.token_url = "https://127.0.0.1:%d/v3/token?expires_in_seconds=600" % self.port
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()


class StreamTokenTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.ca = TestCA()
        cls.stand_in = StandIn(cls.ca.server_context())

    @classmethod
    def tearDownClass(cls):
        cls.stand_in.close()
        cls.ca.cleanup()

    def setUp(self):
        self._tmp = tempfile.TemporaryDirectory(prefix="token-")
        os.mkdir(os.path.join(self._tmp.name, "certs"))
        self.stand_in.routes.clear()
        self.stand_in.requests.clear()

    def tearDown(self):
        self._tmp.cleanup()

    def env(self, key=API_KEY, port=None, ca_file=None, **extra):
        env = {k: v for k, v in os.environ.items() if k not in PROXY_VARIABLES and k != "ASSEMBLYAI_API_KEY"}
        env.update(TMPDIR=self._tmp.name, SSL_CERT_FILE=ca_file or self.ca.ca_file,
                   SSL_CERT_DIR=os.path.join(self._tmp.name, "certs"),
                   ORVANE_SPEECH_HOST="127.0.0.1:%d" % (port or self.stand_in.port))
        if key is not None:
            env["ASSEMBLYAI_API_KEY"] = key
        env.update(extra)
        return env

    def obtain(self, **env):
        """The driver's output line; the API key appears in none of its output."""
        done = subprocess.run([DRIVER], env=self.env(**env), capture_output=True, timeout=60)
        output = done.stdout.decode() + done.stderr.decode()
        self.assertNotIn(API_KEY, output)
        self.assertEqual(done.returncode, 0 if output.startswith("token ") else 1, output)
        return done.stdout.decode().removesuffix("\n")

    def reply(self, body, status=200, headers=None, path="/v3/token"):
        self.stand_in.routes[path] = (status, headers or {"Content-Type": "application/json"}, body)

    def test_reply_bodies(self):
        cases = [
            (b'{"token":"abc"}', "token abc"),
            (b'{"expires_in_seconds":600,"token":" a b "}', "token  a b "),
            (b'{"token":""}', "token "),
            (b'{"token":123}', "error Resposta sem campo token"),
            (b'{"tokens":"abc"}', "error Resposta sem campo token"),
            (b'["abc"]', "error Resposta sem campo token"),
            (b'"abc"', "error Resposta sem campo token"),
            (b"42", "error Resposta sem campo token"),
        ]
        for body, expected in cases:
            with self.subTest(body=body):
                self.reply(body)
                self.assertEqual(self.obtain(), expected)

    def test_body_that_is_not_json(self):
        for body in (b"not json", b'{"token":"abc"', b""):
            with self.subTest(body=body):
                self.reply(body)
                line = self.obtain()
                self.assertTrue(line.startswith("error JSON do token: Failed to read JSON: "), line)
                self.assertGreater(len(line), len("error JSON do token: Failed to read JSON: "))

    def test_request_as_the_endpoint_sees_it(self):
        self.reply(b'{"token":"abc"}')
        self.assertEqual(self.obtain(), "token abc")
        (path, headers), = self.stand_in.requests
        self.assertEqual(path, "/v3/token?expires_in_seconds=600")
        self.assertEqual(headers.get_all("authorization"), [API_KEY])
        self.assertIn("gzip", headers["accept-encoding"])
        self.assertEqual(headers["accept"], "*/*")
        self.assertTrue(headers["user-agent"].startswith("libcurl/"), headers["user-agent"])

    def test_empty_key_is_sent_empty(self):
        self.reply(b"", status=401)
        self.assertEqual(self.obtain(key=""),
                         "error Falha ao obter token: %s: status code 401" % self.stand_in.token_url)
        (path, headers), = self.stand_in.requests
        self.assertEqual(headers.get_all("authorization"), [""])

    def test_gzip_body_is_decoded(self):
        self.reply(gzip.compress(b'{"token":"zipped"}'),
                   headers={"Content-Type": "application/json", "Content-Encoding": "gzip"})
        self.assertEqual(self.obtain(), "token zipped")

    def chain(self, hops, body, status=200):
        """/v3/token redirects to /hop1, each hop to the next, and /hop<hops> replies."""
        self.stand_in.routes.clear()
        paths = ["/v3/token"] + ["/hop%d" % n for n in range(1, hops + 1)]
        for here, there in zip(paths, paths[1:]):
            self.reply(b"", status=302, headers={"Location": there}, path=here)
        self.reply(body, status=status, path=paths[-1])
        self.stand_in.requests.clear()

    def requested_paths(self):
        return [urlsplit(path).path for path, _ in self.stand_in.requests]

    def test_redirects(self):
        with self.subTest("five redirects are followed, the key sent at each hop"):
            self.chain(5, b'{"token":"after-hops"}')
            self.assertEqual(self.obtain(), "token after-hops")
            self.assertEqual(self.requested_paths(), ["/v3/token", "/hop1", "/hop2", "/hop3", "/hop4", "/hop5"])
            self.assertEqual([h["authorization"] for _, h in self.stand_in.requests], [API_KEY] * 6)
        with self.subTest("a chain that ends in a refusal names both URLs"):
            self.chain(2, b"", status=403)
            self.assertEqual(self.obtain(), "error Falha ao obter token: https://127.0.0.1:%d/hop2: status code 403 "
                             "(redirected from %s)" % (self.stand_in.port, self.stand_in.token_url))
        with self.subTest("a sixth redirect is not followed"):
            self.chain(6, b'{"token":"too-far"}')
            line = self.obtain()
            self.assertTrue(line.startswith("error Falha ao obter token: "), line)
            self.assertNotIn("/hop6", self.requested_paths())

    def test_proxy_from_environment_is_ignored(self):
        dead = socket.socket()
        dead.bind(("127.0.0.1", 0))
        proxy = "http://127.0.0.1:%d" % dead.getsockname()[1]
        dead.close()
        self.reply(b'{"token":"direct"}')
        self.assertEqual(self.obtain(https_proxy=proxy, HTTPS_PROXY=proxy, all_proxy=proxy, ALL_PROXY=proxy),
                         "token direct")

    def test_untrusted_certificate_is_refused(self):
        other = TestCA()
        try:
            self.reply(b'{"token":"abc"}')
            line = self.obtain(ca_file=other.ca_file)
        finally:
            other.cleanup()
        self.assertTrue(line.startswith("error Falha ao obter token: "), line)
        self.assertEqual(self.stand_in.requests, [])

    def test_no_key_makes_no_request(self):
        self.reply(b'{"token":"abc"}')
        self.assertEqual(self.obtain(key=None), "error Sem token local e sem ASSEMBLYAI_API_KEY")
        self.assertEqual(self.stand_in.requests, [])

    def test_fresh_token_file_is_used_without_request(self):
        folder = os.path.join(self._tmp.name, "agente-orvane")
        os.mkdir(folder, 0o700)
        with open(os.path.join(folder, "stream_token.txt"), "w", encoding="utf-8") as f:
            f.write("\u2003from-file\n")
        self.reply(b'{"token":"abc"}')
        self.assertEqual(self.obtain(), "token from-file")
        self.assertEqual(self.stand_in.requests, [])

    def test_server_that_never_answers(self):
        silent = socket.socket()
        silent.bind(("127.0.0.1", 0))
        silent.listen(8)  # connections complete in the backlog and are never served
        try:
            started = time.monotonic()
            line = self.obtain(port=silent.getsockname()[1])
            elapsed = time.monotonic() - started
        finally:
            silent.close()
        self.assertTrue(line.startswith("error Falha ao obter token: "), line)
        self.assertIn("timed out", line)
        self.assertGreater(elapsed, 9)
        self.assertLess(elapsed, 13)


if __name__ == "__main__":
    unittest.main()
