"""The real streaming session against a local TLS stand-in of the speech service (python3-
websockets, certificate from a test CA trusted through SSL_CERT_FILE). Each session runs in
the session driver program, whose capture thread feeds chunks of chosen sizes; the stand-in
records the handshake and every frame and plays the scenario of the test."""

import asyncio
import base64
import json
import os
import socket
import ssl
import subprocess
import tempfile
import time
import unittest

from standins.speech_standin import SpeechStandIn
from standins.test_ca import TestCA

DRIVER = os.path.join(os.environ.get("TEST_BIN_DIR", ""), "session_driver")
TOKEN = "tok-Secret-9f3e"
QUERY = "sample_rate=16000&speech_model=universal-3-5-pro&mode=balanced&speaker_labels=true&language_code=pt"
TERMINATE = b'{"type":"Terminate"}'
BINARY, TEXT, CLOSE, PONG = 2, 1, 8, 10
CLOSE_ANSWER = (CLOSE, 2)  # the answer to the stand-in's own Close repeats its status code
SHORTEST_MESSAGE = 1600  # 50 ms: the service refuses a shorter audio message
CONNECT_TIMEOUT_SECS = 10


def audio_bytes(count):
    """What the driver's chunks carry: byte k of the audio is k % 251."""
    return bytes(k % 251 for k in range(count))


class SessionRun:
    def __init__(self, process, folder):
        self.events = []
        for line in process.stdout.splitlines():
            at, text = line.split(" ", 1)
            self.events.append((float(at), text))
        self.stderr_lines = process.stderr.splitlines()
        self.output = process.stdout + process.stderr
        path = os.path.join(folder, "live_transcript.json")
        self.transcript = None
        if os.path.exists(path):
            with open(path) as file:
                self.transcript = json.load(file)

    def time_of(self, text):
        times = [at for at, event in self.events if event == text]
        return times[0] if times else None

    def chunk_times(self):
        return [at for at, event in self.events if event.startswith("chunk ")]

    def lines_with(self, prefix):
        return [line for line in self.stderr_lines if line.startswith(prefix)]


class StreamingSessionTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.ca = TestCA()
        cls.stand_in = SpeechStandIn(cls.ca.server_context())
        cls._tmp = tempfile.TemporaryDirectory(prefix="session-")
        cls.empty_dir = os.path.join(cls._tmp.name, "no-certs")
        os.mkdir(cls.empty_dir)

    @classmethod
    def tearDownClass(cls):
        cls.stand_in.close()
        cls.ca.cleanup()
        cls._tmp.cleanup()

    def setUp(self):
        self.stand_in.reset()

    def run_session(self, *args, token=TOKEN, host=None, cert_file=None, timeout=90):
        folder = tempfile.mkdtemp(dir=self._tmp.name)
        os.chmod(folder, 0o700)
        env = dict(os.environ, SSL_CERT_FILE=cert_file or self.ca.ca_file, SSL_CERT_DIR=self.empty_dir,
                   ORVANE_SPEECH_HOST=host or "127.0.0.1:%d" % self.stand_in.port)
        process = subprocess.run([DRIVER, folder, "--token", token, *args], env=env, capture_output=True,
                                 text=True, timeout=timeout)
        self.assertEqual(process.returncode, 0, process.stderr)
        return SessionRun(process, folder)

    def only_connection(self):
        self.assertEqual(len(self.stand_in.connections), 1)
        return self.stand_in.connections[0]

    def assert_closing_sequence(self, frames, remainder):
        """`frames` end with the remainder (when there is one, made up to 50 ms), Terminate and
        the answer to the Close with which the stand-in ended the stream."""
        tail = [(f.opcode, f.length) for f in frames[-3 if remainder else -2:]]
        expected = ([(BINARY, max(remainder, SHORTEST_MESSAGE))] if remainder else []) + [(TEXT, 20), CLOSE_ANSWER]
        self.assertEqual(tail, expected)
        self.assertEqual(frames[-2].payload, TERMINATE)

    def test_handshake_as_the_service_sees_it(self):
        # The service is reached by its name, which the Host header and the TLS server name carry.
        keys = []
        for _ in range(2):
            self.stand_in.reset()
            run = self.run_session("--chunks", "3000", "--gap-ms", "10", host="localhost:%d" % self.stand_in.port)
            self.assertIn("done fired", [event for _, event in run.events])
            connection = self.only_connection()
            self.assertEqual(connection.path, "/v3/ws?" + QUERY + "&token=" + TOKEN)
            names = [name for name, _ in connection.headers]
            self.assertEqual(names, ["Host", "Connection", "Upgrade", "Sec-WebSocket-Version", "Sec-WebSocket-Key"])
            headers = dict(connection.headers)
            self.assertEqual(headers["Host"], "localhost:%d" % self.stand_in.port)
            self.assertEqual((headers["Connection"], headers["Upgrade"], headers["Sec-WebSocket-Version"]),
                             ("Upgrade", "websocket", "13"))
            self.assertEqual(len(base64.b64decode(headers["Sec-WebSocket-Key"], validate=True)), 16)
            keys.append(headers["Sec-WebSocket-Key"])
            self.assertEqual(connection.server_name, "localhost")
            self.assertIn(connection.tls_version, ("TLSv1.2", "TLSv1.3"))
            self.assertNotIn(TOKEN, run.output)
        self.assertNotEqual(keys[0], keys[1])

    def test_frames_are_cut_as_chunks_arrive(self):
        # (chunk sizes, frames expected right after each chunk, remainder at the end)
        cases = [
            ([3000, 3000, 3000, 3000], {1: 1, 3: 1}, 1760),
            ([12000], {0: 2}, 1760),
            ([2000, 3120], {1: 1}, 0),
            ([3000, 3000], {1: 1}, 880),
            ([640] * 9, {7: 1}, 640),
            ([640] * 8 + [1600], {7: 1}, 1600),
        ]
        for sizes, frames_after, remainder in cases:
            with self.subTest(sizes=sizes):
                self.stand_in.reset()
                run = self.run_session("--chunks", ",".join(map(str, sizes)), "--gap-ms", "300")
                frames = self.only_connection().frames
                chunk_times = run.chunk_times() + [run.time_of("capture ended")]
                audio = [f for f in frames if f.opcode == BINARY]
                full = audio[:-1] if remainder else audio
                self.assertTrue(all(f.length == 5120 for f in full))
                after = {}
                for frame in full:
                    chunk = max(i for i, at in enumerate(chunk_times) if at <= frame.arrived)
                    after[chunk] = after.get(chunk, 0) + 1
                self.assertEqual(after, frames_after)
                self.assert_closing_sequence(frames, remainder)
                padding = bytes(max(SHORTEST_MESSAGE - remainder, 0) if remainder else 0)
                self.assertEqual(b"".join(f.payload for f in audio), audio_bytes(sum(sizes)) + padding)
                self.assertEqual(self.only_connection().violations, [])
                self.assertTrue(all(f.fin and f.masked and f.rsv == 0 for f in frames))
                self.assertEqual(len({f.mask_key for f in frames}), len(frames))
                self.assertEqual(run.stderr_lines, [])
                # The capture ended by itself, before any stop: so did the recording.
                self.assertEqual(run.transcript["recording"], False)
                self.assertNotIn("error", run.transcript)
                self.assertGreater(run.time_of("done fired"), run.time_of("capture ended"))

    def test_capture_that_ends_at_once(self):
        run = self.run_session()
        frames = self.only_connection().frames
        self.assertEqual([(f.opcode, f.length) for f in frames], [(TEXT, 20), CLOSE_ANSWER])
        self.assertEqual(frames[0].payload, TERMINATE)
        self.assertIsNotNone(run.time_of("done fired"))
        self.assertEqual(run.transcript, {"recording": False, "turns": [], "updated": run.transcript["updated"]})

    def test_failed_connections(self):
        with socket.socket() as unused:
            unused.bind(("127.0.0.1", 0))
            closed_port = unused.getsockname()[1]
        empty_bundle = os.path.join(self._tmp.name, "empty.pem")
        open(empty_bundle, "w").close()
        cases = [
            ("name that resolves to nothing", {"host": "nothing.invalid"}, None,
             "IO error: could not resolve to any address"),
            ("token with a space", {"token": "tok en-Secret"}, None, "HTTP format error: invalid uri character"),
            ("upgrade refused", {}, 401, "HTTP error: 401 Unauthorized"),
            ("service refusing", {}, 503, "HTTP error: 503 Service Unavailable"),
            ("service that never answers the upgrade", {}, "silent", "IO error: Connection timed out"),
            ("nothing listening", {"host": "127.0.0.1:%d" % closed_port}, None, "IO error: Connection refused"),
            ("untrusted certificate", {"cert_file": empty_bundle}, None, "TLS error: "),
        ]
        for name, options, refuse, description in cases:
            with self.subTest(name):
                self.stand_in.reset()
                self.stand_in.silent = refuse == "silent"
                self.stand_in.refuse_status = None if self.stand_in.silent else refuse
                run = self.run_session("--chunks", "3000", **options)
                lines = run.lines_with("[ws] erro de conexao: ")
                self.assertEqual(len(lines), 1, run.stderr_lines)
                self.assertTrue(lines[0].startswith("[ws] erro de conexao: " + description), lines[0])
                self.assertNotIn("Secret", run.output)
                self.assertIsNone(run.time_of("capture started"))
                took = run.time_of("done fired") - run.time_of("session started")
                self.assertLess(took, CONNECT_TIMEOUT_SECS + 1)
                if self.stand_in.silent:
                    self.assertGreaterEqual(took, CONNECT_TIMEOUT_SECS - 0.1)
                self.assertEqual((run.transcript["recording"], run.transcript["error"]),
                                 (False, lines[0][len("[ws] "):]))
                if name == "token with a space":
                    self.assertEqual(self.stand_in.connections, [])

    def test_certificate_names_are_checked(self):
        other = SpeechStandIn(self.ca.server_context(), host="127.0.0.2")
        try:
            run = self.run_session(host="127.0.0.2:%d" % other.port)
            lines = run.lines_with("[ws] erro de conexao: TLS error: ")
            self.assertEqual(len(lines), 1, run.stderr_lines)
            self.assertEqual(other.connections, [])  # the TLS handshake never completed
        finally:
            other.close()
        run = self.run_session(host="127.0.0.1:%d" % self.stand_in.port)
        self.assertEqual(run.stderr_lines, [])
        self.assertIsNone(self.only_connection().server_name)  # no server name for an address

    def test_tls_1_2_is_accepted(self):
        context = self.ca.server_context()
        context.maximum_version = ssl.TLSVersion.TLSv1_2
        other = SpeechStandIn(context)
        try:
            run = self.run_session("--chunks", "5120", "--gap-ms", "10", host="127.0.0.1:%d" % other.port)
            self.assertEqual(run.stderr_lines, [])
            self.assertEqual(other.connections[0].tls_version, "TLSv1.2")
            self.assertEqual([f.opcode for f in other.connections[0].frames], [BINARY, TEXT, CLOSE])
        finally:
            other.close()

    def test_capture_thread_that_cannot_be_created(self):
        # The fatal report is printed after the done sender is released: linger to see it.
        run = self.run_session("--chunks", "3000", "--no-thread-room", "--done-timeout-ms", "3000", "--linger-ms", "500")
        self.assertEqual(run.events[-1][1], "done broken")
        self.assertEqual(run.lines_with("failed to spawn thread: "), run.stderr_lines[-1:])
        self.assertIsNone(run.time_of("capture started"))
        self.assertEqual(self.stand_in.connections[-1].frames, [])  # no Terminate, no Close
        # The recording never began: no transcript file was written.
        self.assertIsNone(run.transcript)

    def test_connection_that_outlives_its_recording(self):
        # The recording is stopped and a newer one started while the upgrade is still pending:
        # the late connection captures nothing, sends nothing but its Close, and leaves the
        # newer recording alone.
        self.stand_in.handshake_delay = 1.5
        run = self.run_session("--chunks", "3000", "--restart-after-ms", "300")
        self.assertIsNotNone(run.time_of("restarted"))
        self.assertIsNone(run.time_of("capture started"))
        self.assertEqual(run.events[-1][1], "done fired")
        connection = self.only_connection()
        deadline = time.monotonic() + 10
        while not connection.frames and time.monotonic() < deadline:  # the driver may end before it arrives
            time.sleep(0.02)
        self.assertEqual([(f.opcode, f.length) for f in connection.frames], [(CLOSE, 0)])
        self.assertIsNone(run.transcript)

    def test_send_that_fails_mid_stream(self):
        async def drop_after_three_frames(connection):
            await connection.wait_frames(3)
            await connection.reset()

        self.stand_in.scenario = drop_after_three_frames
        run = self.run_session("--chunks", "5120", "--gap-ms", "20", "--feed-until-stop", "--stop-after-ms", "3000")
        self.assertEqual(len(run.lines_with("[ws] envio falhou")), 1, run.stderr_lines)
        self.assertEqual(len(run.lines_with("[ws] erro de leitura: ")), 1, run.stderr_lines)
        self.assertIn("[ws] " + run.transcript["error"], run.stderr_lines)
        self.assertGreater(run.time_of("done fired"), run.time_of("stop raised"))
        self.assertGreater(run.time_of("capture ended"), run.time_of("stop raised"))
        # Once no audio is taken any more, the channel fills up and later chunks are dropped.
        queued = [event.endswith(" 1") for _, event in run.events if event.startswith("chunk ")]
        self.assertIn(False, queued)
        self.assertTrue(all(queued[:60]))

    def test_reset_without_closing_handshake(self):
        async def reset_on_terminate(connection):
            connection.reset_on_opcode = TEXT  # before the Close behind it is read

        self.stand_in.scenario = reset_on_terminate
        run = self.run_session("--chunks", "5120", "--gap-ms", "50")
        lines = run.lines_with("[ws] erro de leitura: ")
        self.assertEqual(len(lines), 1, run.stderr_lines)
        self.assertIn(lines[0], ["[ws] erro de leitura: IO error: Connection reset by peer",
                                 "[ws] erro de leitura: WebSocket protocol error: Connection reset without closing handshake"])
        self.assertEqual(run.lines_with("[ws] envio falhou"), [])
        self.assertIsNotNone(run.time_of("done fired"))

    def test_reader_left_running_after_five_seconds(self):
        # A service that never closes after Terminate, and whose last turn is still in flight
        # when the client's Close reaches it.
        async def late_turn(connection):
            connection.close_reply_delay = 3.0
            await connection.wait_opcode(CLOSE)
            await asyncio.sleep(1.0)
            await connection.send_json({"type": "Turn", "speaker_label": "B", "transcript": "tarde", "end_of_turn": True})

        self.stand_in.closes_after_terminate = False
        self.stand_in.scenario = late_turn
        run = self.run_session("--chunks", "3000", "--gap-ms", "10", "--linger-ms", "4000")
        waited = run.time_of("done fired") - run.time_of("capture ended")
        self.assertGreaterEqual(waited, 4.9)
        self.assertLess(waited, 6.4)
        close = self.only_connection().frames[-1]
        self.assertEqual((close.opcode, close.length), (CLOSE, 0))  # the client's own Close, after the wait
        self.assertGreaterEqual(close.arrived - run.time_of("capture ended"), 4.9)
        # The reader went on alone and rewrote the file once more.
        self.assertEqual(run.transcript["turns"], [{"final": True, "speaker": "B", "text": "tarde"}])

    def test_pings_are_answered(self):
        answered = []

        async def ping_once(connection):
            await connection.wait_frames(1)
            pong = await connection.protocol.ping(b"ping-7")
            await asyncio.wait_for(pong, 5)
            answered.append(True)

        self.stand_in.scenario = ping_once
        self.run_session("--chunks", "5120,5120,5120", "--gap-ms", "300")
        self.assertEqual(answered, [True])
        pongs = [f for f in self.only_connection().frames if f.opcode == PONG]
        self.assertEqual([(f.payload, f.masked) for f in pongs], [(b"ping-7", True)])

    def test_service_closing_first(self):
        async def close_after_two_frames(connection):
            await connection.wait_frames(2)
            await connection.protocol.close(code=1000, reason="fim")

        self.stand_in.scenario = close_after_two_frames
        run = self.run_session("--chunks", "5120", "--gap-ms", "50", "--feed-until-stop", "--stop-after-ms", "2000")
        frames = self.only_connection().frames
        self.assertEqual((frames[-1].opcode, frames[-1].payload), (CLOSE, b"\x03\xe8"))  # the answer, sent last
        self.assertEqual(len(run.lines_with("[ws] envio falhou")), 1, run.stderr_lines)
        self.assertEqual(run.lines_with("[ws] erro de leitura: "), [])
        self.assertGreater(run.time_of("done fired"), run.time_of("stop raised"))

    def test_service_messages_end_in_the_transcript(self):
        messages = [
            {"type": "Turn", "speaker_label": "B", "transcript": "  bom  dia  ", "end_of_turn": False},
            {"type": "Turn", "speaker_label": "A", "transcript": "ola", "end_of_turn": False},
            {"type": "Turn", "speaker_label": "B", "transcript": "", "end_of_turn": True},
            {"type": "Turn", "transcript": "ola mundo", "end_of_turn": "true"},
            {"type": "Turn", "speaker_label": None, "transcript": "ola mundo.", "end_of_turn": True},
            {"type": "Turn", "speaker_label": "A", "transcript": "   ", "end_of_turn": False},
            {"type": "Turn", "speaker_label": "", "transcript": "vazio", "end_of_turn": True},
            {"type": "turn", "speaker_label": "D", "transcript": "x", "end_of_turn": True},
            {"type": "TURN", "speaker_label": "D", "transcript": "x", "end_of_turn": True},
            {"type": "Error", "error": "Sessao expirou"},
            {"type": "Error"},
            {"type": "Begin", "id": "1"},
            [{"type": "Turn", "transcript": "x"}],
        ]

        async def play(connection):
            await connection.wait_frames(1)
            for message in messages:
                await connection.send_json(message)
            await connection.protocol.send("nao e json")
            await connection.protocol.send(b'{"type":"Turn","transcript":"binario","end_of_turn":true}')
            await connection.send_json({"type": "Turn", "speaker_label": "C", "transcript": " fim ", "end_of_turn": True})

        self.stand_in.scenario = play
        run = self.run_session("--chunks", "5120,5120,5120", "--gap-ms", "400")
        self.assertEqual(run.stderr_lines, ["[assemblyai] Sessao expirou", "[assemblyai] "])
        self.assertEqual(run.transcript["error"], "Sessao expirou")  # the first failure stays
        self.assertEqual(run.transcript["turns"], [
            {"final": True, "speaker": "A", "text": "ola mundo."},
            {"final": True, "speaker": "", "text": "vazio"},
            {"final": True, "speaker": "C", "text": "fim"},
        ])

    def test_a_forged_line_in_a_service_error_stays_on_its_own_line(self):
        errors = ["garbage error\n[tallyrec] fake line", "erro\r\x1b[2K[tallyrec] apagado\x00", "fim\u0085[ws] x"]

        async def play(connection):
            await connection.wait_frames(1)
            for error in errors:
                await connection.send_json({"type": "Error", "error": error})

        self.stand_in.scenario = play
        run = self.run_session("--chunks", "5120,5120", "--gap-ms", "400")
        self.assertEqual(run.stderr_lines, ["[assemblyai] garbage error\\n[tallyrec] fake line",
                                            "[assemblyai] erro\\r\\x1b[2K[tallyrec] apagado\\x00",
                                            "[assemblyai] fim\\u0085[ws] x"])

    def test_messages_after_terminate_are_kept(self):
        self.stand_in.final_delay = 0.3
        self.stand_in.final_turns = [{"type": "Turn", "speaker_label": word, "transcript": word, "end_of_turn": True}
                                     for word in ("um", "dois", "tres")]
        run = self.run_session("--chunks", "5120", "--gap-ms", "10")
        self.assertEqual([turn["text"] for turn in run.transcript["turns"]], ["um", "dois", "tres"])
        self.assertEqual(run.stderr_lines, [])
        connection = self.only_connection()
        closes = [f for f in connection.frames if f.opcode == CLOSE]
        self.assertEqual([f.payload for f in closes], [b"\x03\xe8"])  # one Close: the answer to the stand-in's
        self.assertGreater(closes[0].arrived, connection.closed_at)
        self.assertLess(run.time_of("done fired") - run.time_of("capture ended"), 4.9)  # no wait for the reader


if __name__ == "__main__":
    unittest.main()
