"""A private X server (Xvfb, display number of its own choosing) and session bus for one run
of the shell; both are stopped by their process ids."""

import os
import select
import subprocess


def _read_line(fd, timeout):
    """One whole line from `fd` (a writer may hand it over in pieces)."""
    text = b""
    while not text.endswith(b"\n"):
        ready, _, _ = select.select([fd], [], [], timeout)
        piece = os.read(fd, 256) if ready else b""
        if not piece:
            raise RuntimeError("no line within %s s" % timeout)
        text += piece
    return text.decode().strip()


class Desktop:
    def __init__(self, folder):
        self._log = open(os.path.join(folder, "desktop.log"), "wb")
        self.processes = []
        read_end, write_end = os.pipe()
        try:
            self.processes.append(subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
                pass_fds=(write_end,), stdin=subprocess.DEVNULL, stdout=self._log, stderr=self._log))
            os.close(write_end)
            self.display = ":" + _read_line(read_end, 20)
        finally:
            os.close(read_end)
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                               stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=self._log)
        self.processes.append(bus)
        self.bus_address = _read_line(bus.stdout.fileno(), 20)

    def environment(self):
        return {"DISPLAY": self.display, "DBUS_SESSION_BUS_ADDRESS": self.bus_address}

    def stop(self):
        for process in reversed(self.processes):
            process.terminate()
            try:
                process.wait(10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        self._log.close()
