#!/usr/bin/python3
"""Drives the preset browser of the Standalone window as a user does, with real X events (xdotool), and judges
each step by a screenshot of the window or by the preset folder.

standalone_presets.py fixture PRESET-ROOT
    writes the fixture presets: Bright (Polarity on) and Calm (Polarity off) in the root, Keys/Organ.
standalone_presets.py run WINDOW-ID PRESET-ROOT IMAGES-FOLDER SAVED-FOLDER [SCENARIO [TRASH-FOLDER]]
    SCENARIO "browse" (the default): opens the browser by a click on the preset name, loads Bright by a click
    on its row (the Polarity switch lights up) and Calm by the Down key (it goes off), then drags Bright's row
    onto the folder Keys (the file moves there).
    SCENARIO "operate": saves the sound under a typed name with "Save as", renames that preset with
    "Rename", deletes it with "Delete" and finds it in TRASH-FOLDER with its info file.
    Exit status 0 when every step shows what it should. SAVED-FOLDER may be empty (no screenshots kept)."""
import os
import struct
import subprocess
import sys
import time

import numpy
from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xwd_to_png import read_xwd  # noqa: E402

ROW = 21            # list rows and tree items at the design size (281 x 0.075)
LIST_TOP = 4 + 19   # the panel's y in the editor plus the name strip
PANEL_X = 196
PANEL_Y = 4
BOTTOM_ROW_Y = PANEL_Y + 256 + 19 // 2           # centre of the row "New Fldr" ... "Close"
BUTTON_X = [PANEL_X + int(392 / 6.0 * i) + 65 // 2 for i in range(6)]
SAVE_AS, RENAME, DELETE = BUTTON_X[2], BUTTON_X[3], BUTTON_X[4]
INLINE = (PANEL_X + 39, PANEL_Y + 84, 313, 112)  # the inline panels' rectangle
CHECK_MARK = (INLINE[0] + 156 + 31, INLINE[1] + 78 + 14)


def write_preset(path, name, params):
    children = "".join('<PARAM id="%s" value="%s"/>' % item for item in params.items())
    text = ('<?xml version="1.0" encoding="UTF-8"?> <K307>%s<EXTRA id="bv_k307_presetname" value="%s"/></K307>'
            % (children, name)).encode("utf-8")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(b"VC2!" + struct.pack("<I", len(text)) + text + b"\0")


def fixture(root):
    write_preset(os.path.join(root, "Bright.K307Preset"), "Bright", {"bv_k307_pol_btn": "1"})
    write_preset(os.path.join(root, "Calm.K307Preset"), "Calm", {"bv_k307_pol_btn": "0"})
    write_preset(os.path.join(root, "Keys", "Organ.K307Preset"), "Keys/Organ", {"bv_k307_pol_btn": "0"})


class Window:
    def __init__(self, window_id, images, saved):
        self.id = window_id
        self.saved = saved
        header = Image.open(os.path.join(images, "header_strip.png")).convert("RGB").resize((784, 25), Image.BILINEAR)
        self.header = numpy.asarray(header, dtype=numpy.float32)
        self.origin = None

    def find(self):
        """The mapped main window's id, or None: the one found at the start may have been replaced since."""
        result = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^K307 Quiltane Tape$"],
                                capture_output=True, text=True)
        found = result.stdout.split()
        return found[0] if found else None

    def shot(self, name=None):
        # xwd refuses a window that is not viewable (yet) or gone: on a busy machine it is looked up again
        # and given up to thirty seconds.
        for attempt in range(300):
            result = subprocess.run(["xwd", "-id", self.id, "-silent"], capture_output=True)
            if result.returncode == 0:
                break
            time.sleep(0.1)
            if attempt % 10 == 9:
                self.id = self.find() or self.id
        result.check_returncode()
        dump = result.stdout
        path = "/tmp/k307-presets-%d.xwd" % os.getpid()
        with open(path, "wb") as f:
            f.write(dump)
        image = read_xwd(path)
        os.remove(path)
        if name and self.saved:
            os.makedirs(self.saved, exist_ok=True)
            image.save(os.path.join(self.saved, "standalone-presets-%s.png" % name))
        return numpy.asarray(image, dtype=numpy.float32)

    def locate(self):
        """The editor's top left in the window: where the header strip's free columns match."""
        columns = numpy.r_[140:268, 516:548]
        expected = self.header[:, columns]
        for _ in range(120):  # up to thirty seconds for the first frames on a busy machine
            screen = self.shot()
            best = None
            for y in range(0, min(200, screen.shape[0] - 630)):
                for x in range(0, min(40, screen.shape[1] - 784)):
                    diff = numpy.abs(screen[y:y + 25, x + columns] - expected).mean()
                    if best is None or diff < best[0]:
                        best = (diff, x, y)
            if best is not None and best[0] < 12:
                self.origin = best[1:]
                return True
            time.sleep(0.25)
        return False

    def at(self, x, y):
        return self.origin[0] + x, self.origin[1] + y

    def xdotool(self, *args):
        subprocess.run(["xdotool"] + [str(a) for a in args], check=True)

    def type(self, text):
        self.xdotool("type", "--window", self.id, "--delay", 30, text)

    def key(self, name):
        self.xdotool("key", "--window", self.id, name)

    def click(self, x, y):
        wx, wy = self.at(x, y)
        self.xdotool("mousemove", "--window", self.id, wx, wy)
        time.sleep(0.1)
        self.xdotool("click", 1)

    def drag(self, start, end, steps=12):
        wx, wy = self.at(*start)
        self.xdotool("mousemove", "--window", self.id, wx, wy)
        time.sleep(0.1)
        self.xdotool("mousedown", 1)
        for i in range(1, steps + 1):
            x = start[0] + (end[0] - start[0]) * i / steps
            y = start[1] + (end[1] - start[1]) * i / steps
            wx, wy = self.at(int(x), int(y))
            self.xdotool("mousemove", "--window", self.id, wx, wy)
            time.sleep(0.05)
        time.sleep(0.2)
        self.xdotool("mouseup", 1)

    def region(self, screen, x, y, w, h):
        ox, oy = self.origin
        return screen[oy + y:oy + y + h, ox + x:ox + x + w]


