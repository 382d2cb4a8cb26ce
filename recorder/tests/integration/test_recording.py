"""One whole recording through the real tallyrec: a tone playing on a PulseAudio null sink, a
fresh stream_token.txt, and the TLS stand-in of the speech service answering with turns. POST
/start, turns arriving in live_transcript.json, POST /stop answered {"status":"idle"} within
10 s, the file then with "recording": false and the service's last turn, which it sends only
after Terminate, in it; a service that never closes is closed on after the reader's wait."""

import os
import tempfile
import time

from support import pulse
from support.recorder_case import RecorderTestCase, get_json, read_transcript

TOKEN = "file-token-5a1c"
BINARY, TEXT, CLOSE = 2, 1, 8
READER_WAIT_SECS = 5


def tearDownModule():
    pulse.stop_own_daemon()


class RecordingTest(RecorderTestCase):
    turns_before_stop = [{"final": True, "speaker": "A", "text": "bom dia"},
                         {"final": False, "speaker": "B", "text": "ate"}]

    def setUp(self):
        self.serve_stand_in()
        self.server = pulse.shared_server()
        self.children = pulse.Children(self.server)
        self.addCleanup(self.children.stop_all)
        tmp = tempfile.TemporaryDirectory(prefix="recording-")
        self.addCleanup(tmp.cleanup)
        self.tmp = tmp.name

    def play_tone(self):
        tone = os.path.join(self.tmp, "tone.wav")
        pulse.make_tone(tone, 440, 30)
        self.children.keep_monitor_fast("spk1")
        time.sleep(pulse.LATENCY_SETTLE_SECONDS)
        self.children.play("spk1", tone)

    def record(self):
        """POST /start, the partial turns in the live transcript, POST /stop answered within 10 s;
        the time the stop took and the transcript after it."""
        self.play_tone()
        self.stand_in.partial_turns = [
            {"type": "Turn", "speaker_label": "A", "transcript": "bom", "end_of_turn": False},
            {"type": "Turn", "speaker_label": "A", "transcript": "bom dia", "end_of_turn": True},
            {"type": "Turn", "speaker_label": "B", "transcript": "ate", "end_of_turn": False},
        ]
        recorder = self.start_recording_recorder(self.stand_in, self.ca, self.server, self.tmp, TOKEN)
        self.assertEqual(get_json("POST", "/start"), (200, {"status": "recording"}))
        transcript_path = recorder.path("live_transcript.json")
        live = self.wait_for_transcript(transcript_path, lambda t: len(t["turns"]) == 2)
        self.assertEqual((live["recording"], live["turns"]), (True, self.turns_before_stop))

        started = time.monotonic()
        self.assertEqual(get_json("POST", "/stop"), (200, {"status": "idle"}))
        took = time.monotonic() - started
        self.assertLess(took, 10)
        final = read_transcript(transcript_path)
        self.assertEqual(final["recording"], False)
        self.assertEqual(self.stand_in.connections[0].path.split("&token=")[1], TOKEN)
        self.assertGreater(os.path.getsize(recorder.path("reuniao_audio.wav")), 44)
        self.assertEqual([line for line in recorder.stderr_lines if line.startswith("[ws]")], [])
        self.assertNotIn(TOKEN, "\n".join(recorder.stdout_lines + recorder.stderr_lines))
        return took, final

    def test_start_turns_stop(self):
        # The service's last turn comes 300 ms after Terminate, then "Termination", then its Close.
        self.stand_in.final_delay = 0.3
        self.stand_in.final_turns = [{"type": "Turn", "speaker_label": "B", "transcript": "ate logo", "end_of_turn": True}]
        took, final = self.record()
        self.assertEqual(final["turns"], [{"final": True, "speaker": "A", "text": "bom dia"},
                                          {"final": True, "speaker": "B", "text": "ate logo"}])

        connection = self.stand_in.connections[0]
        audio = [f for f in connection.frames if f.opcode == BINARY]
        self.assertGreaterEqual(len(audio), 3)
        self.assertTrue(all(f.length == 5120 for f in audio[:-1]))
        self.assertTrue(any(any(f.payload) for f in audio), "only silence reached the service")
        self.assertEqual([(f.opcode, f.payload) for f in connection.frames[-2:]],
                         [(TEXT, b'{"type":"Terminate"}'), (CLOSE, b"\x03\xe8")])  # the answer to its Close
        self.assertGreater(connection.frames[-1].arrived, connection.closed_at)
        self.assertLess(took, READER_WAIT_SECS)  # the stop did not wait out the reader

    def test_service_that_never_closes(self):
        # After Terminate it sends only "Termination" and waits: the client closes after 5 s.
        self.stand_in.closes_after_terminate = False
        took, final = self.record()
        self.assertEqual(final["turns"], self.turns_before_stop)
        self.assertGreaterEqual(took, READER_WAIT_SECS - 0.1)
        connection = self.stand_in.connections[0]
        terminate, close = connection.frames[-2:]
        self.assertEqual([(terminate.opcode, terminate.payload), (close.opcode, close.length)],
                         [(TEXT, b'{"type":"Terminate"}'), (CLOSE, 0)])
        self.assertGreaterEqual(close.arrived - terminate.arrived, READER_WAIT_SECS - 0.1)
        self.assertIsNone(connection.closed_at)
