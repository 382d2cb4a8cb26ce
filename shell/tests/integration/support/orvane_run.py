"""One run of the real orvane from a resource folder of its own (a copy of the program, with
the extra folder a test chooses), on a given X display and session bus; stopped by its
process id."""
import os
import shutil
import subprocess
import tempfile

from .lines import Lines

PROGRAM = os.path.join(os.environ.get("ORVANE_DIST", ""), "orvane")


class OrvaneRun:
    def __init__(self, display, bus_env, extra=None):
        """`extra`: {relative path: (text, mode)} of files to put into the extra folder."""
        self.folder = tempfile.TemporaryDirectory(prefix="orvane-run-")
        root = self.folder.name
        shutil.copy2(PROGRAM, os.path.join(root, "orvane"))
        for relative, (text, mode) in (extra or {}).items():
            path = os.path.join(root, "extra", relative)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as file:
                file.write(text)
            os.chmod(path, mode)
        home = os.path.join(root, "home")
        runtime = os.path.join(root, "run")
        os.makedirs(home)
        os.makedirs(runtime, mode=0o700)
        env = dict(bus_env, DISPLAY=display, HOME=home, XDG_RUNTIME_DIR=runtime,
                   XDG_DATA_HOME=os.path.join(home, "data"), XDG_CACHE_HOME=os.path.join(home, "cache"),
                   XDG_CONFIG_HOME=os.path.join(home, "config"), TMPDIR=root)
        self.process = subprocess.Popen([os.path.join(root, "orvane")], env=env, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        self.stderr = Lines(self.process.stderr)

    @property
    def root(self):
        return self.folder.name

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()
        self.stderr.join()
        self.process.stderr.close()
        self.folder.cleanup()
