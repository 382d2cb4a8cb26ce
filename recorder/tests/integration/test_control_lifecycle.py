"""The real tallyrec's start-up around its control interface: a second copy on the taken port,
a data folder that cannot be had, and a data folder that already holds files."""

import os
import tempfile

from support.http_raw import exchange, request_bytes
from support.recorder import READY_LINE, Recorder
from support.recorder_case import RecorderTestCase, get_json


class PortTakenTest(RecorderTestCase):
    def test_second_copy_exits_zero_and_the_first_keeps_serving(self):
        first = self.start_recorder()
        second = Recorder()
        self.addCleanup(second.stop)
        second.start(wait_ready=False)
        self.assertEqual(second.wait_exit(), 0)
        line = second.wait_for_line("falha ao abrir porta 9876: ")
        self.assertTrue(line.startswith("falha ao abrir porta 9876: ") and len(line) > len("falha ao abrir porta 9876: "),
                        line)
        self.assertNotIn(READY_LINE, second.stdout_lines)
        self.assertEqual(first.stdout_lines, [READY_LINE])
        self.assert_serving(first)
        self.assertEqual(get_json("POST", "/stop"), (200, {"status": "idle"}))


class DataFolderTest(RecorderTestCase):
    def setUp(self):
        tmp = tempfile.TemporaryDirectory(prefix="tallyrec-folder-")
        self.addCleanup(tmp.cleanup)
        self.tmpdir = tmp.name
        self.folder = os.path.join(self.tmpdir, "agente-orvane")

    def assert_no_audio(self):
        reply = exchange(request_bytes("GET", "/audio"))
        self.assertEqual((reply.status, reply.body), (404, b'{"error":"sem audio"}'))
        self.assertEqual(reply.header("Content-Type"), "application/json")
        self.assertEqual(reply.header("Access-Control-Allow-Methods"), "GET, POST, OPTIONS")

    def test_folder_that_cannot_be_created(self):
        with open(self.folder, "wb") as f:
            f.write(b"not a folder")
        recorder = self.start_recorder(tmpdir=self.tmpdir)
        self.assert_serving(recorder)
        self.assert_no_audio()
        self.assertEqual(get_json("POST", "/start")[0], 500)
        self.assert_serving(recorder)
        with open(self.folder, "rb") as f:
            self.assertEqual(f.read(), b"not a folder")

    def test_folder_that_is_a_symbolic_link_is_not_used(self):
        elsewhere = os.path.join(self.tmpdir, "elsewhere")
        os.mkdir(elsewhere, 0o700)
        with open(os.path.join(elsewhere, "reuniao_audio.wav"), "wb") as f:
            f.write(b"RIFF elsewhere")
        os.symlink(elsewhere, self.folder)
        recorder = self.start_recorder(tmpdir=self.tmpdir)
        self.assert_no_audio()
        self.assertEqual(get_json("POST", "/start")[0], 500)
        self.assertFalse(os.path.exists(os.path.join(elsewhere, "live_transcript.json")))
        self.assert_serving(recorder)

    def test_existing_folder_is_used_unchanged(self):
        os.mkdir(self.folder, 0o700)
        files = {"reuniao_audio.wav": b"RIFF old recording", "live_transcript.json": b'{"old":true}'}
        for name, content in files.items():
            with open(os.path.join(self.folder, name), "wb") as f:
                f.write(content)
        recorder = self.start_recorder(tmpdir=self.tmpdir)
        self.assert_serving(recorder)
        reply = exchange(request_bytes("GET", "/audio"))
        self.assertEqual((reply.status, reply.body), (200, files["reuniao_audio.wav"]))
        for name, content in files.items():
            with open(os.path.join(self.folder, name), "rb") as f:
                self.assertEqual(f.read(), content, name)
        self.assertEqual(os.stat(self.folder).st_mode & 0o777, 0o700)

    def test_new_folder_is_private_and_holds_no_transcript_before_a_request(self):
        recorder = self.start_recorder(tmpdir=self.tmpdir)
        self.assertEqual(os.stat(self.folder).st_mode & 0o777, 0o700)
        self.assertEqual(os.listdir(self.folder), [])
        self.assertEqual(get_json("POST", "/start")[0], 500)
        self.assertEqual(os.listdir(self.folder), [], "a start that cannot go ahead writes nothing")
        self.assert_serving(recorder)
