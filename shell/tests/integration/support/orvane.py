"""Runs the real orvane, or a test driver, from a private copy of the build tree's dist/ folder,
with private XDG folders, on a given display; stopped by its process id."""

import os
import shutil
import subprocess
import tempfile

DIST = os.environ.get("ORVANE_DIST", "")
TEST_BIN_DIR = os.environ.get("TEST_BIN_DIR", "")
SANITIZER_MARKS = ("AddressSanitizer", "LeakSanitizer", "runtime error:")


def driver_path(name):
    return os.path.join(TEST_BIN_DIR, name)


class Home:
    """A user's folders: HOME and the XDG data, cache, config and download folders (the last
    one inside HOME unless `downloads` names another)."""

    def __init__(self, downloads=None):
        self.root = tempfile.mkdtemp(prefix="orvane-home-")
        self.data = os.path.join(self.root, "data")
        self.cache = os.path.join(self.root, "cache")
        self.config = os.path.join(self.root, "config")
        self.downloads = downloads or os.path.join(self.root, "Baixados")
        os.makedirs(self.config)
        with open(os.path.join(self.config, "user-dirs.dirs"), "w") as dirs:
            dirs.write(f'XDG_DOWNLOAD_DIR="{self.downloads}"\n')

    def environment(self, base):
        env = dict(base, HOME=self.root, XDG_DATA_HOME=self.data, XDG_CACHE_HOME=self.cache,
                   XDG_CONFIG_HOME=self.config)
        return env

    def remove(self):
        shutil.rmtree(self.root, ignore_errors=True)


def end_by_sigterm(process, errors):
    """Asks a program of ours to quit as a desktop session does at logout (SIGTERM) and waits for
    it; `errors()` gives its standard error as text. Returns what went wrong, or None: it must
    exit with code 0 within 60 s and leave no sanitizer report, such as the leak check's at exit."""
    process.terminate()
    try:
        code = process.wait(timeout=60)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
        return "still running 60 s after SIGTERM"
    text = errors()
    if code != 0 or any(mark in text for mark in SANITIZER_MARKS):
        return "exit code %s after SIGTERM; standard error ends with:\n%s" % (code, text[-6000:])
    return None


def copy_dist():
    """A copy of dist/ in a temporary folder (links kept as links) without its extra/ folder, so
    the shell starts no real back-end or recorder (whose port the recorder's tests use, and
    which would outlive a shell killed by a test); returns the folder."""
    folder = tempfile.mkdtemp(prefix="orvane-dist-")
    target = os.path.join(folder, "dist")
    shutil.copytree(DIST, target, symlinks=True, ignore=lambda d, names: ["extra"] if d == DIST else [])
    return target


class Program:
    """One running program with its output captured in files."""

    def __init__(self, arguments, display, home, stdin=subprocess.DEVNULL, env=None):
        """`env`: variables set on top of the display's and the home's."""
        self.log_folder = tempfile.mkdtemp(prefix="orvane-log-")
        self._stdout = open(os.path.join(self.log_folder, "stdout"), "w+")
        self._stderr = open(os.path.join(self.log_folder, "stderr"), "w+")
        self.process = subprocess.Popen(arguments, env=dict(home.environment(display.environment()), **(env or {})),
                                        stdin=stdin,
                                        stdout=self._stdout, stderr=self._stderr, text=True)
        self.pid = self.process.pid

    def stdout(self):
        self._stdout.flush()
        with open(self._stdout.name) as out:
            return out.read()

    def stderr(self):
        with open(self._stderr.name) as err:
            return err.read()

    def wait(self, timeout=60):
        return self.process.wait(timeout=timeout)

    def stop(self):
        """Ends the program if it still runs (end_by_sigterm) and releases its files; raises
        AssertionError when it did not end cleanly."""
        problem = end_by_sigterm(self.process, self.stderr) if self.process.poll() is None else None
        if self.process.stdin:
            self.process.stdin.close()
        self._stdout.close()
        self._stderr.close()
        shutil.rmtree(self.log_folder, ignore_errors=True)
        if problem:
            raise AssertionError(problem)
