#!/usr/bin/python3
"""Renders every embedded editor image of K307 Quiltane Tape.

    /usr/bin/python3 tools/generate_art.py                 # all images -> resources/images
    /usr/bin/python3 tools/generate_art.py --only knob_pointer_93 fx_deck
    /usr/bin/python3 tools/generate_art.py --check         # quick reproducibility check (rotating subset)
    /usr/bin/python3 tools/generate_art.py --check --all   # the same for every image (minutes)
    /usr/bin/python3 tools/generate_art.py --sheet-only    # contact sheet + mock-up from committed PNGs

The output is deterministic: the same inputs give the same PNG bytes.  Needs
Debian's python3-pil and python3-numpy (use /usr/bin/python3).
"""

import argparse
import hashlib
import io
import multiprocessing
import os
import subprocess
import sys
import tempfile
import time


def pin_numpy_vector_code():
    """numpy picks its vector code by the processor, and its AVX-512 float32 sin, cos
    and exp round differently from the AVX2 ones: the same painter gave other bytes on
    an AVX-512 machine.  Restart once with numpy's AVX-512 paths switched off, so
    every machine with AVX2 renders the committed bytes."""
    if "NPY_DISABLE_CPU_FEATURES" in os.environ:
        return
    try:
        import numpy.core._multiarray_umath as umath
    except ImportError:
        return
    features = getattr(umath, "__cpu_features__", {})
    avx512 = [f for f in getattr(umath, "__cpu_dispatch__", []) if f.startswith("AVX512") and features.get(f)]
    if avx512:
        env = dict(os.environ, NPY_DISABLE_CPU_FEATURES=" ".join(avx512))
        os.execve(sys.executable, [sys.executable, os.path.abspath(__file__)] + sys.argv[1:], env)


HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, HERE)

from k307art.manifest import ASSETS  # noqa: E402

DEFAULT_OUT = os.path.join(ROOT, "resources", "images")
DEFAULT_SHEET_DIR = os.path.join(ROOT, "out")

# Small but representative: icons, LEDs (with colour-blind variant), a lamp key,
# a knob strip, a screw strip, text-bearing labels and an alpha-heavy lamp.
CHECK_SUBSET = ["btn_menu", "btn_led_left_cb", "btn_key_456", "screw_brass", "gr_label", "hiss_label",
                "vu_lamp_on", "lever_28", "fx_lamp_sync", "sel_vu_icon"]


def painter_module(name):
    return ASSETS[name].painter.__name__.split(".")[0]


def rotating_subset(rotation):
    """CHECK_SUBSET plus, for every generator module, one of its images chosen by the
    rotation number (its images in manifest order, index rotation modulo their count).
    Every run thus renders something of every module, and successive rotations go
    through every image; the rotation defaults to the day number, so a daily run
    has covered every image after as many days as the largest module has images."""
    chosen = list(CHECK_SUBSET)
    modules = {}
    for name in ASSETS:
        modules.setdefault(painter_module(name), []).append(name)
    for module in sorted(modules):
        pick = modules[module][rotation % len(modules[module])]
        if pick not in chosen:
            chosen.append(pick)
    return chosen


def render_one(name):
    from k307art.pngout import encode_png
    asset = ASSETS[name]
    t0 = time.time()
    img = asset.painter()
    if img.size != (asset.w, asset.h):
        raise RuntimeError("%s: painter returned %s, expected %dx%d" % (name, img.size, asset.w, asset.h))
    data = encode_png(img, palette=asset.palette)
    return name, data, time.time() - t0


def write_if_changed(path, data):
    if os.path.exists(path):
        with open(path, "rb") as f:
            if f.read() == data:
                return False
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, path)
    return True


def generate(names, out_dir, jobs, quiet=False):
    os.makedirs(out_dir, exist_ok=True)
    # longest jobs first keeps the pool busy
    order = sorted(names, key=lambda n: -(ASSETS[n].w * ASSETS[n].h))
    results = {}
    if jobs > 1 and len(order) > 1:
        ctx = multiprocessing.get_context("fork")
        with ctx.Pool(min(jobs, len(order))) as pool:
            for name, data, dt in pool.imap_unordered(render_one, order):
                results[name] = data
                changed = write_if_changed(os.path.join(out_dir, ASSETS[name].filename), data)
                if not quiet:
                    print("%-28s %7.1f kB %5.1fs %s" % (name, len(data) / 1024.0, dt, "written" if changed else "same"))
    else:
        for n in order:
            name, data, dt = render_one(n)
            results[name] = data
            changed = write_if_changed(os.path.join(out_dir, ASSETS[name].filename), data)
            if not quiet:
                print("%-28s %7.1f kB %5.1fs %s" % (name, len(data) / 1024.0, dt, "written" if changed else "same"))
    return results


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def check(committed_dir, names, jobs):
    """Render the images twice in separate processes and compare the bytes with each
    other and with the committed images."""
    failures = []
    with tempfile.TemporaryDirectory(prefix="k307art_") as tmp:
        dirs = [os.path.join(tmp, "run%d" % i) for i in (1, 2)]
        procs = [subprocess.Popen([sys.executable, os.path.abspath(__file__), "--out", d, "--jobs", str(jobs),
                                   "--no-sheet", "--quiet", "--only"] + names) for d in dirs]
        for p in procs:
            if p.wait() != 0:
                print("generator run failed")
                return 1
        for name in names:
            fn = ASSETS[name].filename
            a, b = (digest(os.path.join(d, fn)) for d in dirs)
            if a != b:
                failures.append("%s: two runs differ" % fn)
                continue
            committed = os.path.join(committed_dir, fn)
            if not os.path.exists(committed):
                failures.append("%s: not committed" % fn)
            elif digest(committed) != a:
                failures.append("%s: committed file is not what the generator makes (regenerate)" % fn)
    for f in failures:
        print("FAIL", f)
    print("checked %d images: %s" % (len(names), "ok" if not failures else "%d failures" % len(failures)))
    return 1 if failures else 0


