"""Pictures as raw straight RGBA bytes (rows from the top) read and scaled with ImageMagick, and
a measure of how far two pictures of the same size lie apart that ignores the colour of fully
transparent pixels."""

import subprocess


def _convert(source, side, mirrored, stdin=None):
    edits = (["-flop"] if mirrored else []) + (["-resize", f"{side}x{side}!"] if side else [])
    return subprocess.run(["convert", *source, *edits, "-depth", "8", "RGBA:-"], input=stdin,
                          check=True, capture_output=True).stdout


def read_rgba(png, side=None, mirrored=False):
    """The pixels of `png`, mirrored left to right and scaled to side by side when asked."""
    return _convert([str(png)], side, mirrored)


def scale_rgba(rgba, from_side, side):
    """A square picture of raw RGBA bytes scaled from from_side to side pixels a side."""
    return _convert(["-size", f"{from_side}x{from_side}", "-depth", "8", "RGBA:-"], side, False, rgba)


def mean_abs_error(a, b):
    """Mean absolute difference per channel, 0 to 255, of the premultiplied pixels."""
    assert len(a) == len(b) and len(a) % 4 == 0, (len(a), len(b))

    def premultiplied(rgba):
        out = []
        for i in range(0, len(rgba), 4):
            alpha = rgba[i + 3]
            out += [c * alpha / 255 for c in rgba[i:i + 3]] + [alpha]
        return out

    return sum(abs(x - y) for x, y in zip(premultiplied(a), premultiplied(b))) / len(a)
