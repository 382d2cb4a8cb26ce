"""A local TLS stand-in of the speech service's streaming endpoint, on python3-websockets'
server. It records each connection's opening handshake (path with query, headers in their
order, the TLS server name and version) and every frame the client sends (opcode, FIN, mask
bit and key, length, payload, arrival time on the monotonic clock), in order, and plays the
scenario a test gives it: an async function of the Connection, run while frames keep being
read and recorded.

It holds audio messages to the real service's rule: one outside 50 to 1000 ms (1600 to 32000
bytes) is answered by an "Error" message with error_code 3007, then a Close with code 3007,
and nothing more (the violations are kept per connection). With `refuse_status` it answers
the upgrade with that status (503 for a service that refuses); with `silent` it never
answers the upgrade at all.

It ends a stream as the real service does: the partial turns a test gives it go out one per
audio frame as the frames arrive; {"type":"Terminate"} is answered, `final_delay` seconds
later, by the final turns, then a "Termination" message, then the stand-in's own Close (unless
`closes_after_terminate` is false). A client's Close is answered at once, as an RFC 6455 peer
does, after which nothing more is sent.

Run as a program (for the benchmarks) it makes its own test CA, prints "ca <file>" and
"port <port>", serves until killed and writes one JSON line per received frame to --frames;
with --stall-after N it stops reading for --stall-secs once N frames have arrived:
    speech_standin.py --frames F [--stall-after N --stall-secs S]
"""

import asyncio
import http
import json
import socket
import struct
import threading
import time

import websockets.legacy.server as legacy_server
from websockets.exceptions import ConnectionClosed
from websockets.frames import Opcode
from websockets.legacy.framing import Frame


# 50 and 1000 ms of 16 kHz 16-bit mono PCM.
MIN_AUDIO_BYTES = 1600
MAX_AUDIO_BYTES = 32000


class FrameRecord:
    def __init__(self, raw_header, frame, arrived):
        self.fin = bool(raw_header[0] & 0x80)
        self.rsv = raw_header[0] & 0x70
        self.opcode = raw_header[0] & 0x0F
        self.masked = bool(raw_header[1] & 0x80)
        self.mask_key = bytes(raw_header[-4:]) if self.masked else b""
        self.payload = frame.data
        self.length = len(frame.data)
        self.arrived = arrived

    def __repr__(self):
        return "Frame(opcode=%d, length=%d)" % (self.opcode, self.length)


class Connection:
    """One client connection: what it sent, and the means to answer it."""

    def __init__(self, protocol):
        self.protocol = protocol
        self.path = None
        self.headers = []
        self.server_name = None
        self.tls_version = None
        self.frames = []
        self.close_reply_delay = 0.0  # a peer slow to answer a Close, with messages still in flight
        self.reset_on_opcode = None  # a frame of this opcode is answered by a reset
        self.closed_at = None  # when the stand-in sent its own Close, on the monotonic clock
        self.violations = []  # the Error messages sent for audio messages of a wrong duration
        self._frame_arrived = asyncio.Condition()

    async def wait_frames(self, count, timeout=10.0):
        """Waits until `count` frames have arrived; returns them all."""
        async with self._frame_arrived:
            await asyncio.wait_for(self._frame_arrived.wait_for(lambda: len(self.frames) >= count), timeout)
        return list(self.frames)

    async def wait_opcode(self, opcode, timeout=10.0):
        async with self._frame_arrived:
            await asyncio.wait_for(
                self._frame_arrived.wait_for(lambda: any(f.opcode == opcode for f in self.frames)), timeout)

    async def send_json(self, value):
        await self.protocol.send(json.dumps(value))

    async def reset(self):
        """Ends the TCP connection with a reset, without any closing handshake."""
        sock = self.protocol.transport.get_extra_info("socket")
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        self.protocol.transport.abort()

    async def _recorded(self, record):
        async with self._frame_arrived:
            self.frames.append(record)
            self._frame_arrived.notify_all()


