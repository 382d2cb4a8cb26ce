"""Test pages served on 127.0.0.1 at a given port. A page reports what it saw by posting JSON to
/report; the test takes the reports in order with next_report()."""
import http.server
import json
import queue
import threading


class PageServer:
    def __init__(self, port, pages):
        self.pages = pages
        self.reports = queue.Queue()
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                page = server.pages.get(self.path.split("?")[0])
                if page is None:
                    self.send_error(404)
                    return
                body = page.encode()
                self.send_response(200)
                self.send_header("Content-Type", "text/html; charset=utf-8")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def do_POST(self):
                length = int(self.headers.get("Content-Length", "0"))
                server.reports.put(json.loads(self.rfile.read(length)))
                self.send_response(204)
                self.send_header("Access-Control-Allow-Origin", "*")
                self.end_headers()

            def log_message(self, *args):
                pass

        self.http = http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler)
        self.thread = threading.Thread(target=self.http.serve_forever, daemon=True)
        self.thread.start()

    def next_report(self, timeout=60):
        return self.reports.get(timeout=timeout)

    def close(self):
        self.http.shutdown()
        self.http.server_close()
