#!/usr/bin/python3
"""Drives the editor's menu in the Standalone window as a user does, with real X events (xdotool), and judges
each step by a screenshot, by the preset folder or by what the desktop's opener was given.

standalone_menu.py WINDOW-ID PRESET-ROOT OPENER-LOG IMAGES-FOLDER [SAVED-FOLDER]
    opens the menu by a click on the menu button; "About" shows the about card over the blurred window and a
    click beside the card closes it; "VU Theme" > "Classic " changes the meter faces and stores the theme in
    the Default preset; "Manuals" > "JA" > "Print" without an installed guide shows the "WARNING" window,
    which the escape key closes; "Open Preset Folder" hands the preset folder to the opener (a stand-in that
    writes its arguments into OPENER-LOG). Exit status 0 when every step shows what it should."""
import os
import subprocess
import sys
import time

import numpy
from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from standalone_presets import Window, wait_for  # noqa: E402
from xwd_to_png import read_xwd  # noqa: E402

MENU_BUTTON = (767, 13)      # the menu button at the right end of the header row (design size 784 x 630)
MENU_ITEMS = 8               # About, Manuals, Open Preset Folder, Set Default Size, three options, VU Theme
ABOUT_CARD = (196, 187, 392, 255)
METERS = (205, 390, 390, 85)  # both VU meter faces on the front panel


MENU_BACKGROUND = numpy.array([50, 62, 68], dtype=numpy.float32)


def new_menu_box(before, after, right=None):
    """The bounding box (x, y, w, h) in window pixels of the menu background that appeared between two shots
    (left of column right when given), or None. The window's frame has the same colour, but it is there
    before and after."""
    def background(image):
        return numpy.abs(image - MENU_BACKGROUND).max(axis=2) <= 3

    appeared = background(after) & ~background(before)
    if right is not None:
        appeared[:, right:] = False
    if appeared.sum() < 2000:
        return None
    # The menu is one solid box; stray pixels of that colour elsewhere (a part of the window repainted between
    # the shots) are left out: the box is the run of densely covered columns and rows around the densest. A row
    # through a long item text is only partly background (the menu is as wide as its longest text needs), so
    # rows count from a lower share than columns.
    def dense_run(counts, share):
        dense = counts >= share * counts.max()
        centre = int(numpy.argmax(counts))
        start = end = centre
        while start > 0 and dense[start - 1]:
            start -= 1
        while end + 1 < len(dense) and dense[end + 1]:
            end += 1
        return start, end

    x0, x1 = dense_run(appeared.sum(axis=0), 0.5)
    y0, y1 = dense_run(appeared[:, x0:x1 + 1].sum(axis=1), 0.2)
    return x0, y0, x1 - x0 + 1, y1 - y0 + 1


def mean_difference(a, b):
    return float(numpy.abs(a - b).mean())


class Menu:
    """Menus of the window found on screenshots: each opens as a box of equally high items."""

    def __init__(self, window):
        self.w = window

    def move(self, x, y):
        self.w.xdotool("mousemove", "--window", self.w.id, x, y)
        time.sleep(0.15)

    def row_centre(self, box, count, index):
        x, y, width, height = box
        return x + width // 2, y + int(height * (index + 0.5) / count)

    def settled_shot(self):
        """A shot once the window has stopped changing (a window closed over it may still be repainting)."""
        shot = self.w.shot()
        for _ in range(20):
            time.sleep(0.15)
            following = self.w.shot()
            if mean_difference(shot, following) < 0.2:
                return following
            shot = following
        return shot

    def open(self):
        """Clicks the menu button; the main menu's box in window pixels, or None."""
        before = self.settled_shot()
        self.w.click(*MENU_BUTTON)
        found = {}

        def appeared():
            found["box"] = new_menu_box(before, self.w.shot())
            return found["box"] is not None and found["box"][3] > 100

        return found["box"] if wait_for(appeared, 5.0) else None

    def open_sub_menu(self, box, count, index):
        """Hovers an item with a sub-menu; the sub-menu's box, or None."""
        before = self.settled_shot()
        self.move(*self.row_centre(box, count, index))
        found = {}

        def appeared():
            # There is no room on the menu's right at the window's right edge: the sub-menu opens on its left.
            found["box"] = new_menu_box(before, self.w.shot(), right=box[0] - 2)
            return found["box"] is not None

        if not wait_for(appeared, 5.0):
            return None
        sub = found["box"]
        # Into the sub-menu along the hovered row, so that the pointer never crosses another item.
        _, row_y = self.row_centre(box, count, index)
        self.move(sub[0] + sub[2] - 10, row_y)
        return sub

    def choose(self, box, count, index):
        x, y = self.row_centre(box, count, index)
        self.move(x, y)
        self.w.xdotool("click", 1)


def warning_windows():
    result = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^WARNING$"],
                            capture_output=True, text=True)
    return result.stdout.split()


def save_root(saved, name):
    """Saves the whole screen (the WARNING window is a window of its own)."""
    if not saved:
        return
    os.makedirs(saved, exist_ok=True)
    path = "/tmp/k307-menu-%d.xwd" % os.getpid()
    with open(path, "wb") as f:
        subprocess.run(["xwd", "-root", "-silent"], stdout=f, check=True)
    read_xwd(path).save(os.path.join(saved, "standalone-menu-%s.png" % name))
    os.remove(path)


