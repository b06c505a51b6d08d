"""The Brevandt maker mark: a B whose two bowls are tape reels, in brass on a
dark enamel square."""

import numpy as np
from .canvas import (Canvas, F32, rgb, mix, smoothstep, blur, shift, sd_circle, sd_rrect, sd_segment, text_mask,
                     normals_from_height, lambert, blinn, studio_env, value_noise, FONT_BOLD)
from . import materials as M


def _reel(x, y, cx, cy, r_out, r_in):
    rr = np.sqrt((x - cx) ** 2 + (y - cy) ** 2)
    ring = np.maximum(rr - r_out, r_in - rr)
    # three spokes and a hub inside the bowl
    ang = np.arctan2(y - cy, x - cx)
    spokes = None
    for k in range(3):
        a = np.radians(-90 + 120 * k)
        along = (x - cx) * np.cos(a) + (y - cy) * np.sin(a)
        across = np.abs(-(x - cx) * np.sin(a) + (y - cy) * np.cos(a))
        d = np.maximum(across - r_in * 0.16, np.maximum(-along, along - r_in))
        spokes = d if spokes is None else np.minimum(spokes, d)
    hub = rr - r_in * 0.34
    hole = rr - r_in * 0.14
    inner = np.maximum(np.minimum(spokes, hub), -hole)
    return ring, inner


def logo():
    S = 512
    cv = Canvas(S, S, 2)
    x, y = cv.x, cv.y
    outer = sd_rrect(x, y, 20, 20, S - 20, S - 20, 64)
    cv.shadow(cv.cov(outer), (0, 6), 10, 0.6)
    # brass frame
    bl, _ = M.bevel_light(cv, outer, 14.0, 1.2)
    brass = M.anodised(cv, rgb(0xb08d4c), 7, brush=0.06, sheen=0.3, grad=0.15)
    cv.over(np.clip(brass * bl[..., None], 0, 1), cv.cov(outer))
    # enamel field
    field = sd_rrect(x, y, 44, 44, S - 44, S - 44, 44)
    depth = np.clip(-field / 8.0, 0, 1)
    noise = value_noise((cv.H, cv.W), 30, 30, 9, octaves=3)
    enamel = rgb(0x15202c) * (0.85 + 0.25 * smoothstep(S, 0, y))[..., None] * (1 + 0.03 * noise[..., None])
    cv.over(np.clip(enamel, 0, 1), cv.cov(field))
    M.inset_well(cv, field, 6.0, 0.6)
    # the mark: stem plus two reel bowls, with a tape leaving the lower reel
    stem = sd_rrect(x, y, 138, 90, 206, 382, 5)
    up_ring, up_in = _reel(x, y, 250, 170, 80, 46)
    low_ring, low_in = _reel(x, y, 262, 292, 90, 54)
    # bowls: the right halves of two reels, their spokes running into the stem
    up = np.minimum(np.maximum(up_ring, 250 - x), np.maximum(up_in, 200 - x))
    low = np.minimum(np.maximum(low_ring, 262 - x), np.maximum(low_in, 200 - x))
    bars = np.minimum(np.minimum(sd_rrect(x, y, 138, 90, 252, 124, 2), sd_rrect(x, y, 138, 348, 264, 382, 2)),
                      sd_rrect(x, y, 138, 216, 256, 240, 2))
    tape = sd_segment(x, y, 262, 376, 420, 376, 6)
    mark = np.minimum(np.minimum(np.minimum(stem, bars), np.minimum(up, low)), tape)
    mm = cv.cov(mark)
    sh = blur(shift(mm, 3 * cv.ss, 5 * cv.ss), 4 * cv.ss)
    cv.over(rgb(0x000000), np.clip(sh * 0.55 * cv.cov(field), 0, 1))
    hl = blur(mm, 2.5 * cv.ss)   # rounded edges from the mask itself, free of seams
    n = normals_from_height(np.sqrt(hl) * 6.0, 1.0 / cv.ss)
    gold = rgb(0xd8b46a) * (0.45 + 0.55 * lambert(n)[..., None]) + (studio_env(n) * 0.25 + blinn(n, 40) * 0.5)[..., None]
    cv.over(np.clip(gold, 0, 1), mm)
    cv.over(rgb(0xd8b46a), text_mask(cv, "BREVANDT", S / 2, 436, 44, FONT_BOLD, "mm", tracking=9.0))
    return cv.image()
