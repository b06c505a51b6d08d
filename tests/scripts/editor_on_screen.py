#!/usr/bin/python3
"""Checks a screenshot of the Standalone window for the editor: the header strip and the FX deck artwork at
the editor's design size (784 x 630), wherever the window puts the editor.

editor_on_screen.py screenshot.xwd images-folder [saved.png]; exit status 0 when both are found."""
import sys

import numpy
from PIL import Image

sys.path.insert(0, __file__.rsplit("/", 1)[0])
from xwd_to_png import read_xwd  # noqa: E402


def expected(images, name, size):
    return numpy.asarray(Image.open("%s/%s" % (images, name)).convert("RGB").resize(size, Image.BILINEAR),
                         dtype=numpy.float32)


def main():
    shot = read_xwd(sys.argv[1])
    if len(sys.argv) > 3:
        shot.save(sys.argv[3])
    screen = numpy.asarray(shot, dtype=numpy.float32)
    header = expected(sys.argv[2], "header_strip.png", (784, 25))
    deck = expected(sys.argv[2], "fx_deck.png", (784, 330))

    # Columns of the header strip that no header control covers: between Center SW and the preset strip's
    # left chevron, and between its right chevron and the A/B switch.
    columns = numpy.r_[140:268, 516:548]
    expected_header = header[:, columns]
    best = None
    height, width = screen.shape[:2]
    for y in range(0, height - 630):
        row = screen[y:y + 25]
        for x in range(0, width - 784):
            diff = numpy.abs(row[:, x + columns] - expected_header).mean()
            if best is None or diff < best[0]:
                best = (diff, x, y)
    diff, x, y = best
    # The deck's left part (the page toggles sit in the middle, at the main page's top).
    deck_diff = numpy.abs(screen[y + 25:y + 355, x:x + 380] - deck[:, :380]).mean()
    print("editor at (%d, %d): header difference %.1f, FX deck difference %.1f (of 255)" % (x, y, diff, deck_diff))
    return 0 if diff < 12 and deck_diff < 12 else 1


if __name__ == "__main__":
    sys.exit(main())
