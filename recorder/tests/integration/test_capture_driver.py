"""The capture thread on a real PulseAudio daemon, run by the capture driver program: a tone on
an output device and another in the microphone end up mixed in the WAV file and in the PCM
handed over; the faults end cleanly."""

import os
import re
import subprocess
import tempfile
import time
import unittest

from support import pulse
from support.wav_check import complete_header_problems, read_wav, tone_amplitude

DRIVER = os.path.join(os.environ.get("TEST_BIN_DIR", ""), "capture_driver")
TONE_AMPLITUDE = 0.5


def tearDownModule():
    pulse.stop_own_daemon()


def private_folder(test):
    folder = tempfile.TemporaryDirectory(prefix="capture-")
    test.addCleanup(folder.cleanup)
    return folder.name


def start_driver(server, wav_path, pcm_path, seconds):
    env = dict(os.environ, PULSE_SERVER=server)
    return subprocess.Popen([DRIVER, wav_path, pcm_path, str(seconds)], env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)


def finish_driver(process, timeout=30):
    out, err = process.communicate(timeout=timeout)
    return process.returncode, out.splitlines(), err.splitlines()


def run_driver(server, wav_path, pcm_path, seconds):
    return finish_driver(start_driver(server, wav_path, pcm_path, seconds))


def driver_events(out):
    """The driver's own lines telling how the capture ended (the chunk sizes left out)."""
    return [line for line in out if line.startswith("[driver]") and not line.startswith("[driver] chunk sizes:")]


class TonesOnSpeakersAndMicrophone(unittest.TestCase):
    """440 Hz played on spk1, 1 kHz into the microphone (a pipe source fed through its fifo),
    about 5 s recorded once for all the checks."""

    @classmethod
    def setUpClass(cls):
        server = pulse.shared_server()
        cls.folder = tempfile.TemporaryDirectory(prefix="capture-tones-")
        cls.addClassCleanup(cls.folder.cleanup)
        pulse.play_tones(server, cls.folder.name, cls.addClassCleanup, TONE_AMPLITUDE)

        cls.wav_path = os.path.join(cls.folder.name, "reuniao_audio.wav")
        cls.pcm_path = os.path.join(cls.folder.name, "handed-over.pcm")
        cls.code, cls.out, cls.err = run_driver(server, cls.wav_path, cls.pcm_path, 5)
        with open(cls.wav_path, "rb") as wav:
            cls.content = wav.read()

    def test_console_lines(self):
        self.assertEqual(self.code, 0)
        self.assertEqual(self.err, [])
        self.assertTrue(any(re.fullmatch(r"\[audio\] loopback ativo: Speakers1 \| \d+ Hz \| I16", line)
                            for line in self.out), self.out)
        self.assertTrue(any(line.startswith("[audio] loopback ativo: Speakers2 | ") for line in self.out), self.out)
        self.assertEqual(driver_events(self.out), ["[driver] stop", "[driver] pcm closed", "[driver] done"])

    def test_every_chunk_holds_80_ms(self):
        # The server sends a sink's monitor in pieces of whatever size its player asks for; the
        # capture hands over a steady flow of 80 ms chunks all the same.
        self.assertIn("[driver] chunk sizes: 2560", self.out)

    def test_wav_is_16khz_mono_16bit_with_complete_header_and_about_5_seconds(self):
        self.assertEqual(complete_header_problems(self.content), [])
        channels, width, rate, samples = read_wav(self.wav_path)
        self.assertEqual((channels, width, rate), (1, 2, 16000))
        self.assertGreater(len(samples) / rate, 4.5)
        self.assertLessEqual(len(samples) / rate, 5.1)

    def test_both_tones_with_their_weights(self):
        _, _, rate, samples = read_wav(self.wav_path)
        self.assertAlmostEqual(tone_amplitude(samples, rate, 440), 0.6 * TONE_AMPLITUDE, delta=0.02)
        self.assertAlmostEqual(tone_amplitude(samples, rate, 1000), 0.4 * TONE_AMPLITUDE, delta=0.02)
        self.assertLess(tone_amplitude(samples, rate, 700), 0.01)

    def test_pcm_handed_over_equals_wav_data(self):
        with open(self.pcm_path, "rb") as pcm:
            handed_over = pcm.read()
        self.assertGreater(len(handed_over), 0)
        self.assertEqual(handed_over, self.content[44:])


