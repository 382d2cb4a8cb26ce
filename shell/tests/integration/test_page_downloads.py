"""Downloads from the real page in the real orvane, which runs the real back-end server and
tallyrec from a copy of the build's dist/: after each download of the recording's audio the
page says where the file was saved, " (1)" included, or why it was not (the download folder
missing and not creatable, not writable, on a full disk), and a download that failed leaves no
file. The download folder lies on a tmpfs of the test's own, remounted between downloads."""

import os
import shutil
import subprocess
import tempfile
import unittest
import wave

from support.display import Display
from support.orvane import Home, Program
from support.page_text import wait_for_text
from support.whole_app import copy_whole_dist, end_programs_from

AUDIO_SECONDS = 10
READY_TEXT = "Baixar áudio (WAV)"
NOT_SAVED = "O arquivo reuniao_audio.wav não foi salvo: "


def write_recording(path):
    """A WAV file as the recorder leaves it: 16 kHz mono 16-bit, here 320 kB of a rising ramp."""
    with wave.open(path, "wb") as audio:
        audio.setnchannels(1)
        audio.setsampwidth(2)
        audio.setframerate(16000)
        audio.writeframes(bytes(range(256)) * (AUDIO_SECONDS * 32000 // 256))


@unittest.skipUnless(os.geteuid() == 0, "needs root to mount a tmpfs")
class PageDownloadsTest(unittest.TestCase):
    def setUp(self):
        subprocess.run(["ip", "link", "set", "lo", "up"], capture_output=True)
        self.work = tempfile.mkdtemp(prefix="orvane-downloads-")
        self.addCleanup(shutil.rmtree, self.work, True)
        self.disk = os.path.join(self.work, "disk")
        os.makedirs(self.disk)
        self.mount("ro,size=4m")
        self.addCleanup(subprocess.run, ["umount", self.disk], check=True)
        self.display = Display()
        self.addCleanup(self.display.stop)
        self.home = Home(downloads=os.path.join(self.disk, "Baixados"))
        self.addCleanup(self.home.remove)
        data = os.path.join(self.work, "tmp", "agente-orvane")
        os.makedirs(data, mode=0o700)
        self.recording = os.path.join(data, "reuniao_audio.wav")
        write_recording(self.recording)
        self.env = {"TMPDIR": os.path.dirname(data), "ASSEMBLYAI_API_KEY": ""}

    def mount(self, options):
        remount = ["-o", "remount," + options] if os.path.ismount(self.disk) else ["-t", "tmpfs", "-o", options, "tmpfs"]
        subprocess.run(["mount", *remount, self.disk], check=True)

    def download_audio(self, window):
        """Presses the page's audio download from the top of the page: Iniciar, then the link."""
        self.display.run_tool("xdotool", "mousemove", "--window", str(window), "8", "8", "click", "1")
        self.display.run_tool("xdotool", "windowfocus", str(window))
        for key in ("Tab", "Tab", "Return"):
            self.display.run_tool("xdotool", "key", key)

    def test_the_page_says_where_each_download_went_or_why_it_did_not(self):
        dist = copy_whole_dist(self.work)
        extra = os.path.join(dist, "extra")
        self.addCleanup(end_programs_from, extra)
        orvane = Program([os.path.join(dist, "orvane")], self.display, self.home, env=self.env)
        self.addCleanup(orvane.stop)
        [window] = self.display.wait_for_windows("Orvane", pid=orvane.pid, timeout=60)
        self.display.wait_for_map_state(window, "IsViewable", timeout=90)
        wait_for_text(self.display, window, READY_TEXT, timeout=90)
        downloads = self.home.downloads

        # The folder is missing, and the read-only disk will not take it.
        self.download_audio(window)
        wait_for_text(self.display, window, NOT_SAVED + f"a pasta de downloads {downloads} não existe e não pôde ser criada.")
        self.assertFalse(os.path.exists(downloads))

        # The folder is there, but nothing may be written into it.
        self.mount("rw")
        os.mkdir(downloads)
        self.mount("ro")
        self.download_audio(window)
        wait_for_text(self.display, window, NOT_SAVED + f"a pasta de downloads {downloads} não permite gravar nela.")
        self.assertEqual(os.listdir(downloads), [])

        # The disk fills up part of the way through: nothing of the file is left.
        self.mount("rw,size=64k")
        self.download_audio(window)
        wait_for_text(self.display, window, NOT_SAVED + f"não há espaço livre no disco da pasta de downloads {downloads}.")
        self.assertEqual(os.listdir(downloads), [])

        # Room enough, and a file of the same name: the page names the file saved beside it.
        self.mount("size=4m")
        earlier = os.path.join(downloads, "reuniao_audio.wav")
        with open(earlier, "wb") as file:
            file.write(b"antigo")
        self.download_audio(window)
        saved = os.path.join(downloads, "reuniao_audio (1).wav")
        wait_for_text(self.display, window, f"Salvo em {saved}")
        with open(saved, "rb") as copy, open(self.recording, "rb") as original:
            self.assertEqual(copy.read(), original.read())
        with open(earlier, "rb") as file:
            self.assertEqual(file.read(), b"antigo")
        self.assertEqual(sorted(os.listdir(downloads)), ["reuniao_audio (1).wav", "reuniao_audio.wav"])


if __name__ == "__main__":
    unittest.main()
