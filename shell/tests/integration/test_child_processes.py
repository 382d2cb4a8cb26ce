"""The shell's two children, seen from inside them: the real orvane under Xvfb starts stand-ins
for node and tallyrec from its extra folder, and the tests check what the children were started
with, which start-up messages come when files are missing, and how the children end."""

import os
import re
import signal
import subprocess
import unittest

from support.orvane import SANITIZER_MARKS
from support.shell_run import ShellRun, become_subreaper, wait_until

SIGKILLED = ("signal", signal.SIGKILL)
# A folder name with a quote, a backslash, a byte that is not UTF-8 and a tab, and its quoted form.
ODD_FOLDER = b'a"b\\c\xff\te'
ODD_FOLDER_QUOTED = b'a\\"b\\\\c\\x{ff}\\te'


class ChildProcessesTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        become_subreaper()

    def run_shell(self, **layout):
        run = ShellRun(**layout)
        self.addCleanup(run.stop)
        run.start()
        return run

    def expected_env(self, run, replaced, added):
        """The shell's environment with `replaced` values by name, then `added` entries."""
        return [name + b"=" + replaced.get(name, value) for name, value in run.environment] + added

    def test_children_get_their_commands_and_are_killed_server_first_when_the_window_closes(self):
        run = self.run_shell(env_local=b"\xef\xbb\xbf# not a comment=1\r\nExtra_Setting = a = b\r\n=x\n \t= y\n"
                                       b"HostName=from-file\nGOOD=1\n")
        node = run.wait_report("node")
        recorder = run.wait_report("tallyrec")
        extra = run.extra_bytes

        self.assertEqual(node.argv, [extra + b"/node", b"server.js"])
        self.assertEqual(node.cwd, extra + b"/backend")
        self.assertEqual(node.env, self.expected_env(
            run, {b"hostname": b"from-file"},
            [b"PORT=3847", b"TALLYREC_EXE_PATH=" + extra + b"/tallyrec",
             b"\xef\xbb\xbf# not a comment=1", b"Extra_Setting=a = b", b"GOOD=1"]))
        self.assertEqual(recorder.argv, [extra + b"/tallyrec"])
        self.assertEqual(recorder.cwd, run.cwd.encode())
        self.assertEqual(recorder.env, self.expected_env(run, {}, [b"BACKEND_URL=http://127.0.0.1:3847"]))
        for report in (node, recorder):
            self.assertEqual(report.fds, {0: run.stdin_path.encode(), 1: b"/dev/null", 2: b"/dev/null"})
            self.assertEqual(report.sid, report.pid)  # a session of its own, no controlling terminal
            self.assertEqual((report.blocked, report.ignored), ([], []))
        self.assertEqual(run.shell_lines(), [])

        # Watch the shell's main thread send the kills, then close the window as a user would.
        pidfds = run.pidfd_targets()
        trace_file = os.path.join(run.folder, "kills.trace")
        trace = subprocess.Popen(["strace", "-p", str(run.shell.pid), "-e", "trace=pidfd_send_signal",
                                  "-e", "signal=none", "-o", trace_file],
                                 stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        self.addCleanup(lambda: trace.poll() is None and trace.kill())
        self.assertIn(b"attached", trace.stderr.readline())
        trace.stderr.close()
        run.close_window()
        run.wait_shell_end()
        trace.wait(30)

        self.assertEqual(run.end_of(node.pid), SIGKILLED)
        self.assertEqual(run.end_of(recorder.pid), SIGKILLED)
        with open(trace_file) as text:
            kills = re.findall(r"pidfd_send_signal\((\d+), SIGKILL, NULL, 0\)", text.read())
        self.assertEqual([pidfds.get(int(fd)) for fd in kills], [node.pid, recorder.pid])

    def test_each_missing_program_gives_its_one_message_and_what_can_start_starts(self):
        cases = [
            ("script", dict(script=False), ["tallyrec"], True),
            ("node", dict(node=False), ["tallyrec"], True),
            ("both", dict(script=False, node=False, dist_parent=ODD_FOLDER), ["tallyrec"], True),
            ("recorder", dict(recorder=False), ["node"], False),
            ("nul_in_env_file", dict(env_local=b"A=x\x00y\n"), ["tallyrec"], None),
        ]
        for label, layout, started, server_message in cases:
            with self.subTest(label):
                run = self.run_shell(**layout)
                if "tallyrec" in started:
                    run.wait_report("tallyrec")
                else:
                    run.wait_shell_line(b"[orvane] tallyrec ausente")
                reports = {name: run.wait_report(name) for name in started}
                self.assertEqual(run.started_children(), started)
                odd = b"/" + ODD_FOLDER_QUOTED if "dist_parent" in layout else b""
                missing_server = (b'[orvane] backend ou node ausentes em "' + run.folder.encode() + odd +
                                  b'/dist/extra"')
                expected_lines = {True: [missing_server], False: [b"[orvane] tallyrec ausente"], None: []}
                self.assertEqual(run.shell_lines(), expected_lines[server_message])

                run.close_window()
                run.wait_shell_end()
                for report in reports.values():
                    self.assertEqual(run.end_of(report.pid), SIGKILLED)

    def test_a_child_that_ends_by_itself_is_reaped_and_the_exit_kills_only_the_other(self):
        for name, other in (("tallyrec", "node"), ("node", "tallyrec")):
            with self.subTest(ended=name):
                run = self.run_shell()
                ended = run.wait_report(name)
                running = run.wait_report(other)
                open(os.path.join(run.reports, name + ".exit"), "w").close()
                # Reaped by the shell (this process, their subreaper, would see a zombie otherwise),
                # and no longer held: nothing at exit can signal its pid.
                wait_until(lambda: not os.path.exists("/proc/%d" % ended.pid), 20, "the end of " + name)
                held = set(run.pidfd_targets().values())
                self.assertNotIn(ended.pid, held)
                self.assertIn(running.pid, held)
                run.close_window()
                self.assertEqual(run.wait_shell_end(), 0)
                self.assertEqual(run.end_of(running.pid), SIGKILLED)

    def test_sigint_sigterm_and_sighup_end_the_shell_as_sair_does(self):
        for quit_signal in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal=quit_signal.name):
                run = self.run_shell()
                pids = [run.wait_report(name).pid for name in ("node", "tallyrec")]
                run.shell.send_signal(quit_signal)
                self.assertEqual(run.wait_shell_end(), 0)
                for pid in pids:
                    self.assertEqual(run.end_of(pid), SIGKILLED)
                errors = run.stderr().decode(errors="replace")
                self.assertEqual([mark for mark in SANITIZER_MARKS if mark in errors], [], errors[-4000:])

    def test_a_shell_killed_with_sigkill_leaves_both_children_running(self):
        run = self.run_shell()
        pids = [run.wait_report(name).pid for name in ("node", "tallyrec")]
        run.shell.kill()
        run.wait_shell_end()
        for pid in pids:
            self.assertFalse(self._zombie(pid))
            self.assertEqual(os.waitpid(pid, os.WNOHANG), (0, 0))  # handed to this process, still running
            os.kill(pid, signal.SIGTERM)
            self.assertEqual(run.end_of(pid), ("signal", signal.SIGTERM))

    @staticmethod
    def _zombie(pid):
        with open("/proc/%d/stat" % pid) as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] == "Z"


if __name__ == "__main__":
    unittest.main()
