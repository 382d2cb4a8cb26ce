"""A test case that runs the real tallyrec: each recorder a test starts is ended at the test's
end, and its standard error must then be free of sanitizer reports."""

import http.client
import json
import unittest

from support.recorder import Recorder

SANITIZER_MARKS = ("Sanitizer", "runtime error:", "LeakSanitizer")


class RecorderTestCase(unittest.TestCase):
    def start_recorder(self, **options):
        recorder = Recorder(**options)
        self.addCleanup(self._end_recorder, recorder)
        return recorder.start()

    def _end_recorder(self, recorder):
        recorder.stop()
        reports = [line for line in recorder.stderr_lines if any(mark in line for mark in SANITIZER_MARKS)]
        self.assertEqual(reports, [], "sanitizer reports on standard error")

    def assert_serving(self, recorder, expected_status="idle"):
        """The process still runs and answers GET /status."""
        self.assertIsNone(recorder.process.poll(), f"tallyrec ended; stderr={recorder.stderr_lines}")
        status, body = get_json("GET", "/status")
        self.assertEqual((status, body), (200, {"status": expected_status}))


def get_json(method, target, headers=None):
    """One request with http.client; the status and the parsed body."""
    connection = http.client.HTTPConnection("127.0.0.1", 9876, timeout=15)
    try:
        connection.request(method, target, headers=headers or {})
        response = connection.getresponse()
        return response.status, json.loads(response.read())
    finally:
        connection.close()
