"""An X server (Xvfb on a display number it picks itself) and a D-Bus session bus for one test
class, each started here and stopped by its process id; plus the X queries the tests make of
windows (xdotool, xwininfo, xprop)."""

import os
import re
import shutil
import subprocess
import tempfile
import time


class Display:
    def __init__(self, width=1920, height=1080):
        self.width, self.height = width, height
        read_end, write_end = os.pipe()
        self.log = tempfile.NamedTemporaryFile(prefix="orvane-xvfb-", suffix=".log", delete=False)
        # -noreset: by default Xvfb resets itself whenever its last client disconnects, as it does
        # between two tests, and a client that connects during the reset then waits for ever.
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{width}x{height}x24", "-nolisten", "tcp",
             "-noreset"],
            pass_fds=(write_end,), stdin=subprocess.DEVNULL, stdout=self.log, stderr=self.log)
        os.close(write_end)
        with os.fdopen(read_end) as numbers:
            number = numbers.readline().strip()
        if not number:
            self.xvfb.kill()
            raise RuntimeError("Xvfb did not start")
        self.name = ":" + number
        self.bus_folder = tempfile.mkdtemp(prefix="orvane-bus-")
        self.bus = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1",
             f"--address=unix:path={self.bus_folder}/bus"],
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.bus_address = self.bus.stdout.readline().strip()
        if not self.bus_address:
            self.stop()
            raise RuntimeError("dbus-daemon did not start")

    def environment(self, base=None):
        env = dict(os.environ if base is None else base)
        env["DISPLAY"] = self.name
        env["DBUS_SESSION_BUS_ADDRESS"] = self.bus_address
        # No accessibility bus is part of this session: GTK is not to wait for one.
        env["NO_AT_BRIDGE"] = "1"
        return env

    def stop(self):
        for process in (getattr(self, "bus", None), self.xvfb):
            if process and process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        self.log.close()
        os.unlink(self.log.name)
        if hasattr(self, "bus_folder"):
            shutil.rmtree(self.bus_folder, ignore_errors=True)

    # --- queries -------------------------------------------------------------------------

    def run_tool(self, *arguments):
        """The tool's output; empty when it fails or gets no answer within 10 s (on a loaded
        machine the X server may be slow to answer; the callers poll until their deadline)."""
        try:
            result = subprocess.run(arguments, env=self.environment(), capture_output=True, text=True, timeout=10)
        except subprocess.TimeoutExpired:
            return ""
        return result.stdout if result.returncode == 0 else ""

    def windows_named(self, title):
        """Ids of the application windows (not GTK's client leader) named exactly `title`,
        mapped or not."""
        out = self.run_tool("xdotool", "search", "--name", f"^{re.escape(title)}$")
        return [int(line) for line in out.split()
                if "(ATOM) =" in self.run_tool("xprop", "-id", line, "_NET_WM_WINDOW_TYPE")]

    def window_pid(self, window):
        out = self.run_tool("xdotool", "getwindowpid", str(window)).strip()
        return int(out) if out else None

    def wait_for_windows(self, title, pid=None, count=1, timeout=60):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            found = [w for w in self.windows_named(title) if pid is None or self.window_pid(w) == pid]
            if len(found) >= count:
                return found
            time.sleep(0.1)
        raise AssertionError(f"no {count} window(s) named {title!r} (pid {pid}) within {timeout} s")

    def window_info(self, window):
        """xwininfo's fields as a dict: 'Map State', 'Width', 'Absolute upper-left X', ..."""
        info = {}
        for line in self.run_tool("xwininfo", "-id", str(window)).splitlines():
            key, sep, value = line.strip().partition(": ")
            if sep:
                info[key] = value.strip()
        return info

    def normal_hints(self, window):
        return self.run_tool("xprop", "-id", str(window), "WM_NORMAL_HINTS")

    def wait_for_map_state(self, window, state, timeout=20):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.window_info(window).get("Map State") == state:
                return
            time.sleep(0.1)
        raise AssertionError(f"window {window} did not become {state}: {self.window_info(window)}")
