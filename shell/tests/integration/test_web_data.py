"""What the web view of the real orvane keeps: cookies and local storage across a restart, in
the folder named after the identifier under XDG_DATA_HOME (cache under XDG_CACHE_HOME), but no
page code (a service worker, a page cached for a year) that would run again in a later run; and
downloads a page starts, saved in the XDG download folder without overwriting a file."""

import os
import time
import unittest

from support.shell_case import ShellCase
from support.web_server import Reply
from support.x_close import request_close

IDENTIFIER = "app.orvane.Orvane"

REMEMBERING_PAGE = b"""<!doctype html><html><body><script>
const before = localStorage.getItem("guardado");
document.cookie = "da_pagina=valor1; max-age=86400; path=/";
localStorage.setItem("guardado", "valor2");
fetch("/report?storage=" + encodeURIComponent(before === null ? "none" : before));
</script></body></html>"""

YEAR = [("Cache-Control", "public, max-age=31536000, immutable")]

# A page that keeps itself: cached for a year, and a service worker for "/" that answers /app
# with a page of its own. Each page says which one it is.
PERSISTING_PAGE = b"""<!doctype html><html><body><script>
navigator.serviceWorker.register("/worker.js", {scope: "/"})
  .then(() => navigator.serviceWorker.ready)
  .then(() => fetch("/report?page=cached&worker=ready"),
        error => fetch("/report?page=cached&worker=" + encodeURIComponent(error)));
</script></body></html>"""
WORKER = b"""self.addEventListener("install", () => self.skipWaiting());
self.addEventListener("activate", event => event.waitUntil(self.clients.claim()));
self.addEventListener("fetch", event => {
  if (new URL(event.request.url).pathname === "/app")
    event.respondWith(new Response('<script>fetch("/report?page=worker")</script>',
                                   {headers: {"Content-Type": "text/html"}}));
});"""
NEW_PAGE = b"""<!doctype html><html><body><script>fetch("/report?page=new")</script></body></html>"""

DOWNLOADING_PAGE = b"""<!doctype html><html><body><script>
for (const name of ["relatorio.txt", "relatorio.txt", "escape.txt"]) {
  const frame = document.createElement("iframe");
  frame.src = "/files/" + name;
  document.body.appendChild(frame);
}
</script></body></html>"""


def wait_for_file(path, content, timeout=30):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if os.path.isfile(path):
            with open(path, "rb") as file:
                if file.read() == content:
                    return
        time.sleep(0.1)
    folder = os.path.dirname(path)
    raise AssertionError(f"{path} with {content!r} not written; folder holds {os.listdir(folder) if os.path.isdir(folder) else None}")


class WebDataTest(ShellCase):
    def run_once(self):
        """Starts orvane, waits for the page's report, closes the window; returns the requests."""
        start = len(self.server.requests)
        reports = sum(1 for _, path, _, _ in self.server.requests if path.startswith("/report"))
        orvane = self.start_orvane()
        window = self.window_of(orvane)
        self.server.wait_for_requests(reports + 1, path="/report")
        request_close(self.display.name, window)
        self.assertEqual(orvane.wait(), 0, orvane.stderr())
        return self.server.requests[start:]

    def test_cookies_and_local_storage_survive_a_restart(self):
        self.server.replies["/app"] = Reply(REMEMBERING_PAGE, headers=[
            ("Set-Cookie", "do_servidor=valor0; Max-Age=86400; Path=/")])
        self.server.replies["/report"] = Reply(b"ok", "text/plain")
        first = self.run_once()
        self.assertNotIn("Cookie", first[0][2])
        self.assertEqual(self.report_of(first), "/report?storage=none")

        second = self.run_once()
        app_request = next(request for request in second if "User-Agent" in request[2])  # not the probe's
        self.assertEqual(app_request[1], "/app")
        cookies = sorted(part.strip() for part in app_request[2].get("Cookie", "").split(";"))
        self.assertEqual(cookies, ["da_pagina=valor1", "do_servidor=valor0"])
        self.assertEqual(self.report_of(second), "/report?storage=valor2")

        self.assertTrue(os.path.isfile(os.path.join(self.home.data, IDENTIFIER, "cookies.sqlite")))
        self.assertTrue(os.path.isdir(os.path.join(self.home.cache, IDENTIFIER)))
        self.assertEqual(os.stat(os.path.join(self.home.data, IDENTIFIER)).st_mode & 0o777, 0o700)

    def test_page_code_stored_in_one_run_does_not_run_in_the_next(self):
        self.server.replies["/app"] = Reply(PERSISTING_PAGE, headers=YEAR)
        self.server.replies["/worker.js"] = Reply(WORKER, "text/javascript", headers=YEAR)
        self.server.replies["/report"] = Reply(b"ok", "text/plain")
        self.assertEqual(self.report_of(self.run_once()), "/report?page=cached&worker=ready")

        self.server.replies["/app"] = Reply(NEW_PAGE)
        second = self.run_once()
        self.assertEqual([path for _, path, _, _ in second if path.startswith("/report")], ["/report?page=new"])

    @staticmethod
    def report_of(requests):
        return next(path for _, path, _, _ in requests if path.startswith("/report"))

    def test_page_download_lands_in_the_download_folder_beside_an_existing_file(self):
        os.makedirs(self.home.downloads)
        existing = os.path.join(self.home.downloads, "relatorio.txt")
        with open(existing, "wb") as file:
            file.write(b"antigo")
        self.server.replies["/app"] = Reply(DOWNLOADING_PAGE)
        # The body comes late, so that both downloads of one name are given their names before
        # either has written a byte: each must still get a name of its own.
        self.server.replies["/files/relatorio.txt"] = Reply(b"novo relatorio", "text/plain", headers=[
            ("Content-Disposition", 'attachment; filename="relatorio.txt"')], body_delay=1)
        self.server.replies["/files/escape.txt"] = Reply(b"fora", "application/octet-stream", headers=[
            ("Content-Disposition", 'attachment; filename="../../escape.txt"')])
        self.start_orvane()
        wait_for_file(os.path.join(self.home.downloads, "relatorio (1).txt"), b"novo relatorio")
        wait_for_file(os.path.join(self.home.downloads, "relatorio (2).txt"), b"novo relatorio")
        wait_for_file(os.path.join(self.home.downloads, "escape.txt"), b"fora")
        with open(existing, "rb") as file:
            self.assertEqual(file.read(), b"antigo")
        self.assertFalse(os.path.exists(os.path.join(self.home.root, "escape.txt")))
        self.assertFalse(os.path.exists(os.path.join(os.path.dirname(self.home.root), "escape.txt")))


if __name__ == "__main__":
    unittest.main()
