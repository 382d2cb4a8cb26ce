"""The window "main" of the real orvane and of the window driver (the shell's own application
with a thread that shows the window on request) under a real X server."""

import os
import shutil
import subprocess
import tempfile
import time
import unittest

from support.orvane import driver_path
from support.shell_case import PAGE_COLOUR, ShellCase
from support.web_server import Reply
from support.x_close import request_close

WIDTH, HEIGHT = 1600, 920


class HiddenWindowTest(ShellCase):
    def test_window_is_created_hidden_before_the_first_request_to_the_app_address(self):
        map_state_at_request = []
        self.server.on_request = lambda method, path: map_state_at_request.append(
            [self.display.window_info(w).get("Map State") for w in self.display.windows_named("Orvane")])
        orvane = self.start_orvane()
        try:
            first = self.server.wait_for_requests(1)[0]
        except AssertionError:
            raise AssertionError(f"no request; orvane {orvane.process.poll()}, stderr {orvane.stderr()[-2000:]!r}, "
                                 f"states {map_state_at_request}")
        method, path, headers, _ = first
        self.assertEqual((method, path), ("GET", "/app"))
        self.assertEqual(headers.get("Host"), "127.0.0.1:3847")
        self.assertEqual(map_state_at_request[0], ["IsUnMapped"])
        # The server answers, so the readiness probe reveals the window afterwards.
        self.display.wait_for_map_state(self.window_of(orvane), "IsViewable")
        self.assertIsNone(orvane.process.poll())

    def test_window_carries_the_default_window_icon(self):
        orvane = self.start_orvane()
        window = self.window_of(orvane)
        out = self.display.run_tool("xprop", "-id", str(window), "-notype", "-f", "_NET_WM_ICON", "32c",
                                    "_NET_WM_ICON")
        values = [int(v) for v in out.partition("=")[2].replace(",", " ").split()]
        self.assertEqual(values[:2], [32, 32], out[:200])
        argb = values[2:2 + 32 * 32]
        from_window = bytes(b for pixel in argb
                            for b in ((pixel >> 16) & 255, (pixel >> 8) & 255, pixel & 255, pixel >> 24))
        compiled = subprocess.run([driver_path("print_default_window_icon")], check=True,
                                  capture_output=True).stdout
        self.assertEqual(from_window, compiled)

    def test_window_exists_unmapped_when_the_setup_hook_runs(self):
        driver = self.start_driver()
        self.wait_for_output(driver, "setup: main exists")
        window = self.window_of(driver)
        self.assertEqual(self.display.window_info(window)["Map State"], "IsUnMapped")


