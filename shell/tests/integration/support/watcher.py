#!/usr/bin/python3
# A notification host's watcher for the tests: owns org.kde.StatusNotifierWatcher on the session
# bus (letting a later watcher take the name over; with --replace it takes it over itself) and
# prints one line per event: "owned", "registered SENDER SERVICE", "lost" (then it ends).
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

NAME = "org.kde.StatusNotifierWatcher"
PATH = "/StatusNotifierWatcher"
XML = """<node><interface name="org.kde.StatusNotifierWatcher">
  <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
  <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
  <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
  <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
  <property name="ProtocolVersion" type="i" access="read"/>
  <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
</interface></node>"""

items = []


def on_call(connection, sender, path, interface, method, parameters, invocation):
    if method == "RegisterStatusNotifierItem":
        service = parameters.unpack()[0]
        items.append(service)
        print(f"registered {sender} {service}", flush=True)
        connection.emit_signal(None, PATH, interface, "StatusNotifierItemRegistered",
                               GLib.Variant("(s)", (sender + service,)))
    invocation.return_value(None)


def on_property(connection, sender, path, interface, name):
    return {"RegisteredStatusNotifierItems": GLib.Variant("as", items),
            "IsStatusNotifierHostRegistered": GLib.Variant("b", True),
            "ProtocolVersion": GLib.Variant("i", 0)}[name]


def main():
    loop = GLib.MainLoop()
    connection = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    info = Gio.DBusNodeInfo.new_for_xml(XML).interfaces[0]
    connection.register_object(PATH, info, on_call, on_property, None)
    flags = Gio.BusNameOwnerFlags.ALLOW_REPLACEMENT
    if "--replace" in sys.argv:
        flags |= Gio.BusNameOwnerFlags.REPLACE

    def on_lost(*_):
        print("lost", flush=True)
        loop.quit()

    Gio.bus_own_name_on_connection(connection, NAME, flags, lambda *_: print("owned", flush=True), on_lost)
    loop.run()


main()
