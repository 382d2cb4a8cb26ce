"""PulseAudio for the capture tests: the daemon the test run exported in PULSE_SERVER (or a
private one when none is), private daemons with a chosen set of devices, modules loaded for
one test and unloaded after it, players and recorders as child processes stopped by their
process id, and test tones made with sox."""

import os
import shutil
import subprocess
import tempfile
import time

# An idle null sink runs with about two seconds of latency: a new stream on its monitor may
# wait that long for its first data. A low-latency recorder kept open on the monitor lowers
# it; it needs this long to take effect.
LATENCY_SETTLE_SECONDS = 2.5


def pactl(server, *args):
    return subprocess.run(["pactl", "--server", server, *args], check=True, capture_output=True, text=True,
                          timeout=20).stdout.strip()


class PulseDaemon:
    """A private daemon in its own folder with the given `-L` modules."""

    def __init__(self, modules=()):
        self.folder = tempfile.mkdtemp(prefix="pulse-")
        run = os.path.join(self.folder, "run")
        home = os.path.join(self.folder, "home")
        os.makedirs(run, mode=0o700)
        os.makedirs(home)
        socket_path = os.path.join(run, "native")
        self.server = "unix:" + socket_path
        arguments = ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                     "--log-target=stderr", "-L", f"module-native-protocol-unix auth-anonymous=1 socket={socket_path}"]
        for module in modules:
            arguments += ["-L", module]
        env = dict(os.environ, XDG_RUNTIME_DIR=run, HOME=home)
        self._log = open(os.path.join(self.folder, "pulse.log"), "wb")
        self.process = subprocess.Popen(arguments, env=env, stdin=subprocess.DEVNULL, stdout=self._log,
                                        stderr=subprocess.STDOUT)
        deadline = time.monotonic() + 10
        while subprocess.run(["pactl", "--server", self.server, "info"], capture_output=True).returncode != 0:
            if self.process.poll() is not None or time.monotonic() > deadline:
                self.stop()
                raise RuntimeError("PulseAudio did not start")
            time.sleep(0.1)

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self._log.close()
        shutil.rmtree(self.folder, ignore_errors=True)


_own_daemon = None


def shared_server():
    """The test run's daemon; a private one (two null sinks and a null source, as the test
    run's) when the environment names none."""
    global _own_daemon
    if os.environ.get("PULSE_SERVER"):
        return os.environ["PULSE_SERVER"]
    if _own_daemon is None:
        _own_daemon = PulseDaemon([
            "module-null-sink sink_name=spk1 sink_properties=device.description=Speakers1",
            "module-null-sink sink_name=spk2 sink_properties=device.description=Speakers2",
            "module-null-source source_name=mic1 description=Mic1"])
    return _own_daemon.server


def stop_own_daemon():
    global _own_daemon
    if _own_daemon is not None:
        _own_daemon.stop()
        _own_daemon = None


class Modules:
    """Modules loaded on a server for one test; `unload_all` removes them, newest first."""

    def __init__(self, server):
        self.server = server
        self.ids = []

    def load(self, name, *arguments):
        module_id = pactl(self.server, "load-module", name, *arguments)
        self.ids.append(module_id)
        return module_id

    def unload(self, module_id):
        pactl(self.server, "unload-module", module_id)
        self.ids.remove(module_id)

    def unload_all(self):
        while self.ids:
            self.unload(self.ids[-1])


class Children:
    """Players and recorders of one test, ended by their process id."""

    def __init__(self, server):
        self.server = server
        self.processes = []

    def start(self, *arguments):
        program, *options = arguments
        process = subprocess.Popen([program, "--server", self.server, *options], stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.processes.append(process)
        return process

    def play(self, device, wav_path):
        return self.start("paplay", "--latency-msec=20", f"--device={device}", wav_path)

    def feed_fifo(self, fifo, wav_path):
        """Raw PCM of `wav_path` into a pipe source's fifo; the source reads it at its own rate."""
        with open(fifo, "wb") as pipe:
            process = subprocess.Popen(["sox", wav_path, "-t", "raw", "-"], stdin=subprocess.DEVNULL,
                                       stdout=pipe, stderr=subprocess.DEVNULL)
        self.processes.append(process)
        return process

    def keep_monitor_fast(self, sink, rate=48000):
        """A low-latency recorder on the sink's monitor; opened while the sink is idle, it also
        sets the sink to `rate`."""
        return self.start("pacat", "--record", f"--device={sink}.monitor", "--latency-msec=20", f"--rate={rate}")

    def stop(self, process):
        if process.poll() is None:
            process.terminate()
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:  # a feeder blocked on a fifo that nobody reads any more
            process.kill()
            process.wait(timeout=10)

    def stop_all(self):
        for process in self.processes:
            self.stop(process)
        self.processes = []


def make_tone(path, frequency, seconds, rate=48000, channels=2, amplitude=0.5):
    subprocess.run(["sox", "-n", "-r", str(rate), "-c", str(channels), "-b", "16", path, "synth", str(seconds),
                    "sine", str(frequency), "vol", str(amplitude)], check=True, timeout=60)


def play_tones(server, folder, add_cleanup, amplitude, seconds=30):
    """440 Hz played on spk1 and 1 kHz into the microphone for `seconds`: a pipe source ("testmic", made the
    default source) fed in real time through its fifo, so that no second sink plays (a playing
    sink would itself be captured). spk1 runs at 48 kHz with a low latency; everything is undone
    through `add_cleanup`, newest first."""
    speakers_tone = os.path.join(folder, "a440.wav")
    mic_tone = os.path.join(folder, "a1000.wav")
    make_tone(speakers_tone, 440, seconds, channels=2, amplitude=amplitude)
    make_tone(mic_tone, 1000, seconds, channels=1, amplitude=amplitude)

    modules = Modules(server)
    add_cleanup(modules.unload_all)
    fifo = os.path.join(folder, "mic.fifo")
    modules.load("module-pipe-source", "source_name=testmic", f"file={fifo}", "format=s16le", "rate=48000",
                 "channels=1", "source_properties=device.description=TestMic")
    add_cleanup(pactl, server, "set-default-source", pactl(server, "get-default-source"))
    pactl(server, "set-default-source", "testmic")

    children = Children(server)
    add_cleanup(children.stop_all)
    children.keep_monitor_fast("spk1")
    time.sleep(LATENCY_SETTLE_SECONDS)
    children.play("spk1", speakers_tone)
    children.feed_fifo(fifo, mic_tone)
    time.sleep(0.3)
