"""A stand-in for the back-end server on 127.0.0.1:3847: records every request (method, path,
headers, arrival time) and answers each path with the reply a test sets for it."""

import http.server
import threading
import time

BACKEND_ADDRESS = ("127.0.0.1", 3847)


class Reply:
    def __init__(self, body=b"", content_type="text/html; charset=utf-8", headers=(), status=200, body_delay=0):
        self.body, self.content_type, self.headers, self.status = body, content_type, list(headers), status
        self.body_delay = body_delay  # seconds between the headers and the body


class RecordingServer:
    def __init__(self):
        self.requests = []         # (method, path, headers as a dict, monotonic time)
        self.replies = {}          # path -> Reply
        self.on_request = None     # called with each request's (method, path) before it is answered
        self._lock = threading.Condition()
        owner = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def do_GET(self):
                if owner.on_request:
                    owner.on_request("GET", self.path)
                with owner._lock:
                    owner.requests.append(("GET", self.path, dict(self.headers.items()), time.monotonic()))
                    owner._lock.notify_all()
                reply = owner.replies.get(self.path.split("?")[0], Reply(b"not found", "text/plain", status=404))
                self.send_response(reply.status)
                self.send_header("Content-Type", reply.content_type)
                self.send_header("Content-Length", str(len(reply.body)))
                for name, value in reply.headers:
                    self.send_header(name, value)
                self.end_headers()
                if reply.body_delay:
                    self.wfile.flush()
                    time.sleep(reply.body_delay)
                self.wfile.write(reply.body)

            def log_message(self, *args):
                pass

        class Server(http.server.ThreadingHTTPServer):
            allow_reuse_address = True
            daemon_threads = True

            def handle_error(self, request, client_address):
                pass  # a web view that drops a connection it no longer needs is no fault

        self.server = Server(BACKEND_ADDRESS, Handler)
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def wait_for_requests(self, count=1, path=None, timeout=60):
        deadline = time.monotonic() + timeout
        with self._lock:
            while True:
                matching = [r for r in self.requests if path is None or r[1].split("?")[0] == path]
                if len(matching) >= count:
                    return matching
                left = deadline - time.monotonic()
                if left <= 0:
                    raise AssertionError(f"{count} request(s) for {path} not seen: {self.requests}")
                self._lock.wait(left)

    def stop(self):
        self.server.shutdown()
        self.server.server_close()
