"""Recordings that meet a fault, through the real tallyrec, the tests' PulseAudio (tones playing
on spk1 and into the microphone) and the stand-in of the speech service with the real
service's rules: no recording is lost at a stop, at a start that cannot go ahead, when the
connection cannot be opened, when the service ends the session, on a full disk, or when the
process is killed mid-recording; what went wrong is in live_transcript.json's "error"."""

import json
import os
import subprocess
import tempfile
import time
import wave

from support import pulse
from support.recorder_case import RecorderTestCase, get_json, read_transcript
from support.wav_check import complete_header_problems

TOKEN = "file-token-7d2b"
BINARY, CLOSE = 2, 8
NO_TOKEN = "Sem token local e sem ASSEMBLYAI_API_KEY"
CONNECT_TIMEOUT_SECS = 10
BYTES_PER_SECOND = 32000
FINAL_TURN = {"type": "Turn", "speaker_label": "A", "transcript": "ate logo", "end_of_turn": True}


def tearDownModule():
    pulse.stop_own_daemon()


def read_bytes(path):
    with open(path, "rb") as file:
        return file.read()


def turns_bytes(transcript_content):
    """The turns of a transcript file exactly as written."""
    start = transcript_content.index(b'"turns":')
    return transcript_content[start:transcript_content.rindex(b',"updated":')]


def wait_until(check, timeout=15, what="the condition"):
    deadline = time.monotonic() + timeout
    while not check():
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(0.02)


