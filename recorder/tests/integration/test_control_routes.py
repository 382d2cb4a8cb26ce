"""The control interface of the real tallyrec, seen through raw sockets (exact bytes),
http.client and curl: routing, reply bodies and header order, framing of the WAV file,
persistent connections, HEAD, ignored request bodies, the start without a token, and the rules
that keep pages (any Origin, a browser's Sec-Fetch-Site) and other Host names out."""

import email.utils
import json
import os
import re
import subprocess
import time

from support.http_raw import closed_by_peer, connect, exchange, read_reply, request_bytes
from support.recorder_case import RecorderTestCase, get_json

LOCAL_HOST = ("Host", "127.0.0.1:9876")
JSON_NAMES = ["Server", "Date", "Content-Type", "Access-Control-Allow-Origin", "Access-Control-Allow-Methods",
              "Access-Control-Allow-Headers", "Content-Length"]
JSON_VALUES = {"Server": "tallyrec", "Content-Type": "application/json", "Access-Control-Allow-Origin": "*",
               "Access-Control-Allow-Methods": "GET, POST, OPTIONS", "Access-Control-Allow-Headers": "Content-Type"}
IMF_FIXDATE = re.compile(r"^(Mon|Tue|Wed|Thu|Fri|Sat|Sun), \d\d (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
                         r"\d{4} \d\d:\d\d:\d\d GMT$")
NO_TOKEN = "Sem token local e sem ASSEMBLYAI_API_KEY"


def wav_bytes(size):
    return bytes(i * 7 % 251 for i in range(size))