class ShownWindowTest(ShellCase):
    def shown_window(self):
        """The driver's window showing the served page: loaded as the probe loads it, since
        the window starts with no page."""
        driver = self.start_driver()
        self.wait_for_output(driver, "event: ready")
        self.send(driver, "navigate http://127.0.0.1:3847/app")
        self.server.wait_for_requests(1, path="/app")
        self.send(driver, "show")
        self.wait_for_output(driver, "show: ok")
        window = self.window_of(driver)
        self.display.wait_for_map_state(window, "IsViewable")
        return driver, window

    def test_shown_window_has_its_size_limits_title_and_place(self):
        _, window = self.shown_window()
        info = self.display.window_info(window)
        self.assertEqual((int(info["Width"]), int(info["Height"])), (WIDTH, HEIGHT))
        left, top = int(info["Absolute upper-left X"]), int(info["Absolute upper-left Y"])
        self.assertEqual((left, top), ((self.display.width - WIDTH) // 2, (self.display.height - HEIGHT) // 2))
        hints = self.display.normal_hints(window)
        self.assertIn("program specified minimum size: 1024 by 640", hints)
        self.assertNotIn("maximum size", hints)
        name = self.display.run_tool("xprop", "-id", str(window), "_NET_WM_NAME")
        self.assertIn('"Orvane"', name)

    def test_screenshot_shows_the_served_page(self):
        _, window = self.shown_window()
        folder = tempfile.mkdtemp(prefix="orvane-shot-")
        self.addCleanup(shutil.rmtree, folder, True)
        shot = os.path.join(folder, "window.png")
        deadline = time.monotonic() + 30
        while True:
            subprocess.run(["import", "-window", "root", shot], env=self.display.environment(), check=True,
                           timeout=30, capture_output=True)
            colour = pixel(shot, self.display.width // 2, self.display.height - 200)
            if colour == PAGE_COLOUR or time.monotonic() > deadline:
                break
            time.sleep(0.5)
        self.assertEqual(colour, PAGE_COLOUR)
        # Outside the window the root stays black: the page fills the window only.
        self.assertEqual(pixel(shot, 20, 20), (0, 0, 0))
        keep = os.environ.get("ORVANE_KEEP_SCREENSHOT")
        if keep:
            shutil.copy(shot, keep)


    def test_calls_from_another_thread_reach_the_window_in_order(self):
        self.server.replies["/segunda"] = Reply(b"<html><body>segunda</body></html>")
        driver = self.start_driver()
        self.wait_for_output(driver, "event: ready")
        self.send(driver, "navigate http://127.0.0.1:3847/segunda?x=1")
        self.send(driver, "show")
        self.send(driver, "focus")
        self.server.wait_for_requests(1, path="/segunda")
        self.display.wait_for_map_state(self.window_of(driver), "IsViewable")
        self.wait_for_output(driver, "focus: ok")
        replies = [line for line in driver.stdout().splitlines() if ": " in line and not line.startswith(("event", "setup"))]
        self.assertEqual(replies, ["navigate: ok", "show: ok", "focus: ok"])
        self.assertEqual([path for _, path, _, _ in self.server.requests if path.startswith("/segunda")],
                         ["/segunda?x=1"])

    def test_keyboard_shortcuts_do_not_zoom_the_page(self):
        self.server.replies["/app"] = Reply(KEY_PAGE)
        self.server.replies["/report"] = Reply(b"ok", "text/plain")
        driver, _ = self.shown_window()
        self.server.wait_for_requests(1, path="/report")
        self.display.run_tool("xdotool", "mousemove", "800", "500")
        self.send(driver, "focus")
        self.wait_for_output(driver, "focus: ok")
        for keys in ("ctrl+plus", "ctrl+equal", "ctrl+KP_Add", "ctrl+minus", "ctrl+KP_Subtract", "Escape"):
            self.display.run_tool("xdotool", "key", keys)
        # Escape, the last key, reports after every earlier key has been handled.
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            reports = [path for _, path, _, _ in self.server.requests if path.startswith("/report")]
            if "/report?key=Escape&ctrl=false" in reports:
                break
            time.sleep(0.1)
        time.sleep(1)
        reports = [path for _, path, _, _ in self.server.requests if path.startswith("/report")]
        keys = [path for path in reports if path.startswith("/report?key=")]
        self.assertIn("/report?key=Escape&ctrl=false", keys, reports)
        self.assertIn("/report?key=%2B&ctrl=true", keys, reports)
        self.assertIn("/report?key=-&ctrl=true", keys, reports)
        widths = [path for path in reports if path.startswith("/report?width=")]
        self.assertEqual(widths, [f"/report?width={WIDTH}"], reports)


KEY_PAGE = b"""<!doctype html><html><body><script>
const report = (query) => fetch("/report?" + query);
report("width=" + window.innerWidth);
addEventListener("resize", () => report("width=" + window.innerWidth));
addEventListener("keydown", (e) => report("key=" + encodeURIComponent(e.key) + "&ctrl=" + e.ctrlKey));
</script></body></html>"""


def pixel(png, x, y):
    out = subprocess.run(["convert", png, "-format", f"%[fx:int(255*p{{{x},{y}}}.r)],%[fx:int(255*p{{{x},{y}}}.g)],"
                          f"%[fx:int(255*p{{{x},{y}}}.b)]", "info:"], check=True, capture_output=True,
                         text=True).stdout
    return tuple(int(round(float(v))) for v in out.split(","))


class LifetimeTest(ShellCase):
    def test_closing_the_window_ends_the_loop_with_one_exit_event(self):
        driver = self.start_driver()
        self.wait_for_output(driver, "event: ready")
        request_close(self.display.name, self.window_of(driver))
        self.assertEqual(driver.wait(), 0)
        lines = driver.stdout().splitlines()
        self.assertEqual([line for line in lines if line.startswith(("setup: ", "event: "))],
                         ["setup: main exists", "event: ready", "event: exit"])

    def test_closing_the_real_shells_window_ends_it(self):
        orvane = self.start_orvane()
        window = self.window_of(orvane)
        self.server.wait_for_requests(1)
        request_close(self.display.name, window)
        self.assertEqual(orvane.wait(), 0)
        self.assert_no_sanitizer_report(orvane)

    def test_exit_code_is_the_requested_one_and_late_window_calls_are_dropped(self):
        driver = self.start_driver()
        self.wait_for_output(driver, "event: ready")
        self.send(driver, "exit-then-show 7")
        self.assertEqual(driver.wait(), 7)
        events = [line for line in driver.stdout().splitlines() if line.startswith("event: ")]
        self.assertEqual(events, ["event: ready", "event: exit"])
        self.assert_no_sanitizer_report(driver)

    def test_second_shell_runs_beside_the_first_with_its_own_window(self):
        first = self.start_orvane()
        first_window = self.window_of(first)
        second = self.start_orvane()
        second_window = self.window_of(second)
        self.assertNotEqual(first_window, second_window)
        self.server.wait_for_requests(2, path="/app")
        self.assertIsNone(first.process.poll())
        self.assertIsNone(second.process.poll())


if __name__ == "__main__":
    unittest.main()
