"""One recording's audio through the real tallyrec: 440 Hz on spk1 and 1 kHz in the
microphone, POST /start with a fresh stream_token.txt and the TLS stand-in of the speech
service, about 5 s, POST /stop. The WAV file holds both tones with their weights, the stand-in
received exactly the WAV's data, and GET /audio returns the file's bytes."""

import http.client
import os
import tempfile
import time

from support import pulse
from support.recorder_case import RecorderTestCase, get_json
from standins.speech_standin import SpeechStandIn
from standins.test_ca import TestCA
from support.wav_check import complete_header_problems, read_wav, tone_amplitude

TONE_AMPLITUDE = 0.5
TEXT, BINARY = 1, 2


def tearDownModule():
    pulse.stop_own_daemon()


def get_audio():
    connection = http.client.HTTPConnection("127.0.0.1", 9876, timeout=15)
    try:
        connection.request("GET", "/audio")
        response = connection.getresponse()
        return response.status, response.getheader("Content-Type"), response.read()
    finally:
        connection.close()


class RecordingAudio(RecorderTestCase):
    def setUp(self):
        folder = tempfile.TemporaryDirectory(prefix="capture-recording-")
        self.addCleanup(folder.cleanup)
        self.folder = folder.name
        self.ca = TestCA()
        self.addCleanup(self.ca.cleanup)
        self.stand_in = SpeechStandIn(self.ca.server_context())
        self.addCleanup(self.stand_in.close)
        self.server = pulse.shared_server()

    def start_tallyrec(self):
        return self.start_recording_recorder(self.stand_in, self.ca, self.server, self.folder, "file-token-capture")

    def test_wav_stream_and_audio_endpoint_agree(self):
        pulse.play_tones(self.server, self.folder, self.addCleanup, TONE_AMPLITUDE)
        recorder = self.start_tallyrec()
        self.assertEqual(get_json("POST", "/start"), (200, {"status": "recording"}))
        recorder.wait_for_line("[audio] loopback ativo: Speakers2", stream="stdout")  # the capture has begun
        time.sleep(5)
        self.assertEqual(get_json("POST", "/stop"), (200, {"status": "idle"}))

        wav_path = recorder.path("reuniao_audio.wav")
        with open(wav_path, "rb") as wav:
            content = wav.read()
        self.assertEqual(complete_header_problems(content), [])
        channels, width, rate, samples = read_wav(wav_path)
        self.assertEqual((channels, width, rate), (1, 2, 16000))
        self.assertGreater(len(samples) / rate, 4.5)
        self.assertLessEqual(len(samples) / rate, 5.2)
        self.assertAlmostEqual(tone_amplitude(samples, rate, 440), 0.6 * TONE_AMPLITUDE, delta=0.02)
        self.assertAlmostEqual(tone_amplitude(samples, rate, 1000), 0.4 * TONE_AMPLITUDE, delta=0.02)
        self.assertLess(tone_amplitude(samples, rate, 700), 0.01)

        streamed = b"".join(frame.payload for frame in self.stand_in.connections[0].frames
                            if frame.opcode == BINARY)
        self.assert_streamed_as_recorded(streamed, content)
        self.assertEqual(get_audio(), (200, "audio/wav", content))
        self.assertTrue(any(line.startswith("[audio] loopback ativo: Speakers1 | ") for line in recorder.stdout_lines),
                        recorder.stdout_lines)
        self.assertEqual([line for line in recorder.stderr_lines if line.startswith(("[audio]", "[stream]"))], [])

    def test_wav_that_cannot_be_created_ends_the_stream_at_once(self):
        recorder = self.start_tallyrec()
        os.mkdir(recorder.path("reuniao_audio.wav"))  # a folder where the file should be, not
        open(os.path.join(recorder.path("reuniao_audio.wav"), "keep"), "w").close()  # removable by POST /start
        self.assertEqual(get_json("POST", "/start"), (200, {"status": "recording"}))
        recorder.wait_for_line("[audio] wav: Is a directory")
        deadline = time.monotonic() + 5
        while not self.stand_in.connections or not any(f.opcode == TEXT for f in self.stand_in.connections[0].frames):
            self.assertLess(time.monotonic(), deadline, "the stream did not end without a stop")
            time.sleep(0.05)
        self.assertEqual([f.opcode for f in self.stand_in.connections[0].frames if f.opcode != 8], [TEXT])
        # The capture could not begin: the recording is over without a stop, and says why.
        transcript = self.wait_for_transcript(recorder.path("live_transcript.json"), lambda t: not t["recording"])
        self.assertEqual(transcript["error"], "wav: Is a directory")
        self.assertEqual(get_json("GET", "/status"), (200, {"status": "idle"}))
        self.assertEqual(get_json("POST", "/stop"), (200, {"status": "idle"}))
        self.assertTrue(os.path.isdir(recorder.path("reuniao_audio.wav")))
