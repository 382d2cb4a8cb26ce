"""A private D-Bus session bus for one test, and calls on it through gdbus."""
import os
import subprocess
import tempfile

from gi.repository import GLib


class SessionBus:
    """dbus-daemon on a socket of its own; stopped by its process id."""

    def __init__(self):
        self.folder = tempfile.TemporaryDirectory(prefix="orvane-bus-")
        self.process = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1",
             f"--address=unix:path={self.folder.name}/bus"],
            stdout=subprocess.PIPE, stdin=subprocess.DEVNULL, stderr=subprocess.DEVNULL, text=True)
        self.address = self.process.stdout.readline().strip()
        if not self.address:
            raise RuntimeError("dbus-daemon gave no address")
        self.env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=self.address)

    def stop(self):
        self.process.kill()
        self.process.wait()
        self.process.stdout.close()
        self.folder.cleanup()

    def call(self, dest, path, method, *arguments, check=True):
        """One method call with gdbus; the reply parsed into Python values (None on an error)."""
        done = subprocess.run(
            ["gdbus", "call", "--session", "--dest", dest, "--object-path", path, "--method", method,
             "--", *arguments], env=self.env, capture_output=True, text=True, timeout=10)
        if done.returncode != 0:
            if check:
                raise AssertionError(f"{method} failed: {done.stderr.strip()}")
            return None
        return GLib.Variant.parse(None, done.stdout.strip(), None, None).unpack()
