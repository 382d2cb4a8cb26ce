"""Bad and heavy input on the real tallyrec's control interface: malformed requests, an
oversized header block, clients that vanish in the middle of a request or of a reply, 200
connections at once and pipelined requests. The server answers what it can parse, refuses
what it cannot, never crashes and keeps serving."""

import socket
import struct
import threading

from support.http_raw import closed_by_peer, connect, read_reply, request_bytes
from support.recorder_case import RecorderTestCase

IDLE = b'{"status":"idle"}'


def reset_on_close(sock):
    """Makes close() send a reset instead of an orderly end."""
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))


class BadInputTest(RecorderTestCase):
    def setUp(self):
        self.recorder = self.start_recorder()

    def test_unparsable_requests_are_refused_and_the_connection_closed(self):
        cases = [  # (bytes, status of the refusal)
            (b"GARBAGE\r\n\r\n", 400),
            (b"GET\r\n\r\n", 400),
            (b"GET /status\r\n\r\n", 400),
            (b"GET  /status HTTP/1.1\r\n\r\n", 400),
            (b"GET /status HTTP/1.1 extra\r\n\r\n", 400),
            (b"GET /sta tus HTTP/1.1\r\n\r\n", 400),
            (b"GET /status HTTPS/1.1\r\n\r\n", 400),
            (b"\x00\x01\x02\x03\r\n\r\n", 400),
            (b"GET /status HTTP/1.1\r\nNo colon here\r\n\r\n", 400),
            (b"GET /status HTTP/1.1\r\nContent-Length: abc\r\n\r\n", 400),
            (b"GET /status HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab", 400),
            (b"POST /stop HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", 400),
            (b"GET /status HTTP/2.0\r\n\r\n", 400),
            (b"GET /status HTTP/1.9\r\n\r\n", 400),
        ]
        for data, status in cases:
            with self.subTest(data=data):
                with connect() as sock, sock.makefile("rb") as reader:
                    sock.sendall(data)
                    reply = read_reply(reader)
                    self.assertEqual(reply.status, status)
                    self.assertEqual(reply.names, ["Server", "Date", "Content-Length", "Connection"])
                    self.assertEqual((reply.header("Connection"), reply.body), ("close", b""))
                    self.assertTrue(closed_by_peer(sock))
        self.assert_serving(self.recorder)

    def test_oversized_header_block(self):
        for filler in (b"X-Filler: " + b"a" * 70000 + b"\r\n", b"".join(b"X-%d: b\r\n" % i for i in range(10000))):
            with self.subTest(size=len(filler)):
                with connect() as sock, sock.makefile("rb") as reader:
                    try:
                        sock.sendall(b"GET /status HTTP/1.1\r\nHost: 127.0.0.1:9876\r\n" + filler + b"\r\n")
                    except (BrokenPipeError, ConnectionResetError):
                        pass  # the server may end the connection before it has read everything
                    self.assertEqual(read_reply(reader).status, 431)
        # just under the limit is fine
        with connect() as sock, sock.makefile("rb") as reader:
            sock.sendall(request_bytes("GET", "/status", headers=[("X-Filler", "c" * 15000)]))
            self.assertEqual(read_reply(reader).body, IDLE)
        self.assert_serving(self.recorder)

    def test_clients_that_vanish_mid_request(self):
        partials = [b"GET /sta", b"GET /status HTTP/1.1\r\nHost: 127.0.0.1:98",
                    b"POST /stop HTTP/1.1\r\nContent-Length: 100000\r\n\r\n" + b"x" * 5000,
                    b"POST /stop HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n1000\r\nabc"]
        for data in partials:
            for reset in (False, True):
                with self.subTest(data=data[:30], reset=reset):
                    sock = connect()
                    if reset:
                        reset_on_close(sock)
                    sock.sendall(data)
                    sock.close()
                    self.assert_serving(self.recorder)

    def test_clients_that_vanish_mid_reply(self):
        with open(self.recorder.path("reuniao_audio.wav"), "wb") as f:
            f.write(b"\x01" * (8 * 1024 * 1024))
        for reset in (False, True):
            for _ in range(5):
                sock = connect()
                if reset:
                    reset_on_close(sock)
                sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
                sock.sendall(request_bytes("GET", "/audio"))
                sock.recv(1000)
                sock.close()
        # a client that sends and leaves before reading anything at all
        for _ in range(5):
            sock = connect()
            reset_on_close(sock)
            sock.sendall(request_bytes("GET", "/audio") * 3)
            sock.close()
        self.assert_serving(self.recorder)
        with connect(timeout=30) as sock, sock.makefile("rb") as reader:
            sock.sendall(request_bytes("GET", "/audio"))
            self.assertEqual(len(read_reply(reader).body), 8 * 1024 * 1024)

    def test_two_hundred_connections_at_once(self):
        sockets = [connect(timeout=30) for _ in range(200)]
        try:
            replies = [None] * len(sockets)

            def talk(index):
                sock = sockets[index]
                with sock.makefile("rb") as reader:
                    for _ in range(3):
                        sock.sendall(request_bytes("GET", "/status"))
                        replies[index] = read_reply(reader).body

            threads = [threading.Thread(target=talk, args=(i,)) for i in range(len(sockets))]
            for thread in threads:
                thread.start()
            for thread in threads:
                thread.join(60)
            self.assertEqual(replies, [IDLE] * len(sockets))
            self.assert_serving(self.recorder)  # a 201st connection, with the 200 still open
        finally:
            for sock in sockets:
                sock.close()

    def test_pipelined_requests_are_answered_in_order(self):
        requests = [("GET", "/status", IDLE), ("HEAD", "/status", None), ("GET", "/audio", b'{"error":"sem audio"}'),
                    ("POST", "/stop", IDLE), ("OPTIONS", "/start", b'{"status":"ok"}'),
                    ("GET", "/status?x=1", b'{"status":"ok"}')] * 10
        data = b"".join(request_bytes(method, target) for method, target, _ in requests)
        data += request_bytes("GET", "/status", headers=[("Connection", "close")])
        with connect() as sock, sock.makefile("rb") as reader:
            sock.sendall(data)
            for method, target, body in requests:
                reply = read_reply(reader, head=method == "HEAD")
                self.assertEqual(reply.body, body or b"", (method, target))
            last = read_reply(reader)
            self.assertEqual((last.body, last.header("Connection")), (IDLE, "close"))
            self.assertTrue(closed_by_peer(sock))

    def test_requests_after_connection_close_are_not_served(self):
        with connect() as sock, sock.makefile("rb") as reader:
            sock.sendall(request_bytes("GET", "/status", headers=[("Connection", "close")]) +
                         request_bytes("POST", "/start"))
            self.assertEqual(read_reply(reader).body, IDLE)
            self.assertTrue(closed_by_peer(sock))
        self.assertEqual(self.recorder.stderr_lines, [], "the request after the close never ran")

    def test_request_sent_one_byte_at_a_time(self):
        with connect() as sock, sock.makefile("rb") as reader:
            sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            for byte in request_bytes("GET", "/status"):
                sock.sendall(bytes([byte]))
            self.assertEqual(read_reply(reader).body, IDLE)
