"""One run of the real orvane from a private copy of the build tree's dist/ whose extra/ holds
stand-ins: `node` and `tallyrec` are copies of the child_report driver, which writes what it was
started with to <reports>/<name>.json and then waits. The test process is the children's
subreaper, so once the shell has gone it sees how each child ended."""

import ctypes
import json
import os
import shutil
import signal
import subprocess
import tempfile
import time

from support.display import Display
from support.orvane import DIST, driver_path, end_by_sigterm
from support.x_close import request_close

REPORT_DRIVER = driver_path("child_report")


def become_subreaper():
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(36, 1, 0, 0, 0) != 0:  # PR_SET_CHILD_SUBREAPER
        raise OSError(ctypes.get_errno(), "prctl")


def _bytes(value):
    return value if isinstance(value, bytes) else value.encode()


def wait_until(check, timeout, what):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        result = check()
        if result:
            return result
        time.sleep(0.05)
    raise AssertionError("timed out waiting for " + what)


class Report:
    """What one stand-in saw; every text is bytes."""

    def __init__(self, data):
        raw = lambda text: text.encode("latin-1")
        self.argv = [raw(a) for a in data["argv"]]
        self.cwd = raw(data["cwd"])
        self.env = [raw(e) for e in data["env"]]
        self.fds = {fd: raw(target) for fd, target in data["fds"]}
        self.pid = data["pid"]
        self.sid = data["sid"]
        self.blocked = data["blocked"]
        self.ignored = data["ignored"]


