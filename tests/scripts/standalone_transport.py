#!/usr/bin/python3
"""Judges the Standalone window's deck by screenshots, and its size hints by xprop.

standalone_transport.py WINDOW-ID IMAGES-FOLDER playing|stopped [SAVED-FOLDER]
    playing: the supply reel turns between two screenshots, and PLAY and RECORD are lit, STOP dark;
    stopped: the reel stands, STOP is lit, PLAY and RECORD dark.
    Either way WM_NORMAL_HINTS holds the editor's smallest size (its design size, 784 x 630, on the virtual
    display) plus the window's bars as its minimum size, the bars as its base size and the editor's aspect
    ratio 784 : 630 (56/45).
    Exit status 0 when all shows so."""
import os
import re
import subprocess
import sys
import time

import numpy

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from editor_on_screen import DECK_Y, HEIGHT, WIDTH, area, difference, load, locate, pixels, scaled  # noqa: E402
from xwd_to_png import read_xwd  # noqa: E402

# Where the deck page draws the transport lamps (page-picture pixels, twice the page's).
LAMPS = {"PLAY": (1227, 559, 109, 37), "RECORD": (1029, 559, 109, 37), "STOP": (1135, 559, 94, 37)}
SUPPLY_REEL = area(49, 55, 301, 170)


def shot(window, saved, name):
    path = "/tmp/k307-transport-%d.xwd" % os.getpid()
    for _ in range(100):
        if subprocess.run(["xwd", "-id", window, "-silent", "-out", path]).returncode == 0:
            break
        time.sleep(0.1)
    image = read_xwd(path)
    os.remove(path)
    if saved:
        os.makedirs(saved, exist_ok=True)
        image.save(os.path.join(saved, "standalone-transport-%s.png" % name))
    return pixels(image)


def size_hints(window):
    text = subprocess.run(["xprop", "-id", window, "WM_NORMAL_HINTS"], capture_output=True, text=True).stdout
    found = {}
    for key, pattern in (("minimum", r"minimum size: (\d+) by (\d+)"), ("base", r"base size: (\d+) by (\d+)"),
                         ("aspect", r"minimum aspect ratio: (\d+)/(\d+)"),
                         ("max aspect", r"maximum aspect ratio: (\d+)/(\d+)")):
        m = re.search(pattern, text)
        found[key] = (int(m.group(1)), int(m.group(2))) if m else None
    return text, found


def main():
    window, images, state = sys.argv[1:4]
    saved = sys.argv[4] if len(sys.argv) > 4 else ""
    header = scaled(load(images, "header_strip.png"), (WIDTH, 25))

    # The editor shows (the first frames may take a while on a busy machine).
    for _ in range(60):
        first = shot(window, "", state)
        header_diff, x, y = locate(first, header)
        if header_diff < 12:
            break
        time.sleep(0.5)
    else:
        print("the editor does not show")
        return 1
    print("editor at %d %d in a window of %d x %d" % (x, y, first.shape[1], first.shape[0]))

    def deck(screen):
        return screen[y + DECK_Y:y + DECK_Y + 330, x:x + WIDTH]

    # The reels turn from the first playing block on, the lamps follow within a quarter of a second. The reel's
    # largest move between shots half a second apart counts: a slow build (a sanitizer's) may draw a frame late.
    time.sleep(1.0)
    before = deck(shot(window, saved, state + "-1"))
    turned = 0.0
    for n in range(2, 6):
        time.sleep(0.5)
        after = deck(shot(window, saved, state + "-%d" % n))
        turned = max(turned, difference(before[SUPPLY_REEL], after[SUPPLY_REEL]))
        before = after

    bare = load(images, "fx_deck.png")
    bare_shown = scaled(bare, (WIDTH, 330))
    lit = {}
    for name, (lx, ly, lw, lh) in LAMPS.items():
        with_lamp = bare.copy()
        with_lamp.alpha_composite(load(images, "fx_lamp_%s.png" % name.lower()), (lx, ly))
        region = area(lx // 2, ly // 2, lw // 2, lh // 2)
        lit_diff = difference(after[region], scaled(with_lamp, (WIDTH, 330))[region])
        dark_diff = difference(after[region], bare_shown[region])
        lit[name] = lit_diff < dark_diff
        print("%s: lit %.1f / dark %.1f" % (name, lit_diff, dark_diff))
    print("supply reel moved by up to %.1f (of 255) in half a second" % turned)

    ok = True
    playing = state == "playing"
    if playing != (turned > 2.0):
        print("the reels %s" % ("stand" if playing else "turn"))
        ok = False
    expected = {"PLAY": playing, "RECORD": playing, "STOP": not playing}
    for name, on in expected.items():
        if lit[name] != on:
            print("%s is %s" % (name, "dark" if on else "lit"))
            ok = False

    # The window manager's hints: the editor's smallest size plus the window's bars, the bars as the base.
    text, hints = size_hints(window)
    bars = (first.shape[1] - WIDTH, first.shape[0] - HEIGHT)
    wanted = {"minimum": (WIDTH + bars[0], HEIGHT + bars[1]), "base": bars, "aspect": (56, 45), "max aspect": (56, 45)}
    print("WM_NORMAL_HINTS: " + " ".join("%s %s" % (k, v) for k, v in hints.items()))
    for key, value in wanted.items():
        if hints[key] != value:
            print("%s should be %s:\n%s" % (key, value, text))
            ok = False
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