def run(window_id, root, opener_log, images, saved):
    w = Window(window_id, images, None)

    def shot(name=None):
        image = Window.shot(w)
        if name and saved:
            os.makedirs(saved, exist_ok=True)
            Image.fromarray(image.astype(numpy.uint8)).save(os.path.join(saved, "standalone-menu-%s.png" % name))
        return image

    # The shots of this test are saved under names of their own.
    w.shot = shot
    if not w.locate():
        print("the editor was not found in the window")
        return 1
    print("editor at", w.origin)
    menu = Menu(w)
    ox, oy = w.origin

    def editor_box(box):
        return box[0] - ox, box[1] - oy, box[2], box[3]

    # 1. The menu opens at the pointer, inside the window, with its eight items.
    closed = w.shot("closed")
    box = menu.open()
    if box is None:
        w.shot("menu-missing")
        print("the menu did not open")
        return 1
    w.shot("open")
    print("menu at", editor_box(box))

    # 2. "About": the card over the blurred window; a click beside it closes it.
    menu.choose(box, MENU_ITEMS, 0)
    card = lambda image: w.region(image, *ABOUT_CARD)  # noqa: E731
    left = lambda image: w.region(image, 20, 100, 150, 300)  # noqa: E731
    if not wait_for(lambda: card(w.shot()).mean() < card(closed).mean() - 30):
        w.shot("about-missing")
        print("the about card did not appear")
        return 1
    time.sleep(0.3)
    about = w.shot("about")
    # Blurred: the deck beside the card keeps its colours but loses its edges.
    edges = lambda area: float(numpy.abs(numpy.diff(area, axis=1)).mean())  # noqa: E731
    if not edges(left(about)) < 0.7 * edges(left(closed)):
        print("the window beside the card is not blurred (%.2f, sharp %.2f)" % (edges(left(about)), edges(left(closed))))
        return 1
    print("about card shown over the blurred window")
    w.click(60, 300)
    if not wait_for(lambda: mean_difference(card(w.shot()), card(closed)) < 3):
        w.shot("about-not-closed")
        print("a click beside the card did not close it")
        return 1
    print("about card closed")

    # 3. "VU Theme" > "Classic ": the meter faces change, the Default preset stores theme 2.
    meters_before = w.region(w.shot(), *METERS)
    box = menu.open()
    if box is None:
        print("the menu did not open again")
        return 1
    themes = menu.open_sub_menu(box, MENU_ITEMS, 7)
    if themes is None:
        w.shot("themes-missing")
        print("the VU Theme sub-menu did not open")
        return 1
    w.shot("themes")
    print("themes at", editor_box(themes))
    menu.choose(themes, 2, 1)
    if not wait_for(lambda: mean_difference(w.region(w.shot(), *METERS), meters_before) > 8):
        w.shot("theme-unchanged")
        print("choosing Classic did not change the meters")
        return 1
    w.shot("classic")
    default_preset = os.path.join(root, "Default.K307Preset")
    if not wait_for(lambda: b'bv_metertheme_btn" value="2"' in open(default_preset, "rb").read()):
        print("the Default preset does not store the Classic theme")
        return 1
    print("Classic theme shown and stored")

    # 4. "Manuals" > "JA" > "Print" with no guide installed: the "WARNING" window; escape closes it.
    box = menu.open()
    if box is None:
        print("the menu did not open again")
        return 1
    manuals = menu.open_sub_menu(box, MENU_ITEMS, 1)
    if manuals is None:
        w.shot("manuals-missing")
        print("the Manuals sub-menu did not open")
        return 1
    languages = menu.open_sub_menu(manuals, 4, 3)
    if languages is None:
        w.shot("ja-missing")
        print("the JA sub-menu did not open")
        return 1
    w.shot("manuals")
    menu.choose(languages, 2, 1)
    if not wait_for(lambda: len(warning_windows()) == 1):
        print("no WARNING window for the missing guide")
        return 1
    time.sleep(0.3)
    save_root(saved, "warning")
    w.xdotool("key", "Escape")
    if not wait_for(lambda: len(warning_windows()) == 0):
        print("the escape key did not close the WARNING window")
        return 1
    print("missing guide: WARNING shown and closed")

    # 5. "Open Preset Folder": the opener gets the folder as its one argument.
    box = menu.open()
    if box is None:
        w.shot("menu-missing-after-warning")
        print("the menu did not open after the WARNING window")
        return 1
    w.shot("open-again")
    print("menu at", editor_box(box))
    menu.choose(box, MENU_ITEMS, 2)
    expected = [root]
    read = lambda: open(opener_log).read().splitlines() if os.path.exists(opener_log) else []  # noqa: E731
    if not wait_for(lambda: read() == expected):
        print("the opener was given %r, not %r" % (read(), expected))
        return 1
    print("preset folder handed to the opener")
    return 0


def main():
    return run(sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5] if len(sys.argv) > 5 else None)


if __name__ == "__main__":
    sys.exit(main())
