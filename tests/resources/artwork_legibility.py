#!/usr/bin/python3
"""Legibility of the committed editor artwork.

    /usr/bin/python3 tests/resources/artwork_legibility.py [--images DIR] [--verbose]

Reads the PNGs in resources/images (what the plug-in embeds) and asks the generator
(tools/k307art) only where it put each legend, pointer and printed mark:

- keys: every label of every key image, lit and unlit (the lamp keys of the main page
  and the lower bar, the lit transport keys and the unlit ones printed on the deck),
  has a contrast ratio of at least 4.5 : 1 against the lamp behind it (the WCAG 2
  ratio of the label's and the lamp's mean colours);
- knobs: in every frame of every knob strip the pointer stands out from the knob
  around it by at least 3 : 1 (the WCAG ratio for graphical objects), measured piece
  by piece along the pointer's line;
- meter faces: no printed mark or text of either VU face overlaps another, nor the
  needle hood, the raw-input switch, the hold readouts or the peak lamp that the meter
  lays over the face.

Prints the lowest figures and exits with 1 on any failure.  Needs Debian's
python3-pil and python3-numpy, like the generator.
"""

import argparse
import os
import sys

import numpy as np
from PIL import Image

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tools"))

from k307art.manifest import ASSETS  # noqa: E402
from k307art import deck, keys, knobs, knobsets, meters  # noqa: E402

KEY_LABEL_MIN = 4.5
POINTER_MIN = 3.0
FACE_CLEARANCE = 1  # meter units (image px of the 2x page) kept free around every mark


# ----- WCAG 2 relative luminance and contrast ratio ---------------------------

def relative_luminance(rgb):
    c = np.asarray(rgb, np.float64)
    lin = np.where(c <= 0.04045, c / 12.92, ((c + 0.055) / 1.055) ** 2.4)
    return float(0.2126 * lin[0] + 0.7152 * lin[1] + 0.0722 * lin[2])


def contrast_ratio(a, b):
    la, lb = relative_luminance(a), relative_luminance(b)
    return (max(la, lb) + 0.05) / (min(la, lb) + 0.05)


def mean_colour(px, select):
    """Alpha-weighted mean sRGB colour (0..1) of the selected pixels of an RGBA array."""
    w = px[..., 3] * select
    total = float(w.sum())
    if total <= 0.0:
        return None
    return (px[..., :3] * w[..., None]).reshape(-1, 3).sum(axis=0) / total


def load(images, name):
    return np.asarray(Image.open(os.path.join(images, ASSETS[name].filename)).convert("RGBA"), np.float64) / 255.0


def dilate(mask, radius):
    out = mask.copy()
    for dy in range(-radius, radius + 1):
        for dx in range(-radius, radius + 1):
            if dx * dx + dy * dy > radius * radius:
                continue
            sh = np.zeros_like(mask)
            h, w = mask.shape
            sh[max(0, dy):h + min(0, dy), max(0, dx):w + min(0, dx)] = \
                mask[max(0, -dy):h + min(0, -dy), max(0, -dx):w + min(0, -dx)]
            out = np.maximum(out, sh)
    return out


# ----- keys -----------------------------------------------------------------

def label_contrast(px, legend, cap):
    """Contrast of a legend against the lamp behind it: the label is the pixels the
    legend covers (at least 60 %); the lamp is the cap around the legend, within
    4 px of its box and at least 2 px away from its strokes."""
    label = legend >= 0.6
    ys, xs = np.nonzero(legend > 0.02)
    box = np.zeros_like(legend, bool)
    box[max(0, ys.min() - 4):ys.max() + 5, max(0, xs.min() - 4):xs.max() + 5] = True
    lamp = box & (cap >= 0.99) & (dilate((legend > 0.02).astype(np.float64), 2) == 0)
    a, b = mean_colour(px, label), mean_colour(px, lamp)
    if a is None or b is None:
        return 0.0
    return contrast_ratio(a, b)


def key_images(images):
    """(description, pixels, legend, cap) for every key picture with a label."""
    out = []
    for name, asset in ASSETS.items():
        p = asset.painter
        if p.module == "keys" and p.func == "lamp_key":
            w, h, text, _ = p.args
            legend, cap = keys.label_coverage(w, h, text)
            px = load(images, name)
            out.append(("%s (dark)" % asset.filename, px[:h], legend, cap))
            out.append(("%s (lit)" % asset.filename, px[h:2 * h], legend, cap))
        elif p.module == "deck" and p.func == "lamp_image":
            legend, cap = deck.label_coverage(p.args[0])
            out.append((asset.filename, load(images, name), legend, cap))
    deck_px = load(images, "fx_deck")
    for key, (lx, ly, lw, lh) in deck.LAMPS.items():
        legend, cap = deck.label_coverage(key)
        out.append(("fx_deck.png (%s key, dark)" % key, deck_px[ly:ly + lh, lx:lx + lw], legend, cap))
    return out


