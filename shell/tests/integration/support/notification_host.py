"""The test's side of the notification area: a watcher the item registers with, and readers of
the item's properties and of its dbusmenu over the bus."""
import os
import subprocess
import time

from .lines import Lines

WATCHER_SCRIPT = os.path.join(os.path.dirname(__file__), "watcher.py")
ITEM_INTERFACE = "org.kde.StatusNotifierItem"


class Watcher:
    """support/watcher.py on `bus`; owns the watcher's name once constructed."""

    def __init__(self, bus, replace=False):
        self.process = subprocess.Popen(
            ["/usr/bin/python3", WATCHER_SCRIPT] + (["--replace"] if replace else []),
            env=bus.env, stdout=subprocess.PIPE, stdin=subprocess.DEVNULL, text=True)
        self.lines = Lines(self.process.stdout)
        assert self.lines.next() == "owned"

    def registered(self, timeout=10):
        """(sender, service) of the next registration."""
        _, sender, service = self.lines.until(lambda line: line.startswith("registered "), timeout).split(" ")
        return sender, service

    def stop(self):
        self.process.kill()
        self.process.wait()
        self.process.stdout.close()


def item_properties(bus, sender, path):
    return bus.call(sender, path, "org.freedesktop.DBus.Properties.GetAll", ITEM_INTERFACE)[0]


def menu_items(bus, sender, menu_path, timeout=10):
    """[(id, properties)] of the menu's top level; waits for the menu to be on the bus."""
    deadline = time.monotonic() + timeout
    while True:
        layout = bus.call(sender, menu_path, "com.canonical.dbusmenu.GetLayout", "0", "-1", "@as []", check=False)
        if layout is not None:
            _, (_, _, children) = layout
            return [(child[0], child[1]) for child in children]
        if time.monotonic() > deadline:
            raise AssertionError(f"no menu at {menu_path}")
        time.sleep(0.05)


def click(bus, sender, menu_path, item_number):
    bus.call(sender, menu_path, "com.canonical.dbusmenu.Event", str(item_number), "clicked", "<int32 0>", "0")


def argb_network_order(rgba):
    """Straight RGBA bytes as ARGB32 in network byte order."""
    out = bytearray(len(rgba))
    out[0::4], out[1::4], out[2::4], out[3::4] = rgba[3::4], rgba[0::4], rgba[1::4], rgba[2::4]
    return bytes(out)
