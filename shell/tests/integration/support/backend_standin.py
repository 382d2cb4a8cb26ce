"""A stand-in for the back-end server on 127.0.0.1:3847: answers every GET with a small page and
records each request's path and headers."""
import http.server
import threading

PORT = 3847
PAGE = b"<!doctype html><title>Orvane</title><p>interface</p>"


class BackendStandIn:
    def __init__(self):
        self.requests = []  # (path, {header: value}) in arrival order
        self._lock = threading.Lock()
        owner = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def do_GET(self):
                with owner._lock:
                    owner.requests.append((self.path, dict(self.headers)))
                self.send_response(200)
                self.send_header("Content-Type", "text/html")
                self.send_header("Content-Length", str(len(PAGE)))
                self.end_headers()
                self.wfile.write(PAGE)

            def log_message(self, *_):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", PORT), Handler)
        self.server.daemon_threads = True
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def page_loads(self, path="/app"):
        """Requests for `path` made by the web view (a browser sends a User-Agent; the probe does not)."""
        with self._lock:
            return [headers for got, headers in self.requests if got == path and "User-Agent" in headers]

    def probe_requests(self):
        with self._lock:
            return [(got, headers) for got, headers in self.requests if "User-Agent" not in headers]

    def stop(self):
        self.server.shutdown()
        self.server.server_close()
        self.thread.join()
