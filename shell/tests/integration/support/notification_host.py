"""The test's side of the notification area on a session bus: a watcher the item registers
with, and readers of the item's properties and of its dbusmenu, called through gdbus."""
import os
import subprocess
import time

from gi.repository import GLib

from .lines import Lines

WATCHER_SCRIPT = os.path.join(os.path.dirname(__file__), "watcher.py")
ITEM_INTERFACE = "org.kde.StatusNotifierItem"


class Watcher:
    """support/watcher.py on the bus of `env`; owns the watcher's name once constructed."""

    def __init__(self, env, replace=False):
        self.process = subprocess.Popen(
            ["/usr/bin/python3", WATCHER_SCRIPT] + (["--replace"] if replace else []),
            env=env, stdout=subprocess.PIPE, stdin=subprocess.DEVNULL, text=True)
        self.lines = Lines(self.process.stdout)
        assert self.lines.next() == "owned"

    def registered(self, timeout=10):
        """(sender, service) of the next registration."""
        _, sender, service = self.lines.until(lambda line: line.startswith("registered "), timeout).split(" ")
        return sender, service

    def stop(self):
        self.process.kill()
        self.process.wait()
        self.lines.join()
        self.process.stdout.close()


def call(env, dest, path, method, *arguments, check=True):
    """One method call with gdbus; the reply parsed into Python values (None on an error)."""
    done = subprocess.run(
        ["gdbus", "call", "--session", "--dest", dest, "--object-path", path, "--method", method,
         "--", *arguments], env=env, capture_output=True, text=True, timeout=10)
    if done.returncode != 0:
        if check:
            raise AssertionError(f"{method} failed: {done.stderr.strip()}")
        return None
    return GLib.Variant.parse(None, done.stdout.strip(), None, None).unpack()


def item_properties(env, sender, path):
    return call(env, sender, path, "org.freedesktop.DBus.Properties.GetAll", ITEM_INTERFACE)[0]


def menu_layout(env, sender, menu_path, timeout=10):
    """The menu's root (id, properties, children); waits for the menu to be on the bus."""
    deadline = time.monotonic() + timeout
    while True:
        layout = call(env, sender, menu_path, "com.canonical.dbusmenu.GetLayout", "0", "-1", "@as []", check=False)
        if layout is not None:
            return layout[1]
        if time.monotonic() > deadline:
            raise AssertionError(f"no menu at {menu_path}")
        time.sleep(0.05)


def menu_items(env, sender, menu_path):
    """[(id, properties)] of the menu's top level."""
    return [(child[0], child[1]) for child in menu_layout(env, sender, menu_path)[2]]


def click(env, sender, menu_path, item_number):
    call(env, sender, menu_path, "com.canonical.dbusmenu.Event", str(item_number), "clicked", "<int32 0>", "0")


def argb_network_order(rgba):
    """Straight RGBA bytes as ARGB32 in network byte order."""
    out = bytearray(len(rgba))
    out[0::4], out[1::4], out[2::4], out[3::4] = rgba[3::4], rgba[0::4], rgba[1::4], rgba[2::4]
    return bytes(out)