class _Protocol(legacy_server.WebSocketServerProtocol):
    stand_in = None  # set on the subclass made for each stand-in

    def connection_made(self, transport):
        super().connection_made(transport)
        self.record = Connection(self)
        self.audio_frames = 0
        ssl_object = transport.get_extra_info("ssl_object")
        self.record.tls_version = ssl_object.version() if ssl_object else None
        self.record.server_name = getattr(ssl_object, "orvane_server_name", None) if ssl_object else None
        self.stand_in.connections.append(self.record)

    async def process_request(self, path, request_headers):
        self.record.path = path
        self.record.headers = list(request_headers.raw_items())
        if self.stand_in.handshake_delay:
            await asyncio.sleep(self.stand_in.handshake_delay)
        if self.stand_in.silent:  # nothing until the client gives up
            await asyncio.shield(self.connection_lost_waiter)
            return http.HTTPStatus.SERVICE_UNAVAILABLE, [], b""
        if self.stand_in.refuse_status:
            return http.HTTPStatus(self.stand_in.refuse_status), [], b"refused\n"
        return None

    async def read_frame(self, max_size):
        # Frame.read asks for the header, the extended length and the mask key before the
        # payload; those first reads are kept as the raw header.
        raw_header = bytearray()

        async def read_exactly(n):
            data = await self.reader.readexactly(n)
            if not _header_complete(raw_header):
                raw_header.extend(data)
            return data

        frame = await Frame.read(read_exactly, mask=True, max_size=max_size, extensions=self.extensions)
        await self.record._recorded(FrameRecord(bytes(raw_header), frame, time.monotonic()))
        if frame.opcode == self.record.reset_on_opcode:
            await self.record.reset()
        elif self.record.violations:
            pass  # the session is over: no further turns
        elif frame.opcode == Opcode.BINARY and not MIN_AUDIO_BYTES <= len(frame.data) <= MAX_AUDIO_BYTES:
            self._refuse_duration(len(frame.data))
        elif frame.opcode == Opcode.BINARY:
            self._answer_audio()
        elif frame.opcode == Opcode.TEXT and _message_type(frame.data) == "Terminate":
            asyncio.ensure_future(self._finish())
        if frame.opcode == Opcode.CLOSE and self.record.close_reply_delay:
            await asyncio.sleep(self.record.close_reply_delay)
        return frame

    def _refuse_duration(self, length):
        error = {"type": "Error", "error_code": 3007,
                 "error": "Input duration violation: %d ms. Expected between 50 and 1000 ms" % (length // 32)}
        self.record.violations.append(error)

        async def end_session():
            await self._send_quietly(error)
            await self.close(code=3007, reason="See Error message for details")

        asyncio.ensure_future(end_session())

    def _answer_audio(self):
        self.audio_frames += 1
        if self.audio_frames <= len(self.stand_in.partial_turns):
            asyncio.ensure_future(self._send_quietly(self.stand_in.partial_turns[self.audio_frames - 1]))

    async def _send_quietly(self, message):
        try:
            await self.send(json.dumps(message))
        except ConnectionClosed:
            pass

    async def _finish(self):
        """The service's end of a stream: it finishes the audio it holds, then closes."""
        await asyncio.sleep(self.stand_in.final_delay)
        audio = sum(f.length for f in self.record.frames if f.opcode == Opcode.BINARY)
        for message in self.stand_in.final_turns + [
                {"type": "Termination", "audio_duration_seconds": audio // 32000, "session_duration_seconds": 0}]:
            await self._send_quietly(message)
        if self.stand_in.closes_after_terminate and self.open:
            self.record.closed_at = time.monotonic()
            await self.close(code=1000)


def _header_size(raw):
    if len(raw) < 2:
        return len(raw)
    size = 2 + {126: 2, 127: 8}.get(raw[1] & 0x7F, 0)
    return size + (4 if raw[1] & 0x80 else 0)


def _header_complete(raw):
    return len(raw) >= 2 and len(raw) >= _header_size(raw)


def _message_type(data):
    try:
        message = json.loads(data)
    except ValueError:
        return None
    return message.get("type") if isinstance(message, dict) else None


class SpeechStandIn:
    """Serves on 127.0.0.1 (or `host`) at a free port, from a thread of its own."""

    def __init__(self, tls_context, host="127.0.0.1"):
        self.connections = []
        self.refuse_status = None
        self.silent = False
        self.handshake_delay = 0.0  # seconds before the upgrade is answered
        self.scenario = None  # async function of a Connection, or None to just keep reading
        self._ending_defaults()
        tls_context.sni_callback = _remember_server_name
        self._tls = tls_context
        self._host = host
        self._loop = asyncio.new_event_loop()
        started = threading.Event()
        self._thread = threading.Thread(target=self._serve, args=(started,), daemon=True)
        self._thread.start()
        started.wait(10)

    def _serve(self, started):
        asyncio.set_event_loop(self._loop)
        protocol = type("Protocol", (_Protocol,), {"stand_in": self})
        server = self._loop.run_until_complete(legacy_server.serve(
            self._handle, self._host, 0, ssl=self._tls, create_protocol=protocol,
            max_size=None, max_queue=None, ping_interval=None, compression=None))
        self.port = server.sockets[0].getsockname()[1]
        self._server = server
        started.set()
        self._loop.run_forever()

    async def _handle(self, protocol, path=None):
        if self.scenario:
            await self.scenario(protocol.record)
        await protocol.wait_closed()

    def _ending_defaults(self):
        self.partial_turns = []  # messages, the k-th sent when the k-th audio frame arrives
        self.final_turns = []  # messages sent after Terminate, before "Termination"
        self.final_delay = 0.0  # seconds from Terminate to the final turns
        self.closes_after_terminate = True

    def reset(self):
        self.connections.clear()
        self.refuse_status = None
        self.silent = False
        self.handshake_delay = 0.0
        self.scenario = None
        self._ending_defaults()

    def close(self):
        async def stop():
            self._server.close()
            await self._server.wait_closed()
        asyncio.run_coroutine_threadsafe(stop(), self._loop).result(10)
        self._loop.call_soon_threadsafe(self._loop.stop)
        self._thread.join(10)


def _remember_server_name(ssl_object, server_name, context):
    ssl_object.orvane_server_name = server_name


def _main():
    import argparse
    import os
    import sys

    sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    from standins.test_ca import TestCA

    parser = argparse.ArgumentParser()
    parser.add_argument("--frames", required=True)
    parser.add_argument("--stall-after", type=int, default=0, help="frames read before the reading stalls")
    parser.add_argument("--stall-secs", type=float, default=0.0)
    args = parser.parse_args()
    ca = TestCA()
    stand_in = SpeechStandIn(ca.server_context())
    out = open(args.frames, "w", buffering=1)

    async def record_and_stall(connection):
        written = 0
        stalled = False
        while True:
            async with connection._frame_arrived:
                await connection._frame_arrived.wait_for(lambda: len(connection.frames) > written)
            for frame in connection.frames[written:]:
                out.write(json.dumps({"opcode": frame.opcode, "length": frame.length,
                                      "first": frame.payload[:8].hex(), "arrived": frame.arrived}) + "\n")
            written = len(connection.frames)
            if args.stall_after and not stalled and written >= args.stall_after:
                stalled = True
                connection.protocol.transport.pause_reading()
                out.write(json.dumps({"stall_start": time.monotonic()}) + "\n")
                await asyncio.sleep(args.stall_secs)
                out.write(json.dumps({"stall_end": time.monotonic()}) + "\n")
                connection.protocol.transport.resume_reading()

    stand_in.scenario = record_and_stall
    print("ca %s" % ca.ca_file, flush=True)
    print("port %d" % stand_in.port, flush=True)
    threading.Event().wait()


if __name__ == "__main__":
    _main()