def check_keys(images, verbose):
    failures, figures = [], []
    for what, px, legend, cap in key_images(images):
        c = label_contrast(px, legend, cap)
        figures.append((c, what))
        if verbose:
            print("  %-40s %5.2f" % (what, c))
        if c < KEY_LABEL_MIN:
            failures.append("%s: label contrast %.2f : 1, below %.1f : 1" % (what, c, KEY_LABEL_MIN))
    lowest = min(figures)
    print("key labels: %d images, lowest contrast %.2f : 1 (%s)" % (len(figures), lowest[0], lowest[1]))
    return failures


# ----- knobs ------------------------------------------------------------------

def pointer_contrast(px, shape, body_r, cx, cy, step=4.0):
    """Lowest contrast along the pointer: the stroke is cut into pieces of `step` px
    along its line; in each piece the pointer's pixels (its core, at least 0.7 px
    inside its edge) are compared with the knob's pixels beside it (1 to 3 px outside
    its edge, on the knob).  A dot is one piece."""
    ax, ay, bx, by, hw = shape
    h, w = px.shape[:2]
    y, x = np.mgrid[0:h, 0:w].astype(np.float64) + 0.5
    dxl, dyl = bx - ax, by - ay
    length = float(np.hypot(dxl, dyl))
    if length > 0.0:
        t = np.clip(((x - ax) * dxl + (y - ay) * dyl) / (length * length), 0.0, 1.0)
    else:
        t = np.zeros_like(x)
    d = np.hypot(x - (ax + t * dxl), y - (ay + t * dyl))
    on_knob = (np.hypot(x - cx, y - cy) <= body_r) & (px[..., 3] >= 0.99)
    core = d <= hw - 0.7
    beside = on_knob & (d >= hw + 1.0) & (d <= hw + 3.0)
    pieces = max(1, int(round(length / step)))
    piece = np.minimum((t * pieces).astype(int), pieces - 1)
    lowest = None
    for i in range(pieces):
        sel = piece == i
        a, b = mean_colour(px, core & sel), mean_colour(px, beside & sel)
        if a is None or b is None:
            continue
        c = contrast_ratio(a, b)
        lowest = c if lowest is None else min(lowest, c)
    return 0.0 if lowest is None else lowest


def check_knobs(images, verbose):
    failures, figures = [], []
    for name, asset in ASSETS.items():
        p = asset.painter
        if p.module != "knobsets":
            continue
        spec = knobsets.spec_of(p.func, *p.args)
        strip = load(images, name)
        fh = asset.h // asset.frames
        worst = None
        for i in range(asset.frames):
            shape = knobs.pointer_shape(spec.style, spec.cx, spec.cy, spec.R, knobs.sweep_angle(i, spec.n))
            c = pointer_contrast(strip[i * fh:(i + 1) * fh], shape, spec.R, spec.cx, spec.cy)
            if worst is None or c < worst[0]:
                worst = (c, i)
            if c < POINTER_MIN:
                failures.append("%s frame %d: pointer contrast %.2f : 1, below %.1f : 1" % (asset.filename, i, c, POINTER_MIN))
        figures.append((worst[0], "%s frame %d" % (asset.filename, worst[1])))
        if verbose:
            print("  %-40s lowest %5.2f at frame %d" % (asset.filename, worst[0], worst[1]))
    lowest = min(figures)
    print("knob pointers: %d strips, lowest contrast %.2f : 1 (%s)" % (len(figures), lowest[0], lowest[1]))
    return failures


# ----- meter faces ------------------------------------------------------------

def check_faces(verbose):
    failures = []
    closest = None
    for kind, title in (("dbfs", "Modern"), ("vu", "Classic")):
        layout = meters.face_layout(kind)
        grown = [(g, n, dilate((m > 0.05).astype(np.float64), FACE_CLEARANCE) > 0) for g, n, m in layout]
        for i in range(len(grown)):
            gi, ni, mi = grown[i]
            for j in range(i + 1, len(grown)):
                gj, nj, mj = grown[j]
                # marks of one figure touch by design; the meter's own parts lie where the editor puts them
                if gi == gj or (gi.startswith("meter ") and gj.startswith("meter ")):
                    continue
                shared = int(np.count_nonzero(mi & mj))
                if shared:
                    failures.append("%s face: %s and %s overlap (%d px within %d px of each other)"
                                    % (title, ni, nj, shared, FACE_CLEARANCE))
        if verbose:
            print("  %s face: %d marks" % (title, len(layout)))
    print("meter faces: %s" % ("no mark overlaps another" if not failures else "%d overlaps" % len(failures)))
    return failures


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--images", default=os.path.join(ROOT, "resources", "images"))
    ap.add_argument("--verbose", action="store_true")
    args = ap.parse_args()
    failures = check_keys(args.images, args.verbose) + check_knobs(args.images, args.verbose) + check_faces(args.verbose)
    for f in failures:
        print("FAIL", f)
    print("%s" % ("ok" if not failures else "%d failures" % len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
