#!/usr/bin/python3
"""Compares the screenshots of two runs of standalone-figures.py, step by step, with the tolerance of the
editor's snapshot goldens: a pixel differs when one of its channels differs by more than 8 levels.

    compare-screenshots.py BEFORE-FOLDER AFTER-FOLDER [TOLERANCE]

Prints, for every screenshot of both folders, the sizes, the largest channel difference and the number of
differing pixels; exit status 1 when any screenshot differs (or is missing in one of them)."""
import os
import sys

import numpy
from PIL import Image


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    before, after = sys.argv[1], sys.argv[2]
    tolerance = int(sys.argv[3]) if len(sys.argv) == 4 else 8
    names = sorted(n for n in set(os.listdir(before)) | set(os.listdir(after)) if n.endswith(".png"))
    failed = False
    for name in names:
        if not (os.path.exists(os.path.join(before, name)) and os.path.exists(os.path.join(after, name))):
            print("%-24s only in one run" % name)
            failed = True
            continue
        a = numpy.asarray(Image.open(os.path.join(before, name)).convert("RGB"), dtype=numpy.int16)
        b = numpy.asarray(Image.open(os.path.join(after, name)).convert("RGB"), dtype=numpy.int16)
        if a.shape != b.shape:
            print("%-24s sizes differ: %s and %s" % (name, a.shape[1::-1], b.shape[1::-1]))
            failed = True
            continue
        difference = numpy.abs(a - b).max(axis=2)
        differing = int((difference > tolerance).sum())
        print("%-24s %4d x %-4d largest channel difference %3d, %d pixels beyond %d"
              % (name, a.shape[1], a.shape[0], int(difference.max()), differing, tolerance))
        failed = failed or differing > 0
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
