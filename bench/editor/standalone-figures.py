#!/usr/bin/python3
"""Figures of the real Standalone window as a user goes through it: the first complete frame after the window
is created, resident memory (/proc/PID/status) with the editor at its default size after 4 s, after each page
(FX panel collapsed and expanded, lower bar, preset browser, about card), at the largest size (with the time to
the next complete frame) and back at the default width; a screenshot of every step for a comparison of looks.

Run it on a virtual display of a known size, from a Release build:

    xvfb-run -a -s "-screen 0 1920x1080x24" bench/editor/standalone-figures.py \\
        "build/K307_artefacts/Release/Standalone/K307 Quiltane Tape" build/bench/k307_window_watch OUT-FOLDER

With --playing after the folder, the application runs on ALSA's null device with its input unmuted, so that it
plays and the reels turn; it then gives resident memory and the message thread's load while they turn.

Writes OUT-FOLDER/figures.txt (also printed) and OUT-FOLDER/<step>.png. The application runs in a temporary
home folder. Not a test: it asserts nothing (compare-screenshots.py compares two runs' screenshots)."""
import os
import shutil
import subprocess
import sys
import tempfile
import time

import numpy

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "..", "tests", "scripts"))
from xwd_to_png import read_xwd  # noqa: E402
from standalone_menu import new_menu_box  # noqa: E402

# Design units of the editor at 784 x 630 (FX panel expanded, lower bar collapsed).
FX_TOGGLE = (397, 366)           # the chevron over the front panel
FX_TOGGLE_COLLAPSED = (397, 36)  # the same toggle with the FX panel collapsed (784 x 300)
LOWER_BAR_TOGGLE = (397, 620)    # the chevron at the bottom
PRESET_NAME = (392, 13)
MENU_BUTTON = (767, 13)
MENU_ITEMS = 8
BESIDE_THE_CARD = (40, 300)


