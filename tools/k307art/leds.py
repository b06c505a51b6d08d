"""Panel LEDs in chrome bezels (section switches and the delay speed selector)."""

import numpy as np
from .canvas import (Canvas, F32, rgb, mix, smoothstep, blur, sd_circle, normals_from_height, lambert, blinn,
                     studio_env)
from .pngout import stack_frames

LED_COLOURS = {
    "red": (rgb(0xff2a1a), rgb(0xffb0a0)),
    "green": (rgb(0x22e04a), rgb(0xc8ffd0)),
    "amber": (rgb(0xffa010), rgb(0xffe6a0)),
    "magenta": (rgb(0xf02ad8), rgb(0xffc4f6)),
    "cyan": (rgb(0x18d8f0), rgb(0xc6f8ff)),
}
FRAME_H = 35
LEFT_X = 20.0


def led_centre(width, pos):
    return (width / 2.0 if pos == "centre" else LEFT_X), FRAME_H / 2.0


def _led(width, pos, state, ss=6):
    cv = Canvas(width, FRAME_H, ss)
    cx, cy = led_centre(width, pos)
    # work only around the LED: everything else stays transparent
    cv = cv.region(cx - 17, 0, cx + 17, FRAME_H)
    x, y = cv.x, cv.y
    rr = np.sqrt((x - cx) ** 2 + (y - cy) ** 2)
    bez_r, lens_r = 8.6, 5.6
    bez = rr - bez_r
    cv.shadow(cv.cov(bez), offset=(0.4, 1.0), sigma=1.2, opacity=0.6)
    # chrome bezel: a rounded ring
    ring = np.clip(1.0 - np.abs(rr - (bez_r + lens_r) / 2.0) / ((bez_r - lens_r) / 2.0 + 0.4), 0, 1)
    n = normals_from_height(np.sqrt(ring) * 1.8, 1.0 / ss)
    chrome = rgb(0xaeb2b8) * (0.25 + 0.35 * lambert(n)[..., None]) + (studio_env(n) * 0.6 + blinn(n, 40) * 0.7)[..., None]
    cv.over(np.clip(chrome, 0, 1), cv.cov(bez))
    cv.over(rgb(0x050505), cv.cov(rr - lens_r - 0.5) * 0.9)
    lr = rr / lens_r
    dome = np.sqrt(np.clip(1 - lr ** 2, 0, 1)) * 3.0
    nl = normals_from_height(dome, 1.0 / ss)
    lens = cv.cov(rr - lens_r)
    if state == "unlit":
        col = rgb(0x2a1c18) * (0.5 + 0.6 * lambert(nl)[..., None]) + (blinn(nl, 50) * 0.6 + studio_env(nl) * 0.08)[..., None]
        cv.over(np.clip(col, 0, 1), lens)
    else:
        base, hot = LED_COLOURS[state]
        core = np.exp(-((x - cx + 0.8) ** 2 + (y - cy + 0.8) ** 2) / (lens_r * 0.55) ** 2)
        col = mix(base * 0.85, hot, core[..., None]) + (blinn(nl, 80) * 0.45)[..., None]
        cv.over(np.clip(col, 0, 1), lens)
        halo = np.exp(-np.clip(rr - lens_r, 0, None) / 3.2) * (rr > lens_r)
        cv.add_light(base, np.clip(halo * 0.42 * (1.0 - 0.6 * cv.cov(bez)), 0, 1))
    return cv


def led_single(width, pos, state):
    cv = Canvas(width, FRAME_H, 6)
    _led_into(cv, width, pos, state)
    return cv.image()


def _led_into(cv, width, pos, state):
    sub = _led(width, pos, state)
    cx, _ = led_centre(width, pos)
    r = cv.region(cx - 17, 0, cx + 17, FRAME_H)
    r.px[...] = sub.px


def led_pair(width, pos, colour_blind):
    off, on = ("magenta", "cyan") if colour_blind else ("red", "green")
    return stack_frames([led_single(width, pos, off), led_single(width, pos, on)])