class ShellRun:
    def __init__(self, node=True, script=True, recorder=True, env_local=None, dist_parent=b""):
        """`dist_parent`: a folder (bytes) between the private folder and the copy of dist/."""
        self.folder = tempfile.mkdtemp(prefix="orvane-children-")
        self.dist = os.path.join(self.folder, os.fsdecode(dist_parent), "dist")
        shutil.copytree(DIST, self.dist, symlinks=True, ignore=lambda d, names: ["extra"] if d == DIST else [])
        self.extra = os.path.join(self.dist, "extra")
        self.extra_bytes = os.fsencode(self.extra)
        self.backend = os.path.join(self.extra, "backend")
        os.makedirs(self.backend)
        if node:
            shutil.copy2(REPORT_DRIVER, os.path.join(self.extra, "node"))
        if recorder:
            shutil.copy2(REPORT_DRIVER, os.path.join(self.extra, "tallyrec"))
        if script:
            self._write(os.path.join(self.backend, "server.js"), b"// stand-in\n")
        if env_local is not None:
            self._write(os.path.join(self.backend, ".env.local"), env_local)
        self.reports = self._folder("reports")
        self.cwd = self._folder("cwd")
        self.stdin_path = os.path.join(self.folder, "stdin.txt")
        self._write(self.stdin_path, b"")
        self.display = Display()
        self.environment = self._environment()
        self.shell = None

    def _folder(self, name, mode=0o755):
        path = os.path.join(self.folder, name)
        os.makedirs(path, mode=mode)
        return path

    @staticmethod
    def _write(path, content):
        with open(path, "wb") as out:
            out.write(content)

    def _environment(self):
        """The shell's environment as ordered (name, value) pairs of bytes."""
        sanitizer = [(n, os.environ[n]) for n in ("ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS") if n in os.environ]
        pairs = [("PATH", "/usr/bin:/bin"), ("HOME", self._folder("home")),
                 ("XDG_RUNTIME_DIR", self._folder("run", 0o700)),
                 ("XDG_DATA_HOME", os.path.join(self.folder, "home", "data")),
                 ("XDG_CACHE_HOME", os.path.join(self.folder, "home", "cache")),
                 ("XDG_CONFIG_HOME", os.path.join(self.folder, "home", "config")),
                 ("DISPLAY", self.display.name), ("DBUS_SESSION_BUS_ADDRESS", self.display.bus_address),
                 # No accessibility bus is part of this session: GTK is not to look for one (where
                 # none can be had, its bridge leaks what it allocated for the attempt).
                 ("NO_AT_BRIDGE", "1"), *sanitizer,
                 ("CHILD_REPORT_DIR", self.reports), ("ASSEMBLYAI_API_KEY", "user-key"),
                 ("hostname", "shell-host"), ("ORVANE_TEST_BYTES", b"\xff\xfe=x")]
        return [(_bytes(n), _bytes(v)) for n, v in pairs]

    def start(self):
        with open(self.stdin_path, "rb") as stdin, open(os.path.join(self.folder, "stderr"), "wb") as err:
            self.shell = subprocess.Popen([os.path.join(self.dist, "orvane")], env=dict(self.environment),
                                          cwd=self.cwd, stdin=stdin, stdout=subprocess.DEVNULL, stderr=err)

    def wait_report(self, name, timeout=90):
        path = os.path.join(self.reports, name + ".json")
        wait_until(lambda: os.path.exists(path) or self.shell.poll() is not None, timeout, path)
        if not os.path.exists(path):
            raise AssertionError("the shell ended early (%s): %s" % (self.shell.returncode, self.stderr().decode(errors="replace")))
        with open(path) as text:
            return Report(json.load(text))

    def stderr(self):
        with open(os.path.join(self.folder, "stderr"), "rb") as err:
            return err.read()

    def shell_lines(self):
        return [line for line in self.stderr().split(b"\n") if line.startswith(b"[orvane] ")]

    def wait_shell_line(self, line, timeout=90):
        wait_until(lambda: line in self.shell_lines(), timeout, repr(line))

    def started_children(self):
        """Names of the shell's children that are programs of its extra folder."""
        names = []
        for task in os.listdir("/proc/%d/task" % self.shell.pid):
            with open("/proc/%d/task/%s/children" % (self.shell.pid, task)) as children:
                for pid in children.read().split():
                    try:
                        exe = os.readlink("/proc/%s/exe" % pid)
                    except OSError:
                        continue
                    if os.path.dirname(exe) == self.extra:
                        names.append(os.path.basename(exe))
        return sorted(names)

    def pidfd_targets(self):
        """The shell's process descriptors: descriptor number -> pid."""
        targets = {}
        fdinfo = "/proc/%d/fdinfo" % self.shell.pid
        for fd in os.listdir(fdinfo):
            try:
                with open(os.path.join(fdinfo, fd)) as info:
                    for line in info:
                        if line.startswith("Pid:"):
                            targets[int(fd)] = int(line.split()[1])
            except OSError:
                pass
        return targets

    def close_window(self, timeout=60):
        """Closes the window "main" (shown or still hidden) as a window manager's close button
        does. GTK also names its input-only group leader after the application: skipped."""
        def main_window():
            for window in self.display.windows_named("Orvane"):
                if self.display.window_info(window).get("Class") == "InputOutput":
                    return window
            return None
        request_close(self.display.name, wait_until(main_window, timeout, "the window main"))

    def wait_shell_end(self, timeout=60):
        return self.shell.wait(timeout)

    @staticmethod
    def end_of(pid, timeout=20):
        """How an orphaned child ended (the test process reaps it): ("signal", n) or ("exit", code)."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            try:
                done, status = os.waitpid(pid, os.WNOHANG)
            except ChildProcessError:  # not handed over to this process yet
                done = 0
            if done == pid:
                return ("signal", os.WTERMSIG(status)) if os.WIFSIGNALED(status) else ("exit", os.WEXITSTATUS(status))
            time.sleep(0.05)
        raise AssertionError("process %d did not end" % pid)

    def stop(self):
        """Ends a shell that still runs (end_by_sigterm), then whatever it left behind; raises
        AssertionError when the shell did not end cleanly."""
        problem = None
        if self.shell is not None and self.shell.poll() is None:
            problem = end_by_sigterm(self.shell, lambda: self.stderr().decode(errors="replace"))
        self._end_orphans()
        self.display.stop()
        shutil.rmtree(self.folder, ignore_errors=True)
        if problem:
            raise AssertionError(problem)

    def _end_orphans(self):
        """Ends what the shell left to this process (stand-ins, web view helpers) and reaps it."""
        keep = {self.display.xvfb.pid, self.display.bus.pid}
        for entry in os.listdir("/proc"):
            if not entry.isdigit() or int(entry) in keep:
                continue
            try:
                with open("/proc/%s/stat" % entry) as stat:
                    parent = int(stat.read().rsplit(")", 1)[1].split()[1])
            except (OSError, IndexError, ValueError):
                continue
            if parent == os.getpid():
                try:
                    os.kill(int(entry), signal.SIGKILL)
                    os.waitpid(int(entry), 0)
                except (ProcessLookupError, ChildProcessError):
                    pass
