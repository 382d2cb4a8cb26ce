"""The data folder as the real tallyrec meets it on a shared machine, one case of a table at a
time: a folder of the user that others may write into is made private and the recording works
(the WAV file and the transcript complete); a folder that is a link, another user's (in any
mode), a file or a pipe is refused by POST /start with "Pasta de dados insegura: " and the
folder's path, and nothing is started or written; a TMPDIR that does not exist yet is created;
a token file that is a link or a pipe is passed over (the start then has no token), and pipes
planted in place of the recording's files hold no request. The folders' names hold a quote and
a backslash, which the error reply must escape."""

import os
import tempfile
import time
from dataclasses import dataclass
from typing import Callable, Optional

from support import pulse
from support.recorder_case import RecorderTestCase, get_json, read_transcript
from standins.speech_standin import SpeechStandIn
from standins.test_ca import TestCA
from support.wav_check import complete_header_problems

TOKEN = "file-token-d4f0"
BINARY = 2
NOBODY = 65534
DATA_FILES = ("live_transcript.json", "reuniao_audio.wav")


def mode_of(path):
    return os.stat(path).st_mode & 0o7777


def write_token(path):
    with open(os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600), "w") as file:
        file.write(TOKEN + "\n")


@dataclass
class Case:
    name: str
    tmpdir: str = ""  # below the case's own folder
    before_start: Optional[Callable] = None  # (data folder, case folder), before tallyrec starts
    before_post: Optional[Callable] = None  # (data folder), after start-up, before POST /start
    during: Optional[Callable] = None  # (data folder), while the recording runs
    token: str = "file"  # stream_token.txt: "file", "link" (to a token file elsewhere), "pipe" or "none"
    refused: bool = False  # the folder is refused
    no_token: bool = False  # the token file is passed over


def snapshot(path):
    """The mode and owner of what stands at `path` and, for a folder, the names in it."""
    info = os.lstat(path)
    names = sorted(os.listdir(path)) if os.path.isdir(path) and not os.path.islink(path) and info.st_uid == os.geteuid() else None
    return info.st_mode, info.st_uid, names


def link_to_folder(folder, base):
    os.mkdir(os.path.join(base, "elsewhere"), 0o700)
    os.symlink(os.path.join(base, "elsewhere"), folder)


def folder_of_nobody(mode):
    def make(folder, base):
        os.chmod(base, 0o1777)  # shared, as /tmp is
        os.mkdir(folder)
        os.chmod(folder, mode)
        os.chown(folder, NOBODY, NOBODY)
    return make


def pipes_for_the_recordings_files(folder):
    for name in DATA_FILES:
        os.mkfifo(os.path.join(folder, name), 0o600)


CASES = [
    Case("ours, open to the group", before_post=lambda folder: os.chmod(folder, 0o775)),
    Case("a link to a folder", before_start=link_to_folder, refused=True),
    Case("another user's", before_start=folder_of_nobody(0o700), refused=True, token="none"),
    Case("another user's, open to everyone", before_start=folder_of_nobody(0o777), refused=True, token="none"),
    Case("a file in its place", before_start=lambda folder, base: open(folder, "w").close(), refused=True, token="none"),
    Case("a pipe in its place", before_start=lambda folder, base: os.mkfifo(folder), refused=True, token="none"),
    Case("opened to everyone during the recording", during=lambda folder: os.chmod(folder, 0o777)),
    Case("TMPDIR naming a missing folder", tmpdir="missing/deeper"),
    Case("pipes in place of the recording's files", before_post=pipes_for_the_recordings_files),
    Case("a token file that is a link", token="link", no_token=True),
    Case("a token file that is a pipe", token="pipe", no_token=True),
]


