"""The transcript file as an independent JSON parser reads it: Python's json module finds the
keys sorted, the values as written, and the very bytes that its own compact, sorted, UTF-8
serialization gives."""

import json
import os
import subprocess
import tempfile
import time
import unittest

DRIVER = os.path.join(os.environ.get("TEST_BIN_DIR", ""), "transcript_driver")


class TranscriptFileTest(unittest.TestCase):
    def setUp(self):
        self._tmp = tempfile.TemporaryDirectory(prefix="transcript-")
        self.folder = os.path.join(self._tmp.name, "agente-orvane")
        os.mkdir(self.folder, 0o700)
        self.path = os.path.join(self.folder, "live_transcript.json")

    def tearDown(self):
        self._tmp.cleanup()

    def write(self, recording, *turns):
        args = [DRIVER, self.folder, "1" if recording else "0"]
        for speaker, text, final in turns:
            args += [speaker, text, "1" if final else "0"]
        subprocess.run(args, check=True, timeout=30)
        with open(self.path, "rb") as f:
            return f.read()

    def test_independent_parser_reads_what_was_written(self):
        turns = [("A", 'aspas " barra \\ tab\t linha\nfim \x1f \x7f / ç ã', True),
                 ("B", "ola\r\x08\x0c\x01", False),
                 ("speaker C", "日本語 🎤 \u00a0", True)]
        before = time.time()
        raw = self.write(True, *turns)
        after = time.time()

        orders = []
        document = json.loads(raw.decode("utf-8"), object_pairs_hook=lambda pairs: orders.append(
            [k for k, _ in pairs]) or dict(pairs))
        for keys in orders:
            self.assertEqual(keys, sorted(keys))
        self.assertEqual(document["recording"], True)
        self.assertEqual(document["turns"], [{"final": f, "speaker": s, "text": t} for s, t, f in turns])
        self.assertIsInstance(document["updated"], float)
        self.assertGreaterEqual(document["updated"], before - 0.01)
        self.assertLessEqual(document["updated"], after + 0.01)
        # Python writes the same escapes (\uXXXX in lower case, 127 and "/" unchanged) and the
        # same shortest float text, so its compact sorted dump must give the very same bytes.
        expected = json.dumps(document, sort_keys=True, separators=(",", ":"), ensure_ascii=False)
        self.assertEqual(raw, expected.encode("utf-8"))

    def test_empty_list_and_idle(self):
        raw = self.write(False)
        document = json.loads(raw)
        self.assertEqual(sorted(document), ["recording", "turns", "updated"])
        self.assertEqual((document["recording"], document["turns"]), (False, []))
        self.assertTrue(raw.startswith(b'{"recording":false,"turns":[],"updated":') and raw.endswith(b"}"))
        self.assertEqual(os.stat(self.path).st_mode & 0o777, 0o600)


if __name__ == "__main__":
    unittest.main()
