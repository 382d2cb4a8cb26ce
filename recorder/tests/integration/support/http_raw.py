"""HTTP/1.x over a plain socket, for tests that need the exact bytes of a reply: the status
line, every header in the order it was sent, and the body as framed (Content-Length or the
sizes of its chunks)."""

import socket
from dataclasses import dataclass, field

from support.recorder import CONTROL_ADDRESS


@dataclass
class RawReply:
    status_line: str
    headers: list            # (name, value) pairs, in order
    body: bytes = b""
    chunk_sizes: list = field(default_factory=list)  # empty unless the body came chunked

    @property
    def status(self):
        return int(self.status_line.split(" ")[1])

    @property
    def names(self):
        return [name for name, _ in self.headers]

    def header(self, name):
        values = [v for n, v in self.headers if n.lower() == name.lower()]
        assert len(values) <= 1, f"{name} sent {len(values)} times: {self.headers}"
        return values[0] if values else None


def connect(timeout=10):
    return socket.create_connection(CONTROL_ADDRESS, timeout=timeout)


def request_bytes(method, target, version="HTTP/1.1", headers=(("Host", "127.0.0.1:9876"),), body=b""):
    lines = [f"{method} {target} {version}"] + [f"{name}: {value}" for name, value in headers]
    return ("\r\n".join(lines) + "\r\n\r\n").encode("latin-1") + body


def _read_line(reader):
    line = reader.readline(65536)
    if not line.endswith(b"\r\n"):
        raise EOFError(f"connection ended inside a line: {line!r}")
    return line[:-2].decode("latin-1")


def read_reply(reader, head=False):
    """Reads one reply from a socket's binary file object; `head` for the reply to HEAD."""
    reply = RawReply(_read_line(reader), [])
    while True:
        line = _read_line(reader)
        if not line:
            break
        name, _, value = line.partition(":")
        reply.headers.append((name, value.strip()))
    if head:
        return reply
    if (reply.header("Transfer-Encoding") or "").lower() == "chunked":
        parts = []
        while True:
            size = int(_read_line(reader), 16)
            if size == 0:
                assert _read_line(reader) == "", "no trailers expected"
                break
            reply.chunk_sizes.append(size)
            parts.append(reader.read(size))
            assert _read_line(reader) == "", "chunk not followed by CRLF"
        reply.body = b"".join(parts)
    else:
        length = int(reply.header("Content-Length"))
        reply.body = reader.read(length)
        assert len(reply.body) == length, "connection ended inside the body"
    return reply


def exchange(data, head=False, timeout=10):
    """Sends `data` on a new connection and reads one reply."""
    with connect(timeout) as sock:
        sock.sendall(data)
        with sock.makefile("rb") as reader:
            return read_reply(reader, head)


def closed_by_peer(sock, timeout=5):
    """True when the server ends the connection (end of stream or reset) within `timeout`."""
    sock.settimeout(timeout)
    try:
        while True:
            data = sock.recv(65536)
            if not data:
                return True
    except ConnectionResetError:
        return True
    except socket.timeout:
        return False
