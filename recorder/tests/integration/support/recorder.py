"""Runs the real tallyrec for a test: its own TMPDIR (so its own data folder), a chosen
environment, and its console lines collected from both streams."""

import os
import signal
import subprocess
import tempfile
import threading
import time

CONTROL_ADDRESS = ("127.0.0.1", 9876)
READY_LINE = "[tallyrec] http em 127.0.0.1:9876"


class Recorder:
    def __init__(self, env=None, tmpdir=None):
        self._own_tmp = None
        if tmpdir is None:
            self._own_tmp = tempfile.TemporaryDirectory(prefix="tallyrec-test-")
            tmpdir = self._own_tmp.name
        self.tmpdir = tmpdir
        self.data_dir = os.path.join(tmpdir, "agente-orvane")
        self.env = dict(os.environ)
        self.env.pop("ASSEMBLYAI_API_KEY", None)
        self.env["TMPDIR"] = tmpdir
        self.env.update(env or {})
        self.process = None
        self.stdout_lines = []
        self.stderr_lines = []
        self._lock = threading.Lock()
        self._changed = threading.Condition(self._lock)

    def path(self, name):
        return os.path.join(self.data_dir, name)

    def start(self, wait_ready=True, timeout=20):
        self.process = subprocess.Popen([os.environ["TALLYREC"]], env=self.env, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self._collectors = [threading.Thread(target=self._collect, args=(stream, lines), daemon=True)
                            for stream, lines in ((self.process.stdout, self.stdout_lines),
                                                  (self.process.stderr, self.stderr_lines))]
        for collector in self._collectors:
            collector.start()
        if wait_ready:
            self.wait_for_line(READY_LINE, stream="stdout", timeout=timeout)
        return self

    def _collect(self, stream, lines):
        for raw in stream:
            with self._changed:
                lines.append(raw.decode("utf-8", "replace").rstrip("\n"))
                self._changed.notify_all()

    def wait_for_line(self, text, stream="stderr", timeout=15):
        """Waits until a line of the given stream contains `text`; returns that line."""
        lines = self.stdout_lines if stream == "stdout" else self.stderr_lines
        deadline = time.monotonic() + timeout
        with self._changed:
            while True:
                for line in lines:
                    if text in line:
                        return line
                left = deadline - time.monotonic()
                if left <= 0 or (self.process.poll() is not None and not self._stream_open()):
                    raise AssertionError(f"no line with {text!r} on {stream}; stdout={self.stdout_lines} "
                                         f"stderr={self.stderr_lines}")
                self._changed.wait(min(left, 0.1))

    def _stream_open(self):
        return not (self.process.stdout.closed and self.process.stderr.closed)

    def wait_exit(self, timeout=15):
        return self.process.wait(timeout=timeout)

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.send_signal(signal.SIGKILL)
            self.process.wait(timeout=10)
        if self.process:
            for collector in self._collectors:
                collector.join(timeout=5)
            self.process.stdout.close()
            self.process.stderr.close()
        if self._own_tmp:
            self._own_tmp.cleanup()
            self._own_tmp = None

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()
