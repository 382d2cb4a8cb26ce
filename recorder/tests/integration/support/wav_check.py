"""A recorded WAV file read back: its header checked against the file's size, its samples,
and the amplitude of a tone in them."""

import math
import struct
import wave


def complete_header_problems(content):
    """What is wrong with a 16 kHz mono 16-bit header whose sizes match the file."""
    fields = struct.unpack_from("<4sI4s4sIHHIIHH4sI", content)
    expected = (b"RIFF", len(content) - 8, b"WAVE", b"fmt ", 16, 1, 1, 16000, 32000, 2, 16, b"data",
                len(content) - 44)
    names = ("riff", "riff size", "wave", "fmt", "fmt size", "format", "channels", "rate", "byte rate",
             "block align", "bits", "data", "data size")
    return [(name, got, want) for name, got, want in zip(names, fields, expected) if got != want]


def read_wav(path):
    """(channels, sample width, rate, samples as floats in -1..1)."""
    with wave.open(path, "rb") as reader:
        frames = reader.readframes(reader.getnframes())
        shape = (reader.getnchannels(), reader.getsampwidth(), reader.getframerate())
    samples = struct.unpack(f"<{len(frames) // 2}h", frames)
    return (*shape, [s / 32768 for s in samples])


def tone_amplitude(samples, rate, frequency, window=320):
    """The median over consecutive windows of a tone's amplitude (Hann-windowed DFT at that
    frequency): robust to the few windows that hold a device switch or a start."""
    hann = [0.5 - 0.5 * math.cos(2 * math.pi * i / (window - 1)) for i in range(window)]
    gain = sum(hann)
    step = 2 * math.pi * frequency / rate
    cosines = [h * math.cos(step * i) for i, h in enumerate(hann)]
    sines = [h * math.sin(step * i) for i, h in enumerate(hann)]
    amplitudes = []
    for start in range(0, len(samples) - window + 1, window):
        segment = samples[start:start + window]
        re = sum(x * c for x, c in zip(segment, cosines))
        im = sum(x * s for x, s in zip(segment, sines))
        amplitudes.append(2 * math.hypot(re, im) / gain)
    amplitudes.sort()
    return amplitudes[len(amplitudes) // 2] if amplitudes else 0.0
