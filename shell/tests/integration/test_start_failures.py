"""How orvane ends when it cannot start: a display that cannot be opened, a web-view data folder
that cannot be created (the window "main" is not created), a setup hook that fails."""

import os
import subprocess
import unittest

from support.orvane import Program, driver_path
from support.shell_case import ShellCase

FAILED_START = 101


class StartFailureTest(ShellCase):
    def test_no_display_fails_the_build(self):
        env = self.home.environment(self.display.environment())
        del env["DISPLAY"]
        result = subprocess.run([os.path.join(self.dist, "orvane")], env=env, capture_output=True, text=True,
                                timeout=60)
        self.assertEqual(result.returncode, FAILED_START)
        self.assertEqual(result.stderr.splitlines()[-1], 'erro ao rodar o app: cannot open the display ""')

    def test_window_that_cannot_be_created_fails_the_setup(self):
        os.makedirs(os.path.dirname(self.home.data), exist_ok=True)
        with open(self.home.data, "w") as blocker:
            blocker.write("not a folder")
        orvane = self.start_orvane()
        self.assertEqual(orvane.wait(), FAILED_START)
        last = orvane.stderr().splitlines()[-1]
        self.assertTrue(last.startswith("Failed to setup app: cannot create the folder " + self.home.data), last)
        self.assertEqual(self.server.requests, [])

    def test_failing_setup_hook_ends_before_the_ready_event(self):
        driver = Program([driver_path("window_driver"), "--fail-setup"], self.display, self.home)
        self.programs.append(driver)
        self.assertEqual(driver.wait(), FAILED_START)
        self.assertEqual(driver.stderr().splitlines()[-1], "Failed to setup app: falha de teste")
        self.assertNotIn("event:", driver.stdout())


if __name__ == "__main__":
    unittest.main()
