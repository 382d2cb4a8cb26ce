"""The real orvane under Xvfb on a private session bus, with the test as the notification host
and as the back-end server: the window stays hidden until the server answers, the probe reveals
it once, and the notification-area menu shows it early or ends the program."""
import os
import shutil
import subprocess
import tempfile
import time
import unittest

from support.display import Display
from support.notification_host import Watcher, argb_network_order, call, click, item_properties, menu_items
from support.orvane import DIST, Home, Program, driver_path
from support.web_server import RecordingServer, Reply

TITLE = "Orvane"
APP_URL = "http://127.0.0.1:3847/app"
NO_ANSWER = "[orvane] servidor nao respondeu em " + APP_URL

# Stand-in children that leave their pid in the extra folder and wait to be killed.
CHILD_SCRIPT = "#!/bin/sh\necho $$ > \"$(dirname \"$0\")/{name}.pid\"\nexec sleep 600\n"
STAND_IN_CHILDREN = {
    "node": (CHILD_SCRIPT.format(name="node"), 0o755),
    "backend/server.js": ("", 0o644),
    "tallyrec": (CHILD_SCRIPT.format(name="tallyrec"), 0o755),
}


def default_icon_rgba():
    return subprocess.run([driver_path("print_default_window_icon")], capture_output=True, check=True).stdout


