"""The reference for the streaming benchmark: a minimal TLS WebSocket client on Python's
websockets library that sends the benchmark's audio frames to the speech service's stand-in.
Each frame is PCM_FRAME_BYTES long and carries its index (plus --base) in its first four bytes,
little-endian, as the recorder's frames in the benchmark do. Prints one line "index time" per
frame, the time (monotonic clock) at which the frame was handed to the library.
    ws_reference_client.py --port P --ca FILE --frames N --spacing-ms MS --base B
"""

import argparse
import asyncio
import ssl
import time

import websockets

FRAME_BYTES = 5120


async def send_frames(args):
    context = ssl.create_default_context(cafile=args.ca)
    uri = "wss://localhost:%d/v3/ws?sample_rate=16000&token=reference" % args.port
    handed = []
    async with websockets.connect(uri, ssl=context, compression=None) as connection:
        for i in range(args.frames):
            payload = (args.base + i).to_bytes(4, "little") + bytes(FRAME_BYTES - 4)
            handed.append(time.monotonic())
            await connection.send(payload)
            await asyncio.sleep(args.spacing_ms / 1000)
    for i, at in enumerate(handed):
        print("%d %.9f" % (args.base + i, at))


def main():
    parser = argparse.ArgumentParser()
    for name in ("--port", "--frames", "--base"):
        parser.add_argument(name, type=int, required=True)
    parser.add_argument("--ca", required=True)
    parser.add_argument("--spacing-ms", type=float, required=True)
    asyncio.run(send_frames(parser.parse_args()))


if __name__ == "__main__":
    main()
