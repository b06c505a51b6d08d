#!/usr/bin/python3
"""Checks a screenshot of the Standalone window for the editor at its design size (784 x 630): the header strip,
the tape-deck page with its reels and lamps, and the front panel with its meters and keys, wherever the window
puts the editor.

editor_on_screen.py screenshot.xwd images-folder [saved.png] [--bypassed]

Prints "editor at X Y" (the editor's top left corner in the screenshot) and the differences it measured; exit
status 0 when everything shows as a fresh instance shows it, or, with --bypassed, as it shows under Bypass
(deck lamps dark, the meter bridge unlit)."""
import sys

import numpy
from PIL import Image

sys.path.insert(0, __file__.rsplit("/", 1)[0])
from xwd_to_png import read_xwd  # noqa: E402

WIDTH, HEIGHT = 784, 630
DECK_Y, MAIN_Y = 25, 356  # the pages' tops at the design size, FX panel expanded


def load(images, name):
    return Image.open("%s/%s" % (images, name)).convert("RGBA")


def pixels(image):
    return numpy.asarray(image.convert("RGB"), dtype=numpy.float32)


def scaled(image, size):
    return pixels(image.resize(size, Image.BILINEAR))


def difference(a, b):
    return float(numpy.abs(a - b).mean())


def area(x, y, w, h):
    return (slice(y, y + h), slice(x, x + w))


def locate(screen, header):
    """The editor's top left corner: where the header strip's columns that nothing covers match best (left of
    the preset panel and between the A/B pair and the menu button)."""
    best = None
    height, width = screen.shape[:2]
    for y in range(0, height - HEIGHT + 1):
        row = screen[y:y + 25]
        for x in range(0, width - WIDTH + 1):
            diff = (numpy.abs(row[:, x + 130:x + 190] - header[:, 130:190]).mean()
                    + numpy.abs(row[:, x + 640:x + 745] - header[:, 640:745]).mean()) / 2
            if best is None or diff < best[0]:
                best = (diff, x, y)
    return best


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    bypassed = "--bypassed" in sys.argv
    shot = read_xwd(args[0])
    images = args[1]
    if len(args) > 2:
        shot.save(args[2])
    screen = pixels(shot)

    header_diff, x, y = locate(screen, scaled(load(images, "header_strip.png"), (WIDTH, 25)))
    editor = screen[y:y + HEIGHT, x:x + WIDTH]
    deck_shown = editor[DECK_Y:DECK_Y + 330]
    main_shown = editor[MAIN_Y:MAIN_Y + 255]

    # The deck page: the photograph, the supply reel at rest (its first frame, the 900 set) in its well, and the
    # POWER lamp lit over its key unless bypassed. Picture pixels are twice the page's.
    deck = load(images, "fx_deck.png")
    with_reel = deck.copy()
    with_reel.alpha_composite(load(images, "fx_reel_left_900.png").crop((0, 0, 604, 342)), (97, 110))
    with_lamp = deck.copy()
    with_lamp.alpha_composite(load(images, "fx_lamp_power.png"), (211, 521))
    # Only left of x 190 and right of x 600: the preset panel (196, 4, 392, 281) lies over the pages between.
    deck_bare = scaled(deck, (WIDTH, 330))
    top_left, top_right = area(0, 0, 190, 50), area(600, 0, WIDTH - 600, 50)
    reel = area(48, 55, 142, 171)
    lamp = area(106, 261, 67, 37)
    photo_diff = (difference(deck_shown[top_left], deck_bare[top_left])
                  + difference(deck_shown[top_right], deck_bare[top_right])) / 2
    reel_diff = difference(deck_shown[reel], scaled(with_reel, (WIDTH, 330))[reel])
    lamp_lit_diff = difference(deck_shown[lamp], scaled(with_lamp, (WIDTH, 330))[lamp])
    lamp_dark_diff = difference(deck_shown[lamp], deck_bare[lamp])

    # The front panel: its background, the meter bridge lit (or unlit under Bypass), and the TAPE/THRU keys
    # drawn over the background (one of them lit).
    panel = load(images, "main_background.png")
    unlit = panel.copy()
    unlit.alpha_composite(load(images, "main_overlay_dbfs_unlit.png"))
    panel_bare = scaled(panel, (WIDTH, 255))
    left = area(0, 0, 190, 255)
    meters = area(196, 25, 404, 101)
    keys = area(367, 136, 59, 95)
    panel_diff = difference(main_shown[left], panel_bare[left])
    meters_lit_diff = difference(main_shown[meters], panel_bare[meters])
    meters_unlit_diff = difference(main_shown[meters], scaled(unlit, (WIDTH, 255))[meters])
    keys_diff = difference(main_shown[keys], panel_bare[keys])

    print("editor at %d %d" % (x, y))
    print("differences (of 255): header %.1f; deck photograph %.1f, supply reel %.1f, POWER lit %.1f / dark %.1f; "
          "front panel %.1f, meters lit %.1f / unlit %.1f, Tape SW keys from the bare panel %.1f"
          % (header_diff, photo_diff, reel_diff, lamp_lit_diff, lamp_dark_diff, panel_diff, meters_lit_diff,
             meters_unlit_diff, keys_diff))

    shown = header_diff < 12 and photo_diff < 12 and reel_diff < 12 and panel_diff < 12 and keys_diff > 20
    if bypassed:
        return 0 if shown and lamp_dark_diff < 12 < lamp_lit_diff and meters_unlit_diff < 12 < meters_lit_diff else 1
    return 0 if shown and lamp_lit_diff < 12 < lamp_dark_diff and meters_lit_diff < 12 < meters_unlit_diff else 1


if __name__ == "__main__":
    sys.exit(main())
