"""Another user's client that tries to hold a server's connections: it keeps COUNT connections
open to each given loopback port: every few seconds it sends a kept-alive request on each of
them and opens a new one for each that the server has closed meanwhile. Run as that other user,
who may not be able to read the checkout, with this file's text as the program:

    python3 -c "$(cat connection_flood.py)" PORT COUNT [PORT COUNT ...]

It prints "holding" once every connection has been opened, and on standard input's end (or
SIGTERM) one line of JSON per port: {"port", "opened", "closed_by_server", "replies"}, where
replies counts each distinct first reply line with the body that came with it."""

import json
import selectors
import signal
import socket
import sys
import threading
import time

RESEND_SECONDS = 2.0


class Port:
    def __init__(self, port, count):
        self.port = port
        self.count = count
        self.opened = 0
        self.closed_by_server = 0
        self.replies = {}

    def request(self):
        return ("GET /status HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n\r\n" % self.port).encode()


def take_events(chosen, reopen, timeout):
    """Takes the replies and ends of connection that arrived; whether there were any."""
    events = chosen.select(timeout=timeout)
    for key, _ in events:
        sock, port = key.fileobj, key.data
        try:
            data = sock.recv(65536)
        except OSError:
            data = b""
        if data:
            first, _, rest = data.partition(b"\r\n")
            body = rest.partition(b"\r\n\r\n")[2]
            reply = (first + b" " + body).decode("latin-1")
            port.replies[reply] = port.replies.get(reply, 0) + 1
            continue
        chosen.unregister(sock)
        sock.close()
        port.closed_by_server += 1
        reopen.append(port)
    return bool(events)


def main():
    args = sys.argv[1:]
    ports = [Port(int(args[k]), int(args[k + 1])) for k in range(0, len(args), 2)]
    chosen = selectors.DefaultSelector()
    stop = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: stop.set())
    threading.Thread(target=lambda: (sys.stdin.read(), stop.set()), daemon=True).start()

    def open_one(port):
        try:
            sock = socket.create_connection(("127.0.0.1", port.port))
        except OSError:
            return reopen.append(port)
        sock.setblocking(False)
        port.opened += 1
        chosen.register(sock, selectors.EVENT_READ, port)
        try:
            sock.send(port.request())
        except OSError:
            pass

    reopen = []
    for port in ports:
        for _ in range(port.count):
            open_one(port)
    print("holding", flush=True)

    last_send = time.monotonic()
    while not stop.is_set():
        take_events(chosen, reopen, timeout=0.2)
        if time.monotonic() - last_send >= RESEND_SECONDS:
            last_send = time.monotonic()
            for key in list(chosen.get_map().values()):
                try:
                    key.fileobj.send(key.data.request())
                except OSError:
                    pass
            again, reopen[:] = list(reopen), []
            for port in again:
                open_one(port)
    while take_events(chosen, [], timeout=0.5):  # what the server did before the end
        pass
    for port in ports:
        print(json.dumps({"port": port.port, "opened": port.opened, "closed_by_server": port.closed_by_server,
                          "replies": port.replies}), flush=True)


if __name__ == "__main__":
    main()
