"""The window "main" of the real orvane and of the window driver (the shell's own application
with a thread that shows the window on request) under a real X server."""

import os
import re
import subprocess
import tempfile
import time
import unittest

from support.shell_case import PAGE_COLOUR, ShellCase
from support.x_close import request_close

WIDTH, HEIGHT = 1600, 920


class HiddenWindowTest(ShellCase):
    def test_window_is_created_hidden_and_loads_the_app_address_first(self):
        map_state_at_request = []
        self.server.on_request = lambda method, path: map_state_at_request.append(
            [self.display.window_info(w).get("Map State") for w in self.display.windows_named("Orvane")])
        orvane = self.start_orvane()
        first = self.server.wait_for_requests(1)[0]
        method, path, headers, _ = first
        self.assertEqual((method, path), ("GET", "/app"))
        self.assertEqual(headers.get("Host"), "127.0.0.1:3847")
        self.assertEqual(map_state_at_request[0], ["IsUnMapped"])
        window = self.window_of(orvane)
        time.sleep(1)
        self.assertEqual(self.display.window_info(window)["Map State"], "IsUnMapped")
        self.assertIsNone(orvane.process.poll())

    def test_window_exists_unmapped_when_the_setup_hook_runs(self):
        driver = self.start_driver()
        self.wait_for_output(driver, "setup: main exists")
        window = self.window_of(driver)
        self.assertEqual(self.display.window_info(window)["Map State"], "IsUnMapped")


class ShownWindowTest(ShellCase):
    def shown_window(self):
        driver = self.start_driver()
        self.wait_for_output(driver, "event: ready")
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
        shot = os.path.join(tempfile.mkdtemp(prefix="orvane-shot-"), "window.png")
        deadline = time.monotonic() + 30
        while True:
            subprocess.run(["import", "-window", "root", shot], env=self.display.environment(), check=True,
                           timeout=30, capture_output=True)
            colour = pixel(shot, self.display.width // 2, self.display.height - 200)
            if colour == PAGE_COLOUR or time.monotonic() > deadline:
                break
            time.sleep(0.5)
        self.assertEqual(colour, PAGE_COLOUR, f"screenshot kept in {shot}")
        # Outside the window the root stays black: the page fills the window only.
        self.assertEqual(pixel(shot, 20, 20), (0, 0, 0))
        keep = os.environ.get("ORVANE_KEEP_SCREENSHOT")
        if keep:
            os.replace(shot, keep)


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
        events = [line for line in driver.stdout().splitlines() if line.startswith("event: ")]
        self.assertEqual(events, ["event: ready", "event: exit"])

    def test_closing_the_real_shells_window_ends_it(self):
        orvane = self.start_orvane()
        window = self.window_of(orvane)
        self.server.wait_for_requests(1)
        request_close(self.display.name, window)
        self.assertEqual(orvane.wait(), 0)
        self.assertEqual(orvane.stderr(), f'[orvane] backend ou node ausentes em "{self.dist}/extra"\n'
                                          "[orvane] tallyrec ausente\n")

    def test_exit_code_is_the_requested_one_and_late_window_calls_are_dropped(self):
        driver = self.start_driver()
        self.wait_for_output(driver, "event: ready")
        self.send(driver, "exit-then-show 7")
        self.assertEqual(driver.wait(), 7)
        events = [line for line in driver.stdout().splitlines() if line.startswith("event: ")]
        self.assertEqual(events, ["event: ready", "event: exit"])
        self.assertNotIn("ERROR", driver.stderr())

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
