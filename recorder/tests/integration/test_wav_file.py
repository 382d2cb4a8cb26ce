"""The recording's WAV file read back by Python's own wave module and by sox."""

import os
import struct
import subprocess
import tempfile
import unittest
import wave

DRIVER = os.path.join(os.environ.get("TEST_BIN_DIR", ""), "wav_file_driver")


def expected_pcm(samples):
    return b"".join(struct.pack("<H", (n * 7919) % 65536) for n in range(samples))


class WavFileReadBack(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory(prefix="wav-")
        self.path = os.path.join(self.folder.name, "reuniao_audio.wav")

    def tearDown(self):
        self.folder.cleanup()

    def write(self, *args):
        subprocess.run([DRIVER, self.path, *map(str, args)], check=True, timeout=60)

    def test_ten_seconds_read_as_16khz_mono_16bit(self):
        self.write(100, 3200)
        with wave.open(self.path, "rb") as reader:
            self.assertEqual(reader.getnchannels(), 1)
            self.assertEqual(reader.getsampwidth(), 2)
            self.assertEqual(reader.getframerate(), 16000)
            self.assertEqual(reader.getcomptype(), "NONE")
            self.assertEqual(reader.getnframes(), 160000)
            self.assertEqual(reader.readframes(160000), expected_pcm(160000))
        self.assertEqual(os.path.getsize(self.path), 320044)
        info = subprocess.run(["soxi", self.path], capture_output=True, text=True, check=True).stdout
        self.assertRegex(info, r"Channels\s*: 1\n")
        self.assertRegex(info, r"Sample Rate\s*: 16000\n")
        self.assertRegex(info, r"Precision\s*: 16-bit\n")
        self.assertRegex(info, r"Duration\s*: 00:00:10.00 = 160000 samples")
        self.assertRegex(info, r"Sample Encoding: 16-bit Signed Integer PCM")

    def test_odd_chunk_sizes_are_kept_in_order(self):
        self.write(7, 1234)
        with wave.open(self.path, "rb") as reader:
            self.assertEqual(reader.getnframes(), 7 * 617)
            self.assertEqual(reader.readframes(7 * 617), expected_pcm(7 * 617))

    def test_unfinished_recording_declares_all_but_its_last_second(self):
        # 2.5 s written, the program ended without the final header: the header declares the
        # two whole seconds, and readers get exactly those.
        self.write(25, 3200, "unfinished")
        with open(self.path, "rb") as f:
            content = f.read()
        self.assertEqual(len(content), 44 + 80000)
        self.assertEqual(struct.unpack_from("<I", content, 4)[0], 64000 + 36)
        self.assertEqual(struct.unpack_from("<I", content, 40)[0], 64000)
        self.assertEqual(content[44:], expected_pcm(40000))
        with wave.open(self.path, "rb") as reader:
            self.assertEqual(reader.getframerate(), 16000)
            self.assertEqual(reader.getnframes(), 32000)
            self.assertEqual(reader.readframes(32000), expected_pcm(32000))
        info = subprocess.run(["soxi", "-s", self.path], capture_output=True, text=True, check=True).stdout
        self.assertEqual(info.strip(), "32000")


if __name__ == "__main__":
    unittest.main()
