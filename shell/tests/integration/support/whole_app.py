"""The whole application from a copy of the build's dist/ with its real extra/ folder (the
back-end server and tallyrec), and the programs running from such a copy."""

import os
import shutil

from support.orvane import DIST


def copy_whole_dist(folder):
    """dist/ copied into `folder` (links kept as links) without a .env.local put there by hand;
    returns the copy."""
    target = os.path.join(folder, "dist")
    shutil.copytree(DIST, target, symlinks=True, ignore=lambda d, names: [n for n in names if n == ".env.local"])
    return target


def programs_from(folder):
    """{name: (pid, parent pid)} of the running programs started from `folder` (node runs
    through a link: the command line, not the executable, names the program)."""
    found = {}
    for entry in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{entry}/cmdline", "rb") as cmdline:
                program = os.fsdecode(cmdline.read().split(b"\0")[0])
            with open(f"/proc/{entry}/stat") as stat:
                state, parent = stat.read().rsplit(") ", 1)[1].split()[:2]
        except OSError:  # ended meanwhile
            continue
        if os.path.dirname(program) == folder and state != "Z":
            found[os.path.basename(program)] = (int(entry), int(parent))
    return found


def end_programs_from(folder):
    """Kills what a failed run left behind: a shell killed from outside leaves its children."""
    for pid, _ in programs_from(folder).values():
        try:
            os.kill(pid, 9)
        except ProcessLookupError:
            pass
