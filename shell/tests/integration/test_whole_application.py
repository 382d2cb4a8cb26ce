"""The whole application: the real orvane under Xvfb on a private session bus starts the real
back-end server and the real tallyrec from a copy of the build's dist/, reveals the page, and a
meeting recorded from the page in the shell's own web view, driven with the pointer and the
keyboard while a tone plays into the tests' PulseAudio daemon and the TLS stand-in of the speech
service answers with turns, ends with the audio and the transcript in the download folder, where
the page says they were saved.
"Sair" in the notification-area menu then ends the program and both children."""

import array
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import wave

from support.build_tree import SOURCE_ROOT, test_bin_dir
from support.display import Display
from support.lines import Lines
from support.notification_host import Watcher, click, item_properties, menu_items
from support.orvane import Home, Program
from support.page_text import wait_for_text
from support.shell_run import wait_until
from support.whole_app import copy_whole_dist, end_programs_from, programs_from

SPEECH_SERVICE = SOURCE_ROOT / "backend" / "tests" / "support" / "speech_service.py"
TOKEN = "tok-whole-app-7e21"
TRANSCRIPT = "Falante A: bom dia\n\nFalante B: tudo bem\n"
# The page's own colours: the enabled "Iniciar", the enabled "Parar", the page's background.
ACCENT = "#1f6feb"
DANGER = "#c62828"
PAPER = "#f6f7f9"
# An idle null sink may take this long to lower its latency for a fast monitor recorder.
LATENCY_SETTLE_SECONDS = 2.5
OUTPUT = test_bin_dir() / "test-output"


def colour_mask(png, colour):
    """One byte per pixel of `png`, rows from the top: 255 where the pixel has exactly `colour`."""
    return subprocess.run(["convert", str(png), "-fill", "black", "+opaque", colour, "-fill", "white",
                           "-opaque", colour, "-depth", "8", "gray:-"], check=True, capture_output=True).stdout


