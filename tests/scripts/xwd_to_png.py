#!/usr/bin/python3
"""Converts an X window dump (xwd, TrueColor ZPixmap of 24 or 32 bits per pixel) into a PNG: xwd_to_png.py in.xwd out.png"""
import struct
import sys

from PIL import Image


def read_xwd(path):
    with open(path, "rb") as f:
        data = f.read()
    header = struct.unpack(">25I", data[:100])
    header_size, version, pixmap_format, depth, width, height = header[:6]
    bits_per_pixel = header[11]
    bytes_per_line = header[12]
    byte_order = header[7]
    ncolors = header[19]
    if version != 7 or pixmap_format != 2 or bits_per_pixel not in (24, 32):
        raise SystemExit("unsupported xwd: version %d format %d bpp %d" % (version, pixmap_format, bits_per_pixel))
    offset = header_size + ncolors * 12
    raw = data[offset:offset + bytes_per_line * height]
    if bits_per_pixel == 32:
        mode = "BGRX" if byte_order == 0 else "XRGB"
    else:
        mode = "BGR" if byte_order == 0 else "RGB"
    return Image.frombuffer("RGB", (width, height), raw, "raw", mode, bytes_per_line, 1)


if __name__ == "__main__":
    read_xwd(sys.argv[1]).save(sys.argv[2])
