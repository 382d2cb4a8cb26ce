"""A private desktop for one test: an X server (Xvfb on a display number it picks itself) and
a session D-Bus daemon, both started here and stopped by their process ids."""
import os
import subprocess
import tempfile


class Desktop:
    def __init__(self):
        self.folder = tempfile.TemporaryDirectory(prefix="orvane-desktop-")
        read_fd, write_fd = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        with os.fdopen(read_fd) as display:
            self.display = ":" + display.readline().strip()
        self.dbus = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", "--print-address=1", "--nopidfile"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.bus_address = self.dbus.stdout.readline().strip()

    def environment(self):
        env = dict(os.environ)
        home = os.path.join(self.folder.name, "home")
        runtime = os.path.join(self.folder.name, "run")
        os.makedirs(home, exist_ok=True)
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        env.update(DISPLAY=self.display, DBUS_SESSION_BUS_ADDRESS=self.bus_address, HOME=home,
                   XDG_RUNTIME_DIR=runtime, XDG_DATA_HOME=os.path.join(home, "data"),
                   XDG_CACHE_HOME=os.path.join(home, "cache"), XDG_CONFIG_HOME=os.path.join(home, "config"),
                   NO_AT_BRIDGE="1", GDK_BACKEND="x11")
        return env

    def close(self):
        for process in (self.dbus, self.xvfb):
            process.terminate()
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        self.dbus.stdout.close()
        self.folder.cleanup()