def wait_for(check, seconds=5.0):
    end = time.time() + seconds
    while time.time() < end:
        if check():
            return True
        time.sleep(0.2)
    return check()


def yellow_pixels(area):
    r, g, b = area[..., 0], area[..., 1], area[..., 2]
    return int(((r > 180) & (g > 150) & (b < 90)).sum())


def run(window_id, root, images, saved):
    w = Window(window_id, images, saved)
    if not w.locate():
        print("the editor was not found in the window")
        return 1
    print("editor at", w.origin)

    polarity = (35, 4, 29, 19)
    tree_favourites_row = (PANEL_X + 10, LIST_TOP, 140, ROW)
    before = w.shot("closed")
    lit_before = yellow_pixels(w.region(before, *polarity))

    # 1. A click on the name opens the browser: the tree's yellow "Favorites" row appears.
    w.click(PANEL_X + 196, 13)
    if not wait_for(lambda: yellow_pixels(w.region(w.shot(), *tree_favourites_row)) > 30):
        w.shot("browser-missing")
        print("the browser did not open")
        return 1
    opened = w.shot("open")
    print("browser open")

    # 2. A click on the row of Bright (rows: Default, Bright, Calm) loads it: Polarity lights up.
    w.click(PANEL_X + 260, LIST_TOP + ROW + ROW // 2)
    if not wait_for(lambda: yellow_pixels(w.region(w.shot(), *polarity)) > lit_before + 40):
        w.shot("not-loaded")
        print("loading Bright did not switch Polarity on (lit pixels %d before)" % lit_before)
        return 1
    loaded = w.shot("loaded")
    name_before = w.region(opened, PANEL_X + 91, 4, 210, 19)
    name_after = w.region(loaded, PANEL_X + 91, 4, 210, 19)
    if numpy.abs(name_before - name_after).mean() < 1:
        print("the name strip did not change")
        return 1
    print("Bright loaded")

    # 3. The list has the keys: Down loads the next row, Calm, and Polarity goes off again.
    w.xdotool("key", "--window", w.id, "Down")
    if not wait_for(lambda: yellow_pixels(w.region(w.shot(), *polarity)) <= lit_before + 10):
        w.shot("key-not-loaded")
        print("the Down key did not load Calm")
        return 1
    print("Calm loaded by the Down key")

    # 4. A drag of Bright's row onto the folder Keys (tree rows: Favorites, Presets, Keys) moves the file.
    source = os.path.join(root, "Bright.K307Preset")
    target = os.path.join(root, "Keys", "Bright.K307Preset")
    w.drag((PANEL_X + 260, LIST_TOP + ROW + ROW // 2), (PANEL_X + 60, LIST_TOP + 2 * ROW + ROW // 2))
    if not wait_for(lambda: os.path.isfile(target) and not os.path.exists(source)):
        w.shot("not-moved")
        print("the drag did not move Bright into Keys")
        return 1
    time.sleep(0.5)  # the drag picture fades out
    w.shot("moved")
    print("Bright moved into Keys")
    return 0


def panel_shown(w, screen=None):
    """Whether an inline panel covers the middle of the browser: its light grey outline is drawn there."""
    screen = w.shot() if screen is None else screen
    x, y, width, height = INLINE
    top = w.region(screen, x + 20, y, width - 40, 1)
    return bool((top.min(axis=-1) > 180).mean() > 0.9)


def browser_open(w):
    return yellow_pixels(w.region(w.shot(), PANEL_X + 10, LIST_TOP, 140, ROW)) > 30


def operate(window_id, root, images, saved, trash):
    w = Window(window_id, images, saved)
    if not w.locate():
        print("the editor was not found in the window")
        return 1
    print("editor at", w.origin)

    def fail(name, text):
        w.shot(name)
        print(text)
        print("files:", sorted(os.path.relpath(os.path.join(d, f), root) for d, _, fs in os.walk(root) for f in fs))
        return 1

    # 1. Open the browser, "Save as", type a name over the proposed one, Return: a new preset file.
    w.click(PANEL_X + 196, 13)
    if not wait_for(lambda: browser_open(w)):
        return fail("ops-browser-missing", "the browser did not open")
    w.click(SAVE_AS, BOTTOM_ROW_Y)
    if not wait_for(lambda: panel_shown(w)):
        return fail("ops-no-name-panel", "\"Save as\" showed no name panel")
    w.shot("ops-save-as")
    w.type("Lead")
    w.shot("ops-typed")
    w.key("Return")
    lead = os.path.join(root, "Lead.K307Preset")
    if not wait_for(lambda: os.path.isfile(lead)):
        return fail("ops-not-saved", "no Lead.K307Preset after typing the name and Return")
    with open(lead, "rb") as f:
        blob = f.read()
    if not blob.startswith(b"VC2!") or b'value="Lead"' not in blob:
        return fail("ops-bad-file", "Lead.K307Preset is no state blob naming itself")
    if not wait_for(lambda: not browser_open(w)):
        return fail("ops-still-open", "the browser stayed open after saving")
    w.shot("ops-saved")
    print("saved as Lead")

    # 2. Open again (Lead is selected), "Rename", type the new name, Return.
    w.click(PANEL_X + 196, 13)
    if not wait_for(lambda: browser_open(w)):
        return fail("ops-browser-missing-2", "the browser did not open again")
    w.click(RENAME, BOTTOM_ROW_Y)
    if not wait_for(lambda: panel_shown(w)):
        return fail("ops-no-rename-panel", "\"Rename\" showed no name panel")
    w.shot("ops-rename")
    w.type("Lead Two")
    w.key("Return")
    renamed = os.path.join(root, "Lead Two.K307Preset")
    if not wait_for(lambda: os.path.isfile(renamed) and not os.path.exists(lead)):
        return fail("ops-not-renamed", "Lead was not renamed to Lead Two")
    with open(renamed, "rb") as f:
        if f.read() != blob:
            return fail("ops-rename-changed", "the renamed file's bytes changed")
    if not wait_for(lambda: not panel_shown(w)):
        return fail("ops-rename-panel-stays", "the rename panel stayed")
    w.shot("ops-renamed")
    print("renamed to Lead Two")

    # 3. "Delete" (the renamed row stays selected), the question's check mark: the file goes to the trash.
    w.click(DELETE, BOTTOM_ROW_Y)
    if not wait_for(lambda: panel_shown(w)):
        return fail("ops-no-question", "\"Delete\" asked nothing")
    w.shot("ops-delete-question")
    w.click(*CHECK_MARK)
    in_trash = os.path.join(trash, "files", "Lead Two.K307Preset")
    info = os.path.join(trash, "info", "Lead Two.K307Preset.trashinfo")
    if not wait_for(lambda: os.path.isfile(in_trash) and not os.path.exists(renamed)):
        return fail("ops-not-deleted", "Lead Two is not in the trash")
    with open(in_trash, "rb") as f:
        if f.read() != blob:
            return fail("ops-trash-changed", "the file in the trash has other bytes")
    expected_path = "Path=" + renamed.replace(" ", "%20")
    with open(info, encoding="utf-8") as f:
        text = f.read()
    if not text.startswith("[Trash Info]\n") or expected_path + "\n" not in text or "DeletionDate=" not in text:
        return fail("ops-bad-info", "the trash info file does not name the origin: " + text)
    w.shot("ops-deleted")
    print("deleted into the trash with its info file")
    return 0


def main():
    if sys.argv[1] == "fixture":
        fixture(sys.argv[2])
        return 0
    saved = sys.argv[5] if len(sys.argv) > 5 and sys.argv[5] else None
    scenario = sys.argv[6] if len(sys.argv) > 6 else "browse"
    if scenario == "operate":
        return operate(sys.argv[2], sys.argv[3], sys.argv[4], saved, sys.argv[7])
    return run(sys.argv[2], sys.argv[3], sys.argv[4], saved)


if __name__ == "__main__":
    sys.exit(main())