class ControlRoutesTest(RecorderTestCase):
    def setUp(self):
        self.recorder = self.start_recorder()

    def assert_json_reply(self, reply, status_line, body, length_header=True):
        self.assertEqual(reply.status_line, status_line)
        names = JSON_NAMES if length_header else JSON_NAMES[:-1]
        self.assertEqual(reply.names[:len(names)], names)
        for name, value in JSON_VALUES.items():
            self.assertEqual(reply.header(name), value)
        self.assertRegex(reply.header("Date"), IMF_FIXDATE)
        sent = email.utils.parsedate_to_datetime(reply.header("Date")).timestamp()
        self.assertLess(abs(sent - time.time()), 5)
        self.assertEqual(reply.body, body)
        if length_header:
            self.assertEqual(reply.header("Content-Length"), str(len(body)))

    def put_wav(self, size):
        content = wav_bytes(size)
        with open(self.recorder.path("reuniao_audio.wav"), "wb") as f:
            f.write(content)
        return content

    def test_routes_answer_with_their_exact_bodies(self):
        self.assert_json_reply(exchange(request_bytes("GET", "/status")), "HTTP/1.1 200 OK", b'{"status":"idle"}')
        self.assert_json_reply(exchange(request_bytes("POST", "/stop")), "HTTP/1.1 200 OK", b'{"status":"idle"}')
        self.assert_json_reply(exchange(request_bytes("GET", "/audio")), "HTTP/1.1 404 Not Found",
                               b'{"error":"sem audio"}')
        self.assert_json_reply(exchange(request_bytes("PUT", "/stop")), "HTTP/1.1 200 OK", b'{"status":"ok"}')

    def test_every_other_method_or_target_gets_the_default_reply_and_changes_nothing(self):
        self.put_wav(100)
        cases = [("GET", "/start"), ("POST", "/status"), ("PUT", "/stop"), ("DELETE", "/status"),
                 ("PATCH", "/audio"), ("GET", "/status?x=1"), ("GET", "/status/"), ("GET", "/STATUS"),
                 ("GET", "/audio?x"), ("POST", "/start/"), ("POST", "/START"), ("post", "/start"),
                 ("BREW", "/start"), ("OPTIONS", "/start"), ("OPTIONS", "*"), ("GET", "//status"),
                 ("GET", "/%73tatus"), ("GET", "http://127.0.0.1:9876/status")]
        for method, target in cases:
            with self.subTest(method=method, target=target):
                self.assert_json_reply(exchange(request_bytes(method, target)), "HTTP/1.1 200 OK", b'{"status":"ok"}')
        self.assertFalse(os.path.exists(self.recorder.path("live_transcript.json")), "no route wrote the transcript")
        self.assertTrue(os.path.exists(self.recorder.path("reuniao_audio.wav")), "no route deleted the WAV file")
        self.assertEqual(self.recorder.stderr_lines, [])
        self.assert_serving(self.recorder)

    def test_head_gets_the_headers_without_a_body(self):
        with connect() as sock, sock.makefile("rb") as reader:
            sock.sendall(request_bytes("HEAD", "/status") + request_bytes("GET", "/status"))
            head = read_reply(reader, head=True)
            self.assert_json_reply(head, "HTTP/1.1 200 OK", b"", length_header=False)
            self.assertEqual(head.header("Content-Length"), "15")
            # the next reply starts right after the header block: no body bytes came between
            self.assert_json_reply(read_reply(reader), "HTTP/1.1 200 OK", b'{"status":"idle"}')

    def test_start_without_token_or_key(self):
        # A start that cannot go ahead touches neither file.
        wav = self.put_wav(5000)
        reply = exchange(request_bytes("POST", "/start"))
        body = json.dumps({"error": NO_TOKEN}, separators=(",", ":")).encode()
        self.assert_json_reply(reply, "HTTP/1.1 500 Internal Server Error", body)
        self.assertEqual(self.recorder.wait_for_line("[token] "), "[token] " + NO_TOKEN)
        self.assertFalse(os.path.exists(self.recorder.path("live_transcript.json")))
        self.assert_serving(self.recorder, "idle")
        with open(self.recorder.path("reuniao_audio.wav"), "rb") as f:
            self.assertEqual(f.read(), wav)

    def test_failed_token_request_is_reported_in_the_reply_and_on_stderr(self):
        self.recorder.stop()
        self.recorder = self.start_recorder(env={"ASSEMBLYAI_API_KEY": "k", "ORVANE_SPEECH_HOST": "127.0.0.1:1"})
        reply = exchange(request_bytes("POST", "/start"))
        self.assertEqual(reply.status, 500)
        message = json.loads(reply.body)["error"]
        self.assertTrue(message.startswith("Falha ao obter token: "), message)
        self.assertEqual(reply.body, json.dumps({"error": message}, separators=(",", ":"), ensure_ascii=False).encode())
        self.assertEqual(self.recorder.wait_for_line("[token] "), "[token] " + message)
        self.assert_serving(self.recorder, "idle")

    def test_stop_while_idle_leaves_the_transcript_file_alone(self):
        path = self.recorder.path("live_transcript.json")
        content = b'{"recording":false,"turns":[],"updated":1.0}'
        with open(os.open(path, os.O_WRONLY | os.O_CREAT, 0o600), "wb") as f:
            f.write(content)
        stamp = os.stat(path).st_mtime_ns
        time.sleep(0.05)
        self.assertEqual(get_json("POST", "/stop"), (200, {"status": "idle"}))
        with open(path, "rb") as f:
            self.assertEqual(f.read(), content)
        self.assertEqual(os.stat(path).st_mtime_ns, stamp)

    def test_wav_framing_by_size_version_and_te_header(self):
        cases = [  # (file size, version, TE header, chunked?)
            (1000, "HTTP/1.1", None, False),
            (32767, "HTTP/1.1", None, False),
            (32768, "HTTP/1.1", None, True),
            (200000, "HTTP/1.1", None, True),
            (200000, "HTTP/1.0", None, False),
            (200000, "HTTP/1.0", "chunked", False),
            (100, "HTTP/1.1", "chunked", True),
            (100, "HTTP/1.1", "Trailers, CHUNKED", True),
            (200000, "HTTP/1.1", "identity", False),
            (200000, "HTTP/1.1", "identity;q=0", True),
            (100, "HTTP/1.1", "chunked;q=0", False),
            (100, "HTTP/1.1", "trailers", False),
        ]
        for size, version, te, chunked in cases:
            with self.subTest(size=size, version=version, te=te):
                content = self.put_wav(size)
                headers = [LOCAL_HOST] + ([("TE", te)] if te else [])
                reply = exchange(request_bytes("GET", "/audio", version, headers))
                self.assertEqual(reply.status_line, version + " 200 OK")
                framing = "Transfer-Encoding" if chunked else "Content-Length"
                self.assertEqual(reply.names[:5], ["Server", "Date", "Content-Type", "Access-Control-Allow-Origin",
                                                   framing])
                self.assertEqual((reply.header("Content-Type"), reply.header("Access-Control-Allow-Origin")),
                                 ("audio/wav", "*"))
                self.assertIsNone(reply.header("Access-Control-Allow-Methods"))
                self.assertEqual(reply.header("Transfer-Encoding"), "chunked" if chunked else None)
                self.assertEqual(reply.header("Content-Length"), None if chunked else str(size))
                self.assertEqual(bool(reply.chunk_sizes), chunked)
                self.assertEqual(reply.body, content)

    def test_curl_downloads_the_wav_file(self):
        content = self.put_wav(300000)
        for flags in ([], ["--http1.0"]):
            with self.subTest(flags=flags):
                result = subprocess.run(["curl", "-sS", "--fail", *flags, "http://127.0.0.1:9876/audio"],
                                        capture_output=True, timeout=30)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stdout, content)

    def test_connection_persistence(self):
        cases = [  # (version, Connection header, stays open?, Connection header of the reply)
            ("HTTP/1.1", None, True, None),
            ("HTTP/1.1", "close", False, "close"),
            ("HTTP/1.1", "Keep-Alive, Close", False, "close"),
            ("HTTP/1.0", None, False, None),
            ("HTTP/1.0", "keep-alive", True, "keep-alive"),
        ]
        for version, connection, stays_open, answered in cases:
            with self.subTest(version=version, connection=connection):
                headers = [LOCAL_HOST] + ([("Connection", connection)] if connection else [])
                with connect() as sock, sock.makefile("rb") as reader:
                    for _ in range(2 if stays_open else 1):
                        sock.sendall(request_bytes("GET", "/status", version, headers))
                        reply = read_reply(reader)
                        self.assertEqual(reply.status_line, version + " 200 OK")
                        self.assertEqual(reply.names[:7], JSON_NAMES)
                        self.assertEqual(reply.header("Connection"), answered)
                        self.assertEqual(reply.body, b'{"status":"idle"}')
                    self.assertEqual(closed_by_peer(sock, timeout=1 if stays_open else 5), not stays_open)

    def test_request_bodies_are_read_and_ignored(self):
        big = os.urandom(300000)
        chunked_body = b"5\r\nhello\r\n0\r\n\r\n"
        with connect() as sock, sock.makefile("rb") as reader:
            sock.sendall(request_bytes("POST", "/stop", headers=[LOCAL_HOST, ("Content-Length", str(len(big)))],
                                       body=big))
            sock.sendall(request_bytes("POST", "/stop", headers=[LOCAL_HOST, ("Transfer-Encoding", "chunked")],
                                       body=chunked_body))
            sock.sendall(request_bytes("GET", "/status", headers=[LOCAL_HOST, ("Content-Length", "4")], body=b"GET "))
            for _ in range(3):
                reply = read_reply(reader)
                self.assertEqual((reply.status, reply.body), (200, b'{"status":"idle"}'))
        result = subprocess.run(["curl", "-sS", "-X", "POST", "--data-binary", "@-", "http://127.0.0.1:9876/stop"],
                                input=big, capture_output=True, timeout=30)
        self.assertEqual(result.stdout, b'{"status":"idle"}')


