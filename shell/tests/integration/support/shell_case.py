"""Base class of the shell's GUI tests: one X server and session bus per test class, a stand-in
back-end server, a private home and a private copy of dist/ per test; everything started is
stopped by its process id."""

import os
import shutil
import subprocess
import time
import unittest

from support.display import Display
from support.orvane import SANITIZER_MARKS, Home, Program, copy_dist, driver_path
from support.web_server import RecordingServer, Reply

WINDOW_TITLE = "Orvane"
PAGE_COLOUR = (0x12, 0x9a, 0x4b)
PAGE = ("<!doctype html><html><head><title>pagina de teste</title></head>"
        "<body style='margin:0;background:#%02x%02x%02x'><h1>Orvane</h1></body></html>" % PAGE_COLOUR).encode()


class ShellCase(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        subprocess.run(["ip", "link", "set", "lo", "up"], capture_output=True)
        cls.display = Display()

    @classmethod
    def tearDownClass(cls):
        cls.display.stop()

    def setUp(self):
        self.server = RecordingServer()
        self.server.replies["/app"] = Reply(PAGE)
        self.home = Home()
        self.dist = copy_dist()
        self.programs = []

    def tearDown(self):
        problems = []
        for program in self.programs:
            try:
                program.stop()
            except AssertionError as problem:
                problems.append(str(problem))
        self.server.stop()
        self.home.remove()
        shutil.rmtree(os.path.dirname(self.dist), ignore_errors=True)
        self.assertEqual(problems, [])

    def start_orvane(self, home=None):
        program = Program([os.path.join(self.dist, "orvane")], self.display, home or self.home)
        self.programs.append(program)
        return program

    def start_driver(self, name="window_driver"):
        program = Program([driver_path(name)], self.display, self.home, stdin=subprocess.PIPE)
        self.programs.append(program)
        return program

    def window_of(self, program, timeout=60):
        windows = self.display.wait_for_windows(WINDOW_TITLE, pid=program.pid, timeout=timeout)
        self.assertEqual(len(windows), 1, windows)
        return windows[0]

    def wait_for_output(self, program, text, timeout=60):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if text in program.stdout():
                return
            if program.process.poll() is not None:
                break
            time.sleep(0.05)
        self.fail(f"{text!r} not printed; stdout {program.stdout()!r}, stderr {program.stderr()[-3000:]!r}")

    def assert_no_sanitizer_report(self, program):
        errors = program.stderr()
        for mark in SANITIZER_MARKS:
            self.assertNotIn(mark, errors)

    def send(self, program, command):
        program.process.stdin.write(command + "\n")
        program.process.stdin.flush()