class Faults(unittest.TestCase):
    def assert_ended_at_once(self, out):
        self.assertEqual(driver_events(out), ["[driver] pcm closed", "[driver] done"])

    def test_no_server_counts_as_no_device(self):
        folder = private_folder(self)
        wav_path = os.path.join(folder, "reuniao_audio.wav")
        code, out, err = run_driver("unix:" + os.path.join(folder, "no-server"), wav_path,
                                    os.path.join(folder, "pcm"), 60)
        self.assertEqual(code, 0)
        self.assertEqual(err, ["[audio] nenhum dispositivo de saida encontrado"])
        self.assert_ended_at_once(out)
        self.assertFalse(os.path.exists(wav_path))

    def test_server_without_sinks(self):
        daemon = pulse.PulseDaemon(["module-null-source source_name=onlymic"])
        self.addCleanup(daemon.stop)
        folder = private_folder(self)
        wav_path = os.path.join(folder, "reuniao_audio.wav")
        code, out, err = run_driver(daemon.server, wav_path, os.path.join(folder, "pcm"), 60)
        self.assertEqual(err, ["[audio] nenhum dispositivo de saida encontrado"])
        self.assert_ended_at_once(out)
        self.assertFalse(os.path.exists(wav_path))

    def test_wav_that_cannot_be_created(self):
        folder = private_folder(self)
        wav_path = os.path.join(folder, "missing", "reuniao_audio.wav")
        code, out, err = run_driver(pulse.shared_server(), wav_path, os.path.join(folder, "pcm"), 60)
        self.assertEqual(err, ["[audio] wav: No such file or directory"])
        self.assertTrue(any(line.startswith("[audio] loopback ativo: ") for line in out), out)
        self.assert_ended_at_once(out)
        self.assertFalse(os.path.exists(wav_path))

    def test_sink_unloaded_while_recording(self):
        """The first device goes away while it plays; the server moves the player to the
        second, whose loopback then carries the tone."""
        daemon = pulse.PulseDaemon()
        self.addCleanup(daemon.stop)
        modules = pulse.Modules(daemon.server)
        first = modules.load("module-null-sink", "sink_name=first", "rate=48000",
                             "sink_properties=device.description=First")
        modules.load("module-null-sink", "sink_name=second", "sink_properties=device.description=Second")
        folder = private_folder(self)
        tone = os.path.join(folder, "a440.wav")
        pulse.make_tone(tone, 440, 20)
        children = pulse.Children(daemon.server)
        self.addCleanup(children.stop_all)
        children.keep_monitor_fast("first")
        time.sleep(pulse.LATENCY_SETTLE_SECONDS)
        children.play("first", tone)

        wav_path = os.path.join(folder, "reuniao_audio.wav")
        driver = start_driver(daemon.server, wav_path, os.path.join(folder, "pcm"), 5)
        time.sleep(2.5)
        modules.unload(first)
        code, out, err = finish_driver(driver)

        self.assertEqual(code, 0)
        self.assertIn("[stream] DeviceNotAvailable", err)
        self.assertEqual(driver_events(out), ["[driver] stop", "[driver] pcm closed", "[driver] done"])
        with open(wav_path, "rb") as wav:
            self.assertEqual(complete_header_problems(wav.read()), [])
        _, _, rate, samples = read_wav(wav_path)
        self.assertGreater(len(samples) / rate, 4.0)
        before, after = samples[:2 * rate], samples[3 * rate:]
        self.assertAlmostEqual(tone_amplitude(before, rate, 440), TONE_AMPLITUDE, delta=0.02)
        self.assertAlmostEqual(tone_amplitude(after, rate, 440), TONE_AMPLITUDE, delta=0.02)