class RevealAndTrayMenuTest(unittest.TestCase):
    def setUp(self):
        self.display = Display()
        self.addCleanup(self.display.stop)
        self.env = self.display.environment()
        self.home = Home()
        self.addCleanup(self.home.remove)

    def start_watcher(self, replace=False):
        watcher = Watcher(self.env, replace)
        self.addCleanup(watcher.stop)
        return watcher

    def start_orvane(self, extra=None):
        """orvane from a folder of its own whose extra folder holds only `extra`
        ({relative path: (text, mode)}): no real child can take a port other tests use."""
        self.folder = tempfile.mkdtemp(prefix="orvane-resources-")
        self.addCleanup(shutil.rmtree, self.folder, True)
        shutil.copy2(os.path.join(DIST, "orvane"), self.folder)
        for relative, (text, mode) in (extra or {}).items():
            path = os.path.join(self.folder, "extra", relative)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as file:
                file.write(text)
            os.chmod(path, mode)
        program = Program([os.path.join(self.folder, "orvane")], self.display, self.home)
        self.addCleanup(program.stop)
        return program

    def start_backend(self):
        backend = RecordingServer()
        backend.replies["/app"] = Reply(b"<!doctype html><title>interface</title><p>interface</p>")
        self.addCleanup(backend.stop)
        return backend

    def menu_of(self, watcher):
        sender, path = watcher.registered(timeout=30)
        menu_path = item_properties(self.env, sender, path)["Menu"]
        items = {properties["label"]: number for number, properties in menu_items(self.env, sender, menu_path)}
        return sender, path, menu_path, items

    def viewable(self):
        return [w for w in self.display.windows_named(TITLE)
                if self.display.window_info(w).get("Map State") == "IsViewable"]

    def wait_viewable(self, timeout):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.viewable():
                return True
            time.sleep(0.05)
        return False

    def assert_hidden_for(self, seconds):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            self.assertEqual(self.viewable(), [])
            time.sleep(0.1)

    def test_window_stays_hidden_until_the_server_answers_then_shows_the_app_once(self):
        watcher = self.start_watcher()
        orvane = self.start_orvane()
        watcher.registered(timeout=30)  # setup has run
        self.assert_hidden_for(3)
        backend = self.start_backend()
        self.assertTrue(self.wait_viewable(15))
        time.sleep(3)  # time for a second reveal, were there one
        page_loads = [r for r in backend.requests if r[1] == "/app" and "User-Agent" in r[2]]
        probes = [r for r in backend.requests if "User-Agent" not in r[2]]
        self.assertEqual(len(page_loads), 1)
        self.assertEqual([(method, path, headers) for method, path, headers, _ in probes],
                         [("GET", "/app", {"Host": "127.0.0.1:3847", "Connection": "close"})])
        self.assertEqual(len(self.viewable()), 1)
        self.assertIsNone(orvane.process.poll())
        self.assertNotIn(NO_ANSWER, orvane.stderr())

    def test_without_a_server_the_message_comes_after_about_30_s_and_the_window_still_shows(self):
        orvane = self.start_orvane()
        started = time.monotonic()
        while NO_ANSWER not in orvane.stderr():
            self.assertLess(time.monotonic() - started, 60, orvane.stderr())
            time.sleep(0.1)
        self.assertGreaterEqual(time.monotonic() - started, 29)
        self.assertTrue(self.wait_viewable(15))
        self.assertEqual(orvane.stderr().count(NO_ANSWER), 1)

    def test_item_carries_the_default_icon_and_registers_with_late_and_replacing_watchers(self):
        self.start_orvane()
        time.sleep(5)  # the item is on the bus well before any watcher
        first = self.start_watcher()
        sender, path = first.registered(timeout=30)
        properties = item_properties(self.env, sender, path)
        self.assertIs(properties["ItemIsMenu"], False)
        self.assertEqual(properties["Status"], "Active")
        self.assertEqual(properties["Title"], "")
        self.assertEqual(properties["ToolTip"], ("", [], "", ""))
        [(width, height, pixels)] = properties["IconPixmap"]
        self.assertEqual((width, height), (32, 32))
        self.assertEqual(bytes(pixels), argb_network_order(default_icon_rgba()))

        second = self.start_watcher(replace=True)
        self.assertEqual(second.registered(), (sender, path))

    def test_abrir_interface_shows_the_hidden_window_early_and_activate_does_nothing(self):
        watcher = self.start_watcher()
        self.start_orvane()
        sender, path, menu_path, items = self.menu_of(watcher)
        self.assertEqual(list(items), ["Abrir interface", "Sair"])
        call(self.env, sender, path, "org.kde.StatusNotifierItem.Activate", "0", "0")
        call(self.env, sender, path, "org.kde.StatusNotifierItem.SecondaryActivate", "0", "0")
        self.assert_hidden_for(2)
        click(self.env, sender, menu_path, items["Abrir interface"])
        self.assertTrue(self.wait_viewable(10))

    def test_sair_ends_the_program_with_exit_code_0_and_kills_both_children(self):
        watcher = self.start_watcher()
        orvane = self.start_orvane(STAND_IN_CHILDREN)
        sender, _, menu_path, items = self.menu_of(watcher)
        children = self.wait_children([os.path.join(self.folder, "extra", name + ".pid")
                                       for name in ("node", "tallyrec")])
        self.assertEqual(len(children), 2, "both stand-in children should have started")
        click(self.env, sender, menu_path, items["Sair"])
        self.assertEqual(orvane.wait(timeout=20), 0)
        for pid in children:
            self.assertTrue(self.wait_gone(pid), pid)

    def wait_children(self, pid_files, timeout=10):
        """The pids the stand-in children left, once all are there or the time is up."""
        deadline = time.monotonic() + timeout
        while True:
            texts = [open(path).read().strip() if os.path.exists(path) else "" for path in pid_files]
            if all(texts) or time.monotonic() > deadline:
                pids = [int(text) for text in texts if text]
                for pid in pids:
                    self.addCleanup(self.kill_quietly, pid)
                return pids
            time.sleep(0.05)

    @staticmethod
    def wait_gone(pid, timeout=5):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            try:
                with open(f"/proc/{pid}/stat") as stat:
                    if stat.read().rsplit(") ", 1)[1].startswith("Z"):
                        return True  # killed, not yet reaped by its parent
            except FileNotFoundError:
                return True
            time.sleep(0.05)
        return False

    @staticmethod
    def kill_quietly(pid):
        try:
            os.kill(pid, 9)
        except ProcessLookupError:
            pass


if __name__ == "__main__":
    unittest.main()
