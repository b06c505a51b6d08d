"""Turning slotted screws: the hiss / delay-filter trims and the brass meter
calibration screw."""

import numpy as np
from .canvas import (Canvas, F32, rgb, mix, smoothstep, blur, sd_circle, normals_from_height, lambert, blinn,
                     studio_env, value_noise)
from .knobs import sweep_angle
from .pngout import stack_frames


def _screw(size, angle, metal, ss=6, ring=None, seed=3):
    cv = Canvas(size, size, ss)
    x, y = cv.x, cv.y
    c = size / 2.0
    R = size * 0.40
    rr = np.sqrt((x - c) ** 2 + (y - c) ** 2)
    head = rr - R
    # recess ring in the panel around the head
    cv.over(rgb(0x000000), np.clip(blur(cv.cov(head - 1.4), 1.0 * ss) * 0.75, 0, 1))
    if ring is not None:
        glow = np.exp(-np.abs(rr - (R + 1.6)) / 1.1)
        cv.add_light(ring, np.clip(glow * 0.55, 0, 1))
    r = rr / R
    dome = np.sqrt(np.clip(1 - r ** 2 * 0.85, 0, 1)) * R * 0.45
    ca, sa = np.cos(angle), np.sin(angle)
    # slot runs along the direction given by angle (clockwise from vertical)
    u = (x - c) * ca + (y - c) * sa      # across the slot
    v = -(x - c) * sa + (y - c) * ca     # along the slot
    slot = np.maximum(np.abs(u) - R * 0.14, np.abs(v) - R * 1.05)
    sm = cv.cov(slot)
    hgt = dome - sm * R * 0.35
    n = normals_from_height(hgt, 1.0 / ss)
    tex = value_noise((cv.H, cv.W), 1.2 * ss, 1.2 * ss, seed)
    col = metal * (0.35 + 0.5 * lambert(n)[..., None]) * (1 + 0.04 * tex[..., None]) + \
        (studio_env(n)[..., None] * 0.35 * metal + blinn(n, 45)[..., None] * 0.55)
    col = col * (1.0 - 0.7 * sm[..., None])
    cv.over(np.clip(col, 0, 1), cv.cov(head))
    return cv.image()


def slot_screw_strip(n=140):
    steel = rgb(0xc2c6cc)
    return stack_frames([_screw(34, sweep_angle(i, n), steel, ring=rgb(0xffa23a)) for i in range(n)])


def slot_screw_still():
    return _screw(34, sweep_angle(0, 140), rgb(0xc2c6cc) * 0.92)


def brass_screw_strip(n=81):
    brass = rgb(0xd1ab5a)
    return stack_frames([_screw(30, sweep_angle(i, n), brass, ss=6) for i in range(n)])