class DataFolderCases(RecorderTestCase):
    def setUp(self):
        tmp = tempfile.TemporaryDirectory(prefix="data-folder-")
        self.addCleanup(tmp.cleanup)
        self.tmp = tmp.name
        self.ca = TestCA()
        self.addCleanup(self.ca.cleanup)
        self.stand_in = SpeechStandIn(self.ca.server_context())
        self.addCleanup(self.stand_in.close)
        self.server = pulse.shared_server()
        children = pulse.Children(self.server)
        self.addCleanup(children.stop_all)
        tone = os.path.join(self.tmp, "tone.wav")
        pulse.make_tone(tone, 440, 90)
        children.keep_monitor_fast("spk1")
        time.sleep(pulse.LATENCY_SETTLE_SECONDS)
        children.play("spk1", tone)

    def test_cases(self):
        for case in CASES:
            with self.subTest(case.name):
                if case.name.startswith("another user's") and os.geteuid() != 0:
                    self.skipTest("needs root to hand the folder to another user")
                self.stand_in.reset()
                self.stand_in.partial_turns = [{"type": "Turn", "speaker_label": "A", "transcript": "palavra %d" % k,
                                                "end_of_turn": False} for k in range(1, 60)]
                self.stand_in.final_turns = [{"type": "Turn", "speaker_label": "A", "transcript": "fim",
                                              "end_of_turn": True}]
                self.run_case(case)

    def run_case(self, case):
        base = tempfile.mkdtemp(prefix='case "q" \\ ', dir=self.tmp)
        tmpdir = os.path.join(base, case.tmpdir) if case.tmpdir else base
        folder = os.path.join(tmpdir, "agente-orvane")
        if case.before_start:
            case.before_start(folder, base)
        no_certs = os.path.join(base, "no-certs")
        os.mkdir(no_certs)
        recorder = self.start_recorder(tmpdir=tmpdir, env={
            "PULSE_SERVER": self.server, "SSL_CERT_FILE": self.ca.ca_file, "SSL_CERT_DIR": no_certs,
            "ORVANE_SPEECH_HOST": "127.0.0.1:%d" % self.stand_in.port})
        try:
            self.start_and_check(case, recorder, base, folder)
        finally:
            recorder.stop()  # the next case needs the port

    def start_and_check(self, case, recorder, base, folder):
        token_file = os.path.join(folder, "stream_token.txt")
        if case.token == "link":
            write_token(os.path.join(base, "token-elsewhere.txt"))
            os.symlink(os.path.join(base, "token-elsewhere.txt"), token_file)
        elif case.token == "pipe":
            os.mkfifo(token_file, 0o600)
        elif case.token == "file":
            write_token(token_file)  # through a link, into its target
        if case.before_post:
            case.before_post(folder)
        # Nothing there may hold a request: each reply comes within the client's time limit.
        self.assertEqual(get_json("GET", "/audio")[0], 404)
        before = snapshot(folder)
        reply = get_json("POST", "/start")
        if case.refused:
            self.assert_refused(recorder, reply, folder, before)
        elif case.no_token:
            self.assertEqual(reply, (500, {"error": "Sem token local e sem ASSEMBLYAI_API_KEY"}))
            self.assertEqual(snapshot(folder), before)
            self.assertEqual(self.stand_in.connections, [])
        else:
            self.assert_recorded(recorder, reply, folder, case.during)

    def assert_refused(self, recorder, reply, folder, before):
        message = "Pasta de dados insegura: " + folder
        self.assertEqual(reply, (500, {"error": message}))
        self.assertEqual(recorder.wait_for_line("Pasta de dados insegura: "), message)
        self.assertEqual(get_json("GET", "/status"), (200, {"status": "idle"}))
        self.assertEqual(self.stand_in.connections, [])
        self.assertEqual(snapshot(folder), before, "nothing written, nothing deleted, nothing changed")

    def assert_recorded(self, recorder, reply, folder, during):
        self.assertEqual(reply, (200, {"status": "recording"}))
        transcript_path = os.path.join(folder, "live_transcript.json")
        live = self.wait_for_transcript(transcript_path, lambda t: t["turns"] != [])
        self.assertEqual(mode_of(folder), 0o700)
        if during:
            during(folder)
            seen = live["turns"]
            self.wait_for_transcript(transcript_path, lambda t: t["turns"] != seen)
            self.assertEqual(mode_of(folder), 0o700, "made private again by the next rewrite")
        self.assertEqual(get_json("POST", "/stop"), (200, {"status": "idle"}))

        final = read_transcript(transcript_path)
        self.assertEqual((final["recording"], final["turns"]), (False, [{"final": True, "speaker": "A", "text": "fim"}]))
        with open(os.path.join(folder, "reuniao_audio.wav"), "rb") as wav:
            content = wav.read()
        self.assertEqual(complete_header_problems(content), [])
        connection = self.stand_in.connections[0]
        self.assertTrue(connection.path.endswith("&token=" + TOKEN))
        streamed = b"".join(f.payload for f in connection.frames if f.opcode == BINARY)
        self.assertGreater(len(streamed), 0)
        self.assert_streamed_as_recorded(streamed, content)
        self.assertEqual([mode_of(os.path.join(folder, name)) for name in DATA_FILES], [0o600, 0o600])
        self.assertEqual(mode_of(folder), 0o700)
        self.assertEqual([line for line in recorder.stderr_lines if line.startswith(("[ws]", "[audio] wav", "[token]"))], [])


def tearDownModule():
    pulse.stop_own_daemon()
