"""A test case that runs the real tallyrec: each recorder a test starts is ended at the test's
end, and its standard error must then be free of sanitizer reports."""

import http.client
import json
import os
import stat
import time
import unittest

from support.recorder import Recorder
from standins.speech_standin import SpeechStandIn
from standins.test_ca import TestCA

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

    def serve_stand_in(self):
        """A test CA in self.ca and the speech service's stand-in, serving with its certificate,
        in self.stand_in; both end with the test."""
        self.ca = TestCA()
        self.addCleanup(self.ca.cleanup)
        self.stand_in = SpeechStandIn(self.ca.server_context())
        self.addCleanup(self.stand_in.close)

    def start_recording_recorder(self, stand_in, ca, pulse_server, folder, token, tmpdir=None):
        """A recorder that trusts only the test CA, has the stand-in as its speech service and
        the given PulseAudio server, with a fresh stream_token.txt holding `token`."""
        no_certs = os.path.join(folder, "no-certs")
        os.makedirs(no_certs, exist_ok=True)
        recorder = self.start_recorder(tmpdir=tmpdir, env={
            "PULSE_SERVER": pulse_server, "SSL_CERT_FILE": ca.ca_file, "SSL_CERT_DIR": no_certs,
            "ORVANE_SPEECH_HOST": "127.0.0.1:%d" % stand_in.port})
        token_file = recorder.path("stream_token.txt")
        with open(os.open(token_file, os.O_WRONLY | os.O_CREAT, 0o600), "w") as file:
            file.write(token + "\n")
        return recorder

    def wait_for_transcript(self, path, check, timeout=15):
        """The transcript file once `check` holds for it."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            transcript = read_transcript(path)
            if transcript and check(transcript):
                return transcript
            time.sleep(0.05)
        self.fail("transcript never matched; last: %r" % read_transcript(path))

    def assert_streamed_as_recorded(self, streamed, wav_content):
        """What reached the service is the WAV file's data, then at most the silence that makes
        a short last message up to 50 ms (1600 bytes)."""
        data = wav_content[44:]
        self.assertEqual(streamed[:len(data)], data)
        self.assertLess(len(streamed) - len(data), 1600)
        self.assertFalse(any(streamed[len(data):]), "the padding is silence")

    def assert_serving(self, recorder, expected_status="idle"):
        """The process still runs and answers GET /status."""
        self.assertIsNone(recorder.process.poll(), f"tallyrec ended; stderr={recorder.stderr_lines}")
        status, body = get_json("GET", "/status")
        self.assertEqual((status, body), (200, {"status": expected_status}))


def read_transcript(path):
    """The parsed transcript file; None while it is missing, caught half-written, or something
    else than a regular file stands there (a pipe, opened without waiting)."""
    try:
        fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK)
    except FileNotFoundError:
        return None
    with open(fd) as file:
        if not stat.S_ISREG(os.fstat(fd).st_mode):
            return None
        try:
            return json.load(file)
        except json.JSONDecodeError:
            return None


def get_json(method, target, headers=None):
    """One request with http.client; the status and the parsed body."""
    connection = http.client.HTTPConnection("127.0.0.1", 9876, timeout=15)
    try:
        connection.request(method, target, headers=headers or {})
        response = connection.getresponse()
        return response.status, json.loads(response.read())
    finally:
        connection.close()