class RecordingFailuresTest(RecorderTestCase):
    def setUp(self):
        self.serve_stand_in()
        self.server = pulse.shared_server()
        tmp = tempfile.TemporaryDirectory(prefix="recording-failures-")
        self.addCleanup(tmp.cleanup)
        self.tmp = tmp.name
        pulse.play_tones(self.server, self.tmp, self.addCleanup, 0.3, seconds=60)
        self.stand_in.final_turns = [FINAL_TURN]

    def start_tallyrec(self, tmpdir=None, pulse_server=None):
        self.recorder = self.start_recording_recorder(self.stand_in, self.ca, pulse_server or self.server, self.tmp,
                                                      TOKEN, tmpdir)
        self.transcript_path = self.recorder.path("live_transcript.json")
        self.wav_path = self.recorder.path("reuniao_audio.wav")
        return self.recorder

    def restart_tallyrec(self):
        """A new recorder process on the same data folder, as at the next launch of the application."""
        self.recorder.stop()
        return self.start_tallyrec(tmpdir=self.recorder.tmpdir)

    def previous_recording(self):
        """The WAV file and the transcript's turns, byte for byte."""
        return read_bytes(self.wav_path), turns_bytes(read_bytes(self.transcript_path))

    def record(self, seconds):
        """One recording of about `seconds` from the moment its WAV file holds audio; the
        transcript after the stop."""
        self.assertEqual(get_json("POST", "/start"), (200, {"status": "recording"}))
        self.wait_for_audio(1)
        time.sleep(seconds)
        self.assertEqual(get_json("POST", "/stop"), (200, {"status": "idle"}))
        return read_transcript(self.transcript_path)

    def wait_for_audio(self, chunks, timeout=15):
        deadline = time.monotonic() + timeout
        while not (os.path.exists(self.wav_path) and os.path.getsize(self.wav_path) >= 44 + 640 * chunks):
            self.assertLess(time.monotonic(), deadline, "no audio in the WAV file")
            time.sleep(0.02)

    def wait_until_idle(self, timeout):
        started = time.monotonic()
        while get_json("GET", "/status")[1] != {"status": "idle"}:
            self.assertLess(time.monotonic() - started, timeout, "still recording")
            time.sleep(0.05)
        return time.monotonic() - started

    def streamed(self, connection):
        return b"".join(f.payload for f in connection.frames if f.opcode == BINARY)

    def test_every_stop_ends_with_the_final_turn(self):
        # Stops at uneven moments leave remainders of every size; a short one padded to 50 ms
        # keeps the service from ending the session before its final turn.
        self.start_tallyrec()
        for k in range(10):
            with self.subTest(stop=k):
                transcript = self.record(0.5 + 0.137 * k)
                connection = self.stand_in.connections[-1]
                self.assertEqual(connection.violations, [])
                self.assertEqual(transcript["turns"][-1], {"final": True, "speaker": "A", "text": "ate logo"})
                self.assertNotIn("error", transcript)
                self.assertEqual(connection.frames[-1].payload, b"\x03\xe8")  # the answer to its normal Close
                self.assert_streamed_as_recorded(self.streamed(connection), read_bytes(self.wav_path))

    def test_start_without_token_leaves_the_previous_recording(self):
        self.start_tallyrec()
        self.record(1)
        before = [read_bytes(self.wav_path), read_bytes(self.transcript_path)]
        os.remove(self.recorder.path("stream_token.txt"))
        self.assertEqual(get_json("POST", "/start"), (500, {"error": NO_TOKEN}))
        self.assertEqual(get_json("GET", "/status"), (200, {"status": "idle"}))
        self.assertEqual([read_bytes(self.wav_path), read_bytes(self.transcript_path)], before)

    def test_connection_that_cannot_be_opened_ends_the_recording(self):
        # Each failing start is the first of a recorder that has just been started: it knows
        # the previous meeting's turns only from the file.
        cases = [("service refusing", 503, "HTTP error: 503 Service Unavailable", 3),
                 ("service silent", None, "IO error: Connection timed out", CONNECT_TIMEOUT_SECS + 2)]
        self.start_tallyrec(tmpdir=self.tmp)
        for name, refuse_status, description, within in cases:
            with self.subTest(name):
                self.stand_in.refuse_status, self.stand_in.silent = None, False
                self.assertTrue(self.record(1)["turns"])
                wav, turns = self.previous_recording()
                self.restart_tallyrec()
                self.stand_in.refuse_status, self.stand_in.silent = refuse_status, refuse_status is None
                self.assertEqual(get_json("POST", "/start"), (200, {"status": "recording"}))
                self.wait_until_idle(within)
                line = "[ws] erro de conexao: " + description
                self.recorder.wait_for_line(line)
                transcript = self.wait_for_transcript(self.transcript_path, lambda t: "error" in t)
                self.assertEqual((transcript["error"], transcript["recording"]), ("erro de conexao: " + description, False))
                self.assertEqual(list(transcript), ["error", "recording", "turns", "updated"])
                self.assertEqual(self.previous_recording(), (wav, turns))

    def test_start_without_a_sound_server_leaves_the_previous_recording(self):
        daemon = pulse.PulseDaemon(["module-null-sink sink_name=spk1 sink_properties=device.description=Speakers1"])
        self.addCleanup(daemon.stop)
        players = pulse.Children(daemon.server)
        self.addCleanup(players.stop_all)
        players.keep_monitor_fast("spk1")
        time.sleep(pulse.LATENCY_SETTLE_SECONDS)
        players.play("spk1", os.path.join(self.tmp, "a440.wav"))
        self.start_tallyrec(pulse_server=daemon.server)
        self.assertTrue(self.record(1)["turns"])
        previous = self.previous_recording()
        players.stop_all()
        daemon.stop()

        self.assertEqual(get_json("POST", "/start"), (200, {"status": "recording"}))
        self.wait_until_idle(10)
        self.recorder.wait_for_line("[audio] nenhum dispositivo de saida encontrado")
        transcript = self.wait_for_transcript(self.transcript_path, lambda t: not t["recording"])
        self.assertEqual(transcript["error"], "nenhum dispositivo de saida encontrado")
        self.assertEqual(self.previous_recording(), previous)

    def test_start_stopped_during_a_slow_handshake_leaves_no_trace(self):
        self.start_tallyrec()
        self.assertTrue(self.record(1)["turns"])
        previous = self.previous_recording()
        self.stand_in.handshake_delay = 2
        self.assertEqual(get_json("POST", "/start"), (200, {"status": "recording"}))
        self.assertEqual(get_json("POST", "/stop"), (200, {"status": "idle"}))  # answered once the late connection is closed
        late = self.stand_in.connections[-1]
        wait_until(lambda: late.frames, what="the late connection's first frame")
        self.assertEqual([f.opcode for f in late.frames], [CLOSE], "only a Close: no audio, no Terminate")
        self.assertEqual(self.previous_recording(), previous)
        self.assertEqual(read_transcript(self.transcript_path)["recording"], False)

    def test_service_error_mid_recording(self):
        message = "Session Expired: Maximum session duration exceeded"

        async def expire(connection):
            await connection.wait_frames(5)
            await connection.send_json({"type": "Error", "error_code": 3005, "error": message})
            await connection.protocol.close(code=3005, reason="See Error message for details")

        self.stand_in.scenario = expire
        self.start_tallyrec()
        self.assertEqual(get_json("POST", "/start"), (200, {"status": "recording"}))
        during = self.wait_for_transcript(self.transcript_path, lambda t: "error" in t)
        self.assertEqual((during["error"], during["recording"]), (message, True))
        errored_at = os.path.getsize(self.wav_path)
        time.sleep(2)
        self.assertEqual(get_json("GET", "/status"), (200, {"status": "recording"}))
        self.assertEqual(get_json("POST", "/stop"), (200, {"status": "idle"}))
        content = read_bytes(self.wav_path)
        self.assertEqual(complete_header_problems(content), [])
        self.assertGreater(len(content) - errored_at, 1.5 * BYTES_PER_SECOND, "the capture went on")
        self.assertEqual(read_transcript(self.transcript_path)["error"], message)
        self.assertIn("[assemblyai] " + message, self.recorder.stderr_lines)

    def test_killed_mid_recording_leaves_a_readable_file(self):
        self.start_tallyrec()
        self.assertEqual(get_json("POST", "/start"), (200, {"status": "recording"}))
        self.wait_for_audio(1)
        time.sleep(3.5)
        self.recorder.process.kill()
        self.recorder.process.wait(10)
        content = read_bytes(self.wav_path)
        held = len(content) - 44
        self.assertGreater(held, 2.5 * BYTES_PER_SECOND)
        with wave.open(self.wav_path, "rb") as reader:
            self.assertEqual((reader.getframerate(), reader.getnchannels(), reader.getsampwidth()), (16000, 1, 2))
            declared = reader.getnframes() * 2
            self.assertEqual(reader.readframes(reader.getnframes()), content[44:44 + declared])
        self.assertLessEqual(declared, held)
        self.assertGreater(declared, held - BYTES_PER_SECOND, "more than the last second is missing")

    def fill(self, disk):
        """Fills the disk up with a file of its own, which is deleted again at the test's end."""
        filler = os.path.join(disk, "filler-%d" % len(os.listdir(disk)))
        self.addCleanup(lambda: os.path.exists(filler) and os.remove(filler))
        fd = os.open(filler, os.O_WRONLY | os.O_CREAT, 0o600)
        try:
            while os.write(fd, bytes(4096)):
                pass
        except OSError:
            pass  # the disk is full
        finally:
            os.close(fd)
        return filler

    def test_full_disk_mid_recording(self):
        disk = os.path.join(self.tmp, "disk")
        os.mkdir(disk)
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=2m,mode=0700", "tmpfs", disk],
                                 capture_output=True, text=True)
        if mounted.returncode != 0:
            self.skipTest("no tmpfs can be mounted here: " + mounted.stderr.strip())
        self.addCleanup(subprocess.run, ["umount", "-l", disk], check=True)
        # A turn for every audio frame, so the transcript is rewritten while the disk is full.
        self.stand_in.partial_turns = [{"type": "Turn", "speaker_label": "A", "transcript": "palavra %d" % n,
                                        "end_of_turn": False} for n in range(400)]
        self.start_tallyrec(tmpdir=disk)
        self.assertEqual(get_json("POST", "/start"), (200, {"status": "recording"}))
        self.wait_for_transcript(self.transcript_path, lambda t: t["turns"])
        filler = self.fill(disk)
        self.recorder.wait_for_line("[audio] wav: No space left on device")
        deadline = time.monotonic() + 1.5
        while time.monotonic() < deadline:  # turns keep coming, and no rewrite may cut the file
            json.loads(read_bytes(self.transcript_path))
            time.sleep(0.01)
        self.assertEqual(get_json("GET", "/status"), (200, {"status": "recording"}))

        # Room again: the WAV file takes audio again, and the transcript tells what was missed.
        os.remove(filler)
        size = os.path.getsize(self.wav_path)
        wait_until(lambda: os.path.getsize(self.wav_path) > size + BYTES_PER_SECOND, what="the WAV file growing again")
        transcript = self.wait_for_transcript(self.transcript_path, lambda t: "error" in t)
        self.assertEqual((transcript["error"], transcript["recording"]), ("wav: No space left on device", True))

        # Full again, and stopped so: the file is a valid WAV file of what fitted.
        self.fill(disk)
        wait_until(lambda: len(self.wav_lines()) == 2, what="the second failure's line")
        self.assertEqual(get_json("POST", "/stop"), (200, {"status": "idle"}))
        recorded = read_bytes(self.wav_path)
        self.assertEqual(complete_header_problems(recorded), [])
        self.assertGreater(len(recorded), 44 + BYTES_PER_SECOND)

        # A start on the full disk cannot create its WAV file: the recording does not begin, and
        # the previous one stays as it was, with no file of the failed start left behind.
        self.assertEqual(get_json("POST", "/start"), (200, {"status": "recording"}))
        self.wait_until_idle(10)
        self.assertEqual(read_bytes(self.wav_path), recorded)
        self.assertEqual(self.wav_lines(), ["[audio] wav: No space left on device"] * 3)
        self.assertEqual(sorted(name for name in os.listdir(self.recorder.data_dir)),
                         ["live_transcript.json", "reuniao_audio.wav", "stream_token.txt"])

    def wav_lines(self):
        return [line for line in self.recorder.stderr_lines if line.startswith("[audio] wav: ")]
