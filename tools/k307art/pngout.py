"""PNG output: stacking film strips and writing compact, reproducible files."""

import io
import numpy as np
from PIL import Image


def stack_frames(frames):
    """Stack equally sized frames vertically (frame 0 on top)."""
    w, h = frames[0].size
    mode = frames[0].mode
    strip = Image.new(mode, (w, h * len(frames)))
    for i, f in enumerate(frames):
        if f.size != (w, h) or f.mode != mode:
            raise ValueError("frame %d has size %s/%s, expected %s/%s" % (i, f.size, f.mode, (w, h), mode))
        strip.paste(f, (0, i * h))
    return strip


def encode_png(img, palette=False, colors=256):
    """Encode to PNG bytes.  With `palette`, the image is reduced to an indexed
    palette (with alpha where needed), which keeps photographic film strips small.
    palette="octree" uses a coarser, undithered palette for the very large strips."""
    if palette == "octree":
        img = img.convert("RGBA").quantize(colors=colors, method=Image.Quantize.FASTOCTREE)
    elif palette:
        if img.mode == "RGB":
            q = img.quantize(colors=colors, method=Image.Quantize.LIBIMAGEQUANT, dither=Image.Dither.FLOYDSTEINBERG)
        else:
            q = img.convert("RGBA").quantize(colors=colors, method=Image.Quantize.LIBIMAGEQUANT,
                                             dither=Image.Dither.FLOYDSTEINBERG)
        img = q
    elif img.mode == "RGBA":
        a = np.asarray(img)[..., 3]
        if a.min() == 255:
            img = img.convert("RGB")
    buf = io.BytesIO()
    img.save(buf, format="PNG", optimize=True, compress_level=9)
    return buf.getvalue()
