"""One whole recording through the real tallyrec: a tone playing on a PulseAudio null sink, a
fresh stream_token.txt, and the TLS stand-in of the speech service answering with turns. POST
/start, turns arriving in live_transcript.json, POST /stop answered {"status":"idle"} within
10 s, the file then with "recording": false and the service's last turn in it."""

import json
import os
import tempfile
import time

from support import pulse
from support.recorder_case import RecorderTestCase, get_json
from support.speech_standin import SpeechStandIn
from support.test_ca import TestCA

TOKEN = "file-token-5a1c"
BINARY, TEXT = 2, 1


def tearDownModule():
    pulse.stop_own_daemon()


def read_transcript(path):
    try:
        with open(path) as file:
            return json.load(file)
    except (FileNotFoundError, json.JSONDecodeError):
        return None


class RecordingTest(RecorderTestCase):
    def setUp(self):
        self.ca = TestCA()
        self.addCleanup(self.ca.cleanup)
        self.stand_in = SpeechStandIn(self.ca.server_context())
        self.addCleanup(self.stand_in.close)
        self.server = pulse.shared_server()
        self.children = pulse.Children(self.server)
        self.addCleanup(self.children.stop_all)
        tmp = tempfile.TemporaryDirectory(prefix="recording-")
        self.addCleanup(tmp.cleanup)
        self.tmp = tmp.name

    def wait_for_transcript(self, path, check, timeout=15):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            transcript = read_transcript(path)
            if transcript and check(transcript):
                return transcript
            time.sleep(0.05)
        self.fail("transcript never matched; last: %r" % read_transcript(path))

    def test_start_turns_stop(self):
        tone = os.path.join(self.tmp, "tone.wav")
        pulse.make_tone(tone, 440, 30)
        self.children.keep_monitor_fast("spk1")
        time.sleep(pulse.LATENCY_SETTLE_SECONDS)
        self.children.play("spk1", tone)

        async def service(connection):
            connection.close_reply_delay = 0.5  # room for the last turn after Terminate
            await connection.wait_frames(3)
            await connection.send_json({"type": "Turn", "speaker_label": "A", "transcript": "bom", "end_of_turn": False})
            await connection.send_json({"type": "Turn", "speaker_label": "A", "transcript": "bom dia", "end_of_turn": True})
            await connection.wait_opcode(TEXT)
            await connection.send_json({"type": "Turn", "speaker_label": "B", "transcript": "ate logo", "end_of_turn": True})

        self.stand_in.scenario = service
        recorder = self.start_recording_recorder(self.stand_in, self.ca, self.server, self.tmp, TOKEN)

        self.assertEqual(get_json("POST", "/start"), (200, {"status": "recording"}))
        transcript_path = recorder.path("live_transcript.json")
        live = self.wait_for_transcript(transcript_path, lambda t: t["turns"] != [] and t["turns"][-1]["final"])
        self.assertEqual((live["recording"], live["turns"]), (True, [{"final": True, "speaker": "A", "text": "bom dia"}]))

        started = time.monotonic()
        self.assertEqual(get_json("POST", "/stop"), (200, {"status": "idle"}))
        self.assertLess(time.monotonic() - started, 10)
        final = read_transcript(transcript_path)
        self.assertEqual(final["recording"], False)
        self.assertEqual(final["turns"], [{"final": True, "speaker": "A", "text": "bom dia"},
                                          {"final": True, "speaker": "B", "text": "ate logo"}])

        connection = self.stand_in.connections[0]
        self.assertTrue(connection.path.endswith("&token=" + TOKEN))
        audio = [f for f in connection.frames if f.opcode == BINARY]
        self.assertGreaterEqual(len(audio), 3)
        self.assertTrue(all(f.length == 5120 for f in audio[:-1]))
        self.assertTrue(any(any(f.payload) for f in audio), "only silence reached the service")
        self.assertEqual([f.opcode for f in connection.frames[-2:]], [TEXT, 8])
        self.assertEqual([line for line in recorder.stderr_lines if line.startswith("[ws]")], [])
        self.assertNotIn(TOKEN, "\n".join(recorder.stdout_lines + recorder.stderr_lines))
        self.assertGreater(os.path.getsize(recorder.path("reuniao_audio.wav")), 44)