class CallerRulesTest(RecorderTestCase):
    def setUp(self):
        self.recorder = self.start_recorder()

    def test_pages_and_other_hosts_are_refused_and_change_nothing(self):
        with open(self.recorder.path("reuniao_audio.wav"), "wb") as f:
            f.write(b"RIFF")
        with open(os.open(self.recorder.path("stream_token.txt"), os.O_WRONLY | os.O_CREAT, 0o600), "w") as f:
            f.write("fresh-token\n")  # a start that ran would try to stream, and say so on stderr
        refused = [
            # any page, the web interface's own origins included
            [LOCAL_HOST, ("Origin", "http://127.0.0.1:3847")],
            [LOCAL_HOST, ("Origin", "http://localhost:3847")],
            [LOCAL_HOST, ("Origin", "http://localhost:3000")],
            [LOCAL_HOST, ("Origin", "http://localhost:3000"), ("Sec-Fetch-Site", "none")],
            [LOCAL_HOST, ("Origin", "http://evil.example")],
            [LOCAL_HOST, ("Origin", "null")],
            [LOCAL_HOST, ("Origin", "http://localhost:3847.evil.example")],
            [LOCAL_HOST, ("Origin", "http://localhost:3847"), ("Origin", "http://evil.example")],
            [("Host", "evil.example:9876")],
            [("Host", "evil.example:9876"), ("Origin", "http://localhost:3847")],
            [("Host", "127.0.0.1")],
            [("Host", "0.0.0.0:9876")],
            # a media element, a link or a form of another site: the browser sends no Origin
            [LOCAL_HOST, ("Sec-Fetch-Site", "cross-site")],
            [LOCAL_HOST, ("Sec-Fetch-Site", "same-site")],
            [LOCAL_HOST, ("Sec-Fetch-Site", "same-origin")],
            [LOCAL_HOST, ("Sec-Fetch-Site", "same-origin"), ("Sec-Fetch-Site", "cross-site")],
            [LOCAL_HOST, ("Origin", "http://evil.example"), ("Sec-Fetch-Site", "cross-site")],
        ]
        for headers in refused:
            for method, target in (("POST", "/start"), ("POST", "/stop"), ("OPTIONS", "/start"), ("GET", "/audio"),
                                   ("GET", "/status"), ("GET", "/other")):
                with self.subTest(headers=headers, method=method, target=target):
                    reply = exchange(request_bytes(method, target, headers=headers))
                    self.assertEqual(reply.status_line, "HTTP/1.1 403 Forbidden")
                    self.assertEqual(reply.names, ["Server", "Date", "Content-Type", "Content-Length"])
                    self.assertEqual(reply.header("Content-Type"), "application/json")
                    self.assertEqual(reply.body, b'{"error":"origem nao permitida"}')
        self.assertFalse(os.path.exists(self.recorder.path("live_transcript.json")), "no refused start ran")
        self.assertTrue(os.path.exists(self.recorder.path("reuniao_audio.wav")))
        self.assertEqual(self.recorder.stderr_lines, [])

    def test_requests_without_host_and_loopback_names_are_served(self):
        for version, headers in (("HTTP/1.0", []), ("HTTP/1.1", []), ("HTTP/1.1", [("Host", "localhost:9876")]),
                                 ("HTTP/1.1", [("Host", "[::1]:9876")]), ("HTTP/1.1", [("Host", "LOCALHOST:9876")]),
                                 ("HTTP/1.1", [LOCAL_HOST, ("Sec-Fetch-Site", "none")])):
            with self.subTest(version=version, headers=headers):
                reply = exchange(request_bytes("GET", "/status", version, headers))
                self.assertEqual((reply.status, reply.body), (200, b'{"status":"idle"}'))
        result = subprocess.run(["curl", "-sS", "-H", "Origin: http://evil.example", "-w", "%{http_code}",
                                 "http://localhost:9876/status"], capture_output=True, timeout=30)
        self.assertEqual(result.stdout, b'{"error":"origem nao permitida"}403')