def write_readme(path):
    lines = [
        "# Embedded resources",
        "",
        "Compiled into the plug-in by `cmake/Resources.cmake` (`BinaryData.h`, namespace `BinaryData`).",
        "The images are rendered by `tools/generate_art.py` (target `regenerate_images`); do not edit them by hand.",
        "Strips are vertical stacks of equal frames, frame 0 on top (frame 0 = off for switches; lamp keys and",
        "LED pairs: top half dark, bottom half lit).",
        "",
        "| BinaryData name | pixels | frames | frame size | use |",
        "|---|---|---|---|---|",
    ]
    for a in ASSETS.values():
        fw, fh = a.frame_size
        lines.append("| `%s_png` | %d x %d | %d | %d x %d | %s |" % (a.name, a.w, a.h, a.frames, fw, fh, a.note))
    lines += [
        "",
        "Fonts (DejaVu, Bitstream Vera licence in `fonts/LICENSE-DejaVu.txt`):",
        "",
        "| BinaryData name | face |",
        "|---|---|",
        "| `DejaVuSansCondensed_ttf` | DejaVu Sans Condensed (Book): the editor's default sans-serif face; has U+2605/U+2606 and U+2714/U+2718 |",
        "| `DejaVuSansCondensedBold_ttf` | DejaVu Sans Condensed Bold |",
        "| `DejaVuSans_ttf` | DejaVu Sans (Book) |",
        "",
    ]
    with open(path, "w") as f:
        f.write("\n".join(lines))


def main():
    pin_numpy_vector_code()
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--out", default=DEFAULT_OUT, help="output folder for the PNGs")
    ap.add_argument("--only", nargs="+", help="render only these assets")
    ap.add_argument("--jobs", type=int, default=min(8, os.cpu_count() or 1))
    ap.add_argument("--sheet-dir", default=DEFAULT_SHEET_DIR, help="folder for contact sheet and mock-up")
    ap.add_argument("--no-sheet", action="store_true", help="skip contact sheet and mock-up")
    ap.add_argument("--sheet-only", action="store_true", help="only build contact sheet and mock-up")
    ap.add_argument("--check", action="store_true",
                    help="reproducibility check of a rotating subset that covers every generator module")
    ap.add_argument("--all", action="store_true", help="with --check: check every image")
    ap.add_argument("--rotation", type=int,
                    help="with --check: the subset's rotation (default: $K307_ART_ROTATION, else the day number)")
    ap.add_argument("--list", action="store_true", help="list assets")
    ap.add_argument("--readme", action="store_true", help="rewrite resources/README.md from the asset list")
    ap.add_argument("--quiet", action="store_true")
    args = ap.parse_args()

    if args.list:
        for a in ASSETS.values():
            print("%-28s %5d x %-6d %4d frame(s) of %d x %d  %s" % (a.name, a.w, a.h, a.frames, a.w, a.h // a.frames, a.note))
        return 0
    if args.check:
        if args.all:
            names = list(ASSETS)
            print("checking every image")
        else:
            rotation = args.rotation
            if rotation is None:
                rotation = int(os.environ.get("K307_ART_ROTATION", int(time.time() // 86400)))
            names = rotating_subset(rotation)
            print("checking rotation %d (repeat with --rotation %d): %s" % (rotation, rotation, " ".join(names)))
        # Two runs side by side, each with half the jobs.
        return check(args.out, names, max(1, args.jobs // 2))
    if args.readme:
        write_readme(os.path.join(ROOT, "resources", "README.md"))
        return 0
    if not args.sheet_only:
        names = args.only or list(ASSETS)
        unknown = [n for n in names if n not in ASSETS]
        if unknown:
            print("unknown assets:", ", ".join(unknown))
            return 2
        generate(names, args.out, args.jobs, args.quiet)
    if not args.no_sheet:
        from k307art import contact
        os.makedirs(args.sheet_dir, exist_ok=True)
        sheet = os.path.join(args.sheet_dir, "contact_sheet.png")
        mock = os.path.join(args.sheet_dir, "editor_mockup.png")
        contact.contact_sheet(args.out, sheet)
        contact.editor_mockup(args.out, mock)
        if not args.quiet:
            print("contact sheet:", sheet)
            print("editor mock-up:", mock)
    return 0


if __name__ == "__main__":
    sys.exit(main())
