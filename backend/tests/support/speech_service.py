"""The shared TLS stand-in of the speech service, run as a program for the browser
test: it makes its own test CA, prints "ca <file>" and "port <port>", then plays one meeting
per connection (a few turns while audio arrives, the last one after Terminate) and prints
"path <request path>" for each connection. Runs until SIGTERM, then removes its CA."""

import os
import signal
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tests"))
from standins.speech_standin import SpeechStandIn  # noqa: E402
from standins.test_ca import TestCA  # noqa: E402

TEXT = 1


def turn(speaker, text, end_of_turn):
    return {"type": "Turn", "speaker_label": speaker, "transcript": text, "end_of_turn": end_of_turn}


async def meeting(connection):
    print("path %s" % connection.path, flush=True)
    connection.close_reply_delay = 0.5  # room for the last turn after Terminate
    await connection.wait_frames(3)
    await connection.send_json(turn("A", "bom", False))
    await connection.send_json(turn("A", "bom dia", True))
    await connection.wait_frames(8)
    await connection.send_json(turn("B", "tudo", False))
    await connection.wait_opcode(TEXT, timeout=600)
    await connection.send_json(turn("B", "tudo bem", True))


def end(signum, frame):
    raise SystemExit(0)


def main():
    signal.signal(signal.SIGTERM, end)
    ca = TestCA()
    stand_in = SpeechStandIn(ca.server_context())
    try:
        stand_in.scenario = meeting
        print("ca %s" % ca.ca_file, flush=True)
        print("port %d" % stand_in.port, flush=True)
        while True:
            signal.pause()
    finally:
        stand_in.close()
        ca.cleanup()


if __name__ == "__main__":
    main()