def resident_mb(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024.0
    return 0.0


def main_thread_seconds(pid):
    """CPU time of the application's main thread, its message thread (user and system)."""
    with open("/proc/%d/task/%d/stat" % (pid, pid)) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def message_thread_load(pid, seconds=10.0):
    start, begun = main_thread_seconds(pid), time.monotonic()
    time.sleep(seconds)
    return 100.0 * (main_thread_seconds(pid) - start) / (time.monotonic() - begun)


class Run:
    def __init__(self, binary, watch, out, playing=False):
        self.watch, self.out = watch, out
        self.home = tempfile.mkdtemp(prefix="k307-figures-")
        self.lines = []
        os.makedirs(out, exist_ok=True)
        env = dict(os.environ, HOME=self.home, XDG_CONFIG_HOME=self.home + "/.config",
                   XDG_DATA_HOME=self.home + "/.local/share", XDG_CACHE_HOME=self.home + "/.cache")
        if playing:
            # ALSA's null device takes and gives silence; with the input unmuted the application plays.
            with open(os.path.join(self.home, ".asoundrc"), "w") as f:
                f.write("pcm.!default {\n    type null\n}\n")
            os.makedirs(os.path.join(self.home, ".config"))
            with open(os.path.join(self.home, ".config", "K307 Quiltane Tape.settings"), "w") as f:
                f.write('<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n'
                        '  <VALUE name="shouldMuteInput" val="0"/>\n</PROPERTIES>\n')
            self.app = subprocess.Popen([binary], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            self.window = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name",
                                          "^K307 Quiltane Tape$"], stdout=subprocess.PIPE, text=True).stdout.split()[0]
            return
        watcher = subprocess.Popen([watch, "first-frame", "K307 Quiltane Tape"], stdout=subprocess.PIPE, text=True)
        assert watcher.stdout.readline().strip() == "ready"
        self.app = subprocess.Popen([binary], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        first = watcher.stdout.read().strip()
        watcher.wait()
        self.window = first.split()[1]
        self.report("window created, first frame", first)
        self.origin = self.find_editor()

    def report(self, step, text=""):
        line = "%-40s %s" % (step, text)
        print(line, flush=True)
        self.lines.append(line)

    def rss(self, step, extra=""):
        self.report(step, "%7.1f MB %s" % (resident_mb(self.app.pid), extra))

    def shot(self, name=None):
        path = os.path.join(self.home, "shot.xwd")
        for _ in range(50):
            if subprocess.run(["xwd", "-id", self.window, "-silent", "-out", path]).returncode == 0:
                break
            time.sleep(0.1)
        image = read_xwd(path)
        if name:
            image.save(os.path.join(self.out, name + ".png"))
        return numpy.asarray(image, dtype=numpy.float32)

    def settle(self):
        return subprocess.run([self.watch, "settle", self.window], stdout=subprocess.PIPE, text=True).stdout.strip()

    def find_editor(self):
        """The editor's top left corner in the window: below the title bar and the notice, centred."""
        image = self.shot()
        height, width = image.shape[:2]
        self.chrome = (width - 784, height - 630)
        return (width - 784) // 2, height - 630

    def click(self, point, origin=None):
        x0, y0 = origin or self.origin
        subprocess.run(["xdotool", "mousemove", "--window", self.window, str(x0 + point[0]), str(y0 + point[1]),
                        "click", "1"])

    def key(self, name):
        subprocess.run(["xdotool", "key", "--window", self.window, name])

    def close(self):
        self.app.terminate()
        self.app.wait()
        shutil.rmtree(self.home, ignore_errors=True)
        with open(os.path.join(self.out, "figures.txt"), "w") as f:
            f.write("\n".join(self.lines) + "\n")


def playing(binary, watch, out):
    run = Run(binary, watch, out, playing=True)
    try:
        time.sleep(4)
        run.rss("reels turning, 4 s")
        run.shot("9-playing")
        run.report("message thread, reels turning", "%5.2f %% of a core over 10 s" % message_thread_load(run.app.pid))
        run.rss("reels turning, 14 s")
    finally:
        run.close()


def main():
    if len(sys.argv) == 5 and sys.argv[4] == "--playing":
        return playing(*sys.argv[1:4])
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    run = Run(*sys.argv[1:])
    try:
        time.sleep(4)
        run.rss("default size, idle 4 s")
        run.shot("1-default")
        run.report("message thread, idle", "%5.2f %% of a core over 10 s" % message_thread_load(run.app.pid))

        run.click(FX_TOGGLE)
        time.sleep(0.5)
        run.settle()
        run.rss("FX panel collapsed")
        run.shot("2-fx-collapsed")
        run.click(FX_TOGGLE_COLLAPSED)
        time.sleep(0.5)
        run.settle()
        run.rss("FX panel expanded again")

        run.click(LOWER_BAR_TOGGLE)
        time.sleep(0.5)
        run.settle()
        run.rss("lower bar expanded")
        run.shot("3-lower-bar")

        run.click(PRESET_NAME)
        time.sleep(0.5)
        run.settle()
        run.rss("preset browser open")
        run.shot("4-browser")
        run.key("Escape")
        run.click(PRESET_NAME)
        time.sleep(0.3)
        run.settle()

        before = run.shot()
        run.click(MENU_BUTTON)
        time.sleep(0.6)
        box = new_menu_box(before, run.shot())
        if box is None:
            run.report("about card", "the menu did not open")
        else:
            x, y, w, h = box
            subprocess.run(["xdotool", "mousemove", "--window", run.window, str(x + w // 2),
                            str(y + h // (2 * MENU_ITEMS)), "click", "1"])
            time.sleep(0.5)
            run.settle()
            run.rss("about card open")
            run.shot("5-about")
            run.click(BESIDE_THE_CARD)
            time.sleep(0.3)
            run.settle()
            run.rss("about card closed")
        run.shot("6-all-pages")

        resized = subprocess.run([run.watch, "resize", run.window, "1920", "1080"], stdout=subprocess.PIPE,
                                 text=True).stdout.strip()
        run.rss("largest size", resized)
        run.shot("7-largest")

        resized = subprocess.run([run.watch, "resize", run.window, str(784 + run.chrome[0]), str(787 + run.chrome[1])],
                                 stdout=subprocess.PIPE, text=True).stdout.strip()
        run.rss("back at the default width", resized)
        run.shot("8-back-at-default")
        time.sleep(4)
        run.rss("back at the default width, 4 s later")
    finally:
        run.close()


if __name__ == "__main__":
    main()
