"""Xvfb on a display number it picks itself (-displayfd), stopped by its process id, and window
checks through xdotool."""
import os
import subprocess
import time


class XServer:
    def __init__(self):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
            pass_fds=(write_end,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as numbers:
            number = numbers.readline().strip()
        if not number:
            self.process.kill()
            self.process.wait()
            raise RuntimeError("Xvfb gave no display number")
        self.display = f":{number}"

    def stop(self):
        self.process.kill()
        self.process.wait()

    def visible_windows(self, title):
        """Ids of the mapped windows whose title is exactly `title`."""
        done = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"],
                              env=dict(os.environ, DISPLAY=self.display), capture_output=True, text=True)
        return done.stdout.split()

    def wait_visible(self, title, timeout):
        """True once a window titled `title` is mapped, False when none is within `timeout` s."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.visible_windows(title):
                return True
            time.sleep(0.05)
        return False