def solid_block(mask, width, least=20):
    """The centre (x, y) of the area where columns and rows hold at least `least` pixels of the
    mask (a button's face, not text or a small dot of the same colour); None when there is none."""
    columns = [x for x in range(width) if mask[x::width].count(255) >= least]
    if not columns:
        return None
    left, right = columns[0], columns[-1]
    rows = [y for y in range(len(mask) // width) if mask[y * width + left:y * width + right + 1].count(255) >= least]
    if not rows:
        return None
    return (left + right) // 2, (rows[0] + rows[-1]) // 2


def wav_fields(path):
    """(channels, rate, bits, frames, loudest sample) of a PCM WAV file whose header gives the
    file's real size; None while the file is incomplete."""
    try:
        with wave.open(str(path), "rb") as audio:
            fields = (audio.getnchannels(), audio.getframerate(), audio.getsampwidth() * 8, audio.getnframes())
            samples = array.array("h", audio.readframes(audio.getnframes()))
    except (EOFError, wave.Error):
        return None
    if 44 + fields[3] * fields[0] * fields[2] // 8 != os.path.getsize(path):
        return None
    return fields + (max(map(abs, samples), default=0),)


class WholeApplicationTest(unittest.TestCase):
    def setUp(self):
        subprocess.run(["ip", "link", "set", "lo", "up"], capture_output=True)
        self.pulse = os.environ.get("PULSE_SERVER")
        self.assertTrue(self.pulse, "PULSE_SERVER names the tests' PulseAudio daemon")
        self.work = tempfile.mkdtemp(prefix="orvane-whole-")
        self.addCleanup(shutil.rmtree, self.work, True)
        OUTPUT.mkdir(parents=True, exist_ok=True)
        self.display = Display()
        self.addCleanup(self.display.stop)
        self.home = Home()
        self.addCleanup(self.home.remove)
        self.speech_port, speech_ca = self.start_speech_service()
        self.data_folder = self.make_data_folder()
        self.orvane_env = {
            "TMPDIR": os.path.dirname(self.data_folder), "ASSEMBLYAI_API_KEY": "",
            "SSL_CERT_FILE": speech_ca, "SSL_CERT_DIR": self.folder("no-certs"),
            "ORVANE_SPEECH_HOST": f"127.0.0.1:{self.speech_port}", "PULSE_SERVER": self.pulse}

    def folder(self, name):
        path = os.path.join(self.work, name)
        os.makedirs(path)
        return path

    def start(self, arguments, **options):
        process = subprocess.Popen(arguments, stdin=subprocess.DEVNULL, **options)
        self.addCleanup(self.end, process)
        return process

    @staticmethod
    def end(process):
        if process.poll() is None:
            process.terminate()
            process.wait(timeout=20)
        if process.stdout:
            process.stdout.close()

    def start_speech_service(self):
        service = self.start([sys.executable, str(SPEECH_SERVICE)], stdout=subprocess.PIPE, text=True)
        self.speech_lines = Lines(service.stdout)
        ca = self.speech_lines.until(lambda line: line.startswith("ca "), timeout=30)[3:]
        port = self.speech_lines.until(lambda line: line.startswith("port "), timeout=30)[5:]
        return port, ca

    def make_data_folder(self):
        """The data folder in the test's own TMPDIR, with a fresh token file as another program
        leaves it there: the recorder takes its token from it."""
        folder = os.path.join(self.folder("tmp"), "agente-orvane")
        os.makedirs(folder, mode=0o700)
        token = os.path.join(folder, "stream_token.txt")
        with open(os.open(token, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600), "w") as out:
            out.write(TOKEN + "\n")
        return folder

    def play_tone(self):
        tone = os.path.join(self.work, "tone.wav")
        subprocess.run(["sox", "-n", "-r", "48000", "-c", "2", "-b", "16", tone, "synth", "120", "sine", "440",
                        "vol", "0.5"], check=True, timeout=60)
        self.start(["pacat", "--server", self.pulse, "--record", "--device=spk1.monitor", "--latency-msec=20",
                    "--rate=48000"], stdout=subprocess.DEVNULL)
        time.sleep(LATENCY_SETTLE_SECONDS)
        self.start(["paplay", "--server", self.pulse, "--latency-msec=20", "--device=spk1", tone])

    @staticmethod
    def gone(pid):
        try:
            with open(f"/proc/{pid}/stat") as stat:
                return stat.read().rsplit(") ", 1)[1].startswith("Z")  # killed, not yet reaped
        except FileNotFoundError:
            return True

    # --- the page as the screen shows it -----------------------------------------------------

    def screenshot(self, window, name):
        path = OUTPUT / f"whole-application-{name}.png"
        subprocess.run(["import", "-window", str(window), str(path)], env=self.display.environment(), check=True,
                       timeout=30, capture_output=True)
        return path

    def wait_for_page(self, window, name, accent, danger, timeout=90):
        """Screenshots until the enabled "Iniciar" (`accent`) and "Parar" (`danger`) are shown as
        asked; returns the screenshot and the centres of the buttons' faces by colour."""
        width = int(self.display.window_info(window)["Width"])
        deadline = time.monotonic() + timeout
        while True:
            shot = self.screenshot(window, name)
            faces = {colour: solid_block(colour_mask(shot, colour), width) for colour in (ACCENT, DANGER)}
            if (faces[ACCENT] is not None) == accent and (faces[DANGER] is not None) == danger:
                return shot, faces
            if time.monotonic() > deadline:
                self.fail(f"the page did not show Iniciar {accent} and Parar {danger}: {faces}, see {shot}")
            time.sleep(0.5)

    def click(self, window, x, y):
        self.display.run_tool("xdotool", "mousemove", "--window", str(window), str(x), str(y), "click", "1")

    def keys(self, window, *names):
        self.display.run_tool("xdotool", "windowfocus", str(window))
        for name in names:
            self.display.run_tool("xdotool", "key", name)

    def transcript_shows(self, recording, text):
        """Whether the data folder's live transcript has the recording state and a turn with `text`."""
        try:
            with open(os.path.join(self.data_folder, "live_transcript.json")) as file:
                transcript = json.load(file)
        except (OSError, ValueError):  # not written yet, or caught half-written
            return False
        return transcript["recording"] == recording and any(turn["text"] == text for turn in transcript["turns"])

    def downloaded(self, name, complete, timeout=60):
        path = os.path.join(self.home.downloads, name)
        return wait_until(lambda: os.path.isfile(path) and complete(path) and path, timeout, path)

    # --- the test ------------------------------------------------------------------------------

    def test_a_meeting_recorded_in_the_shell_lands_in_the_download_folder_and_sair_ends_everything(self):
        watcher = Watcher(self.display.environment())
        self.addCleanup(watcher.stop)
        dist = copy_whole_dist(self.work)
        extra = os.path.join(dist, "extra")
        self.addCleanup(end_programs_from, extra)
        orvane = Program([os.path.join(dist, "orvane")], self.display, self.home, env=self.orvane_env)
        self.addCleanup(orvane.stop)
        children = wait_until(lambda: len(programs_from(extra)) == 2 and programs_from(extra),
                              60, "the back-end server and the recorder")
        self.assertEqual(sorted(children), ["node", "tallyrec"])
        self.assertEqual({parent for _, parent in children.values()}, {orvane.pid})

        # The probe reveals the window once the server answers; the page shows the idle recorder.
        [window] = self.display.wait_for_windows("Orvane", pid=orvane.pid, timeout=60)
        self.display.wait_for_map_state(window, "IsViewable", timeout=90)
        shot, faces = self.wait_for_page(window, "ready", accent=True, danger=False)
        paper = colour_mask(shot, PAPER)
        self.assertGreater(paper.count(255), len(paper) // 2, f"the page's background is not shown: {shot}")

        self.play_tone()
        self.click(window, *faces[ACCENT])
        _, faces = self.wait_for_page(window, "recording", accent=False, danger=True)
        wait_until(lambda: self.transcript_shows(True, "tudo"), 60, "the stand-in's turns while recording")
        self.click(window, *faces[DANGER])
        self.wait_for_page(window, "stopped", accent=True, danger=False)
        wait_until(lambda: self.transcript_shows(False, "tudo bem"), 30, "the last turn after the stop")

        # The downloads, reached from the top of the page: Iniciar, then the audio, the transcript.
        # The page says where each was saved.
        self.click(window, 8, 8)
        self.keys(window, "Tab", "Tab", "Return")
        audio = self.downloaded("reuniao_audio.wav", wav_fields)
        wait_for_text(self.display, window, f"Salvo em {audio}")
        self.click(window, 8, 8)
        self.keys(window, "Tab", "Tab", "Tab", "Return")
        text = self.downloaded("reuniao_transcricao.txt", lambda path: os.path.getsize(path) > 0)
        wait_for_text(self.display, window, f"Salvo em {text}")
        channels, rate, bits, frames, loudest = wav_fields(audio)
        self.assertEqual((channels, rate, bits), (1, 16000, 16))
        self.assertGreater(frames, 8000, "less than half a second of audio")
        self.assertGreater(loudest, 1000, "the recording holds only silence")
        with open(text, encoding="utf-8") as transcript:
            self.assertEqual(transcript.read(), TRANSCRIPT)
        self.assertTrue(self.speech_lines.until(lambda line: line.startswith("path ")).endswith("&token=" + TOKEN))
        self.assertEqual(sorted(os.listdir(self.home.downloads)), ["reuniao_audio.wav", "reuniao_transcricao.txt"])

        sender, path = watcher.registered(timeout=30)
        menu_path = item_properties(self.display.environment(), sender, path)["Menu"]
        items = {props["label"]: number for number, props in menu_items(self.display.environment(), sender, menu_path)}
        click(self.display.environment(), sender, menu_path, items["Sair"])
        self.assertEqual(orvane.wait(timeout=60), 0, orvane.stderr()[-3000:])
        for name, (pid, _) in children.items():
            wait_until(lambda: self.gone(pid), 20, f"the end of {name}")
        for mark in ("AddressSanitizer", "runtime error:"):
            self.assertNotIn(mark, orvane.stderr())


if __name__ == "__main__":
    unittest.main()
