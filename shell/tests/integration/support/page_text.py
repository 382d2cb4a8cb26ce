"""The text a window's web page shows, read as a user would copy it: select all, copy, and the
clipboard read back through GTK (hidden parts of the page are not copied)."""

import subprocess
import time

CLIPBOARD_READER = """
import sys
import gi
gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, Gtk
sys.stdout.write(Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD).wait_for_text() or "")
"""


def copied_text(display, window):
    display.run_tool("xdotool", "windowfocus", str(window))
    display.run_tool("xdotool", "key", "ctrl+a", "ctrl+c")
    env = dict(display.environment(), PYTHONIOENCODING="utf-8")
    try:
        return subprocess.run(["/usr/bin/python3", "-c", CLIPBOARD_READER], env=env, capture_output=True,
                              encoding="utf-8", timeout=30).stdout
    except subprocess.TimeoutExpired:  # the clipboard's owner did not answer: try again
        return ""


def wait_for_text(display, window, wanted, timeout=60):
    """Copies the page's text until it holds `wanted`; returns that text."""
    deadline = time.monotonic() + timeout
    text = ""
    while time.monotonic() < deadline:
        text = copied_text(display, window)
        if wanted in text:
            return text
        time.sleep(0.2)
    raise AssertionError(f"the page did not show {wanted!r}; it shows {text!r}")
