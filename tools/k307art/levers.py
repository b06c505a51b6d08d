"""Bat-handle toggle switch seen from the front: frame 0 lever down, frame 1 up."""

import numpy as np
from .canvas import (Canvas, F32, rgb, mix, smoothstep, blur, shift, sd_circle, sd_segment, normals_from_height,
                     lambert, blinn, studio_env)
from .pngout import stack_frames

FRAME_H = 36


def _hex_sd(x, y, cx, cy, r):
    dx, dy = np.abs(x - cx), np.abs(y - cy)
    return np.maximum(dx * 0.8660254 + dy * 0.5, dy) - r


def _lever(w, up, ss=8):
    cv = Canvas(w, FRAME_H, ss)
    x, y = cv.x, cv.y
    cx, cy = w / 2.0, FRAME_H / 2.0
    # hex nut and bushing
    nut = _hex_sd(x, y, cx, cy, 7.2)
    cv.shadow(cv.cov(nut), offset=(0.5, 1.2), sigma=1.2, opacity=0.65)
    hn = np.clip(-nut / 1.6, 0, 1) * 1.5
    n = normals_from_height(hn, 1.0 / ss)
    nut_col = rgb(0x9ea2a8) * (0.3 + 0.5 * lambert(n)[..., None]) + (studio_env(n) * 0.45 + blinn(n, 30) * 0.5)[..., None]
    cv.over(np.clip(nut_col, 0, 1), cv.cov(nut))
    bush = sd_circle(x, y, cx, cy, 4.6)
    rr = np.sqrt((x - cx) ** 2 + (y - cy) ** 2) / 4.6
    nb = normals_from_height(np.sqrt(np.clip(1 - rr ** 2, 0, 1)) * 2.5, 1.0 / ss)
    cv.over(np.clip(rgb(0xc4c8cc) * (0.3 + 0.5 * lambert(nb)[..., None]) + (studio_env(nb) * 0.5)[..., None], 0, 1),
            cv.cov(bush))
    # the lever: tapered chrome bat towards the viewer, ball tip
    sgn = -1.0 if up else 1.0
    tip_y = cy + sgn * 13.0
    tip_r = 3.6
    # lever shadow on the panel
    sh = np.minimum(sd_segment(x, y, cx + 1.5, cy + 1.5, cx + 2.5, tip_y + 3.0 * (1 if not up else 0.4), 2.6),
                    sd_circle(x, y, cx + 2.5, tip_y + 3.0, tip_r))
    cv.over(rgb(0x000000), np.clip(blur(cv.cov(sh), 1.4 * ss) * 0.45, 0, 1))
    t = np.clip((y - cy) / (tip_y - cy), 0, 1)
    half_w = 2.0 + 1.0 * t
    body = np.maximum(np.abs(x - cx) - half_w, np.maximum(-(y - cy) * sgn - 0.5, (y - tip_y) * sgn))
    ball = sd_circle(x, y, cx, tip_y, tip_r)
    lever = np.minimum(body, ball)
    # cylindrical shading across the bat, spherical on the ball
    u = np.clip((x - cx) / (half_w + 0.3), -1, 1)
    nb_x = u
    nb_y = np.zeros_like(u) + 0.35 * sgn * -1.0
    nb_z = np.sqrt(np.clip(1 - u ** 2, 0.02, 1))
    nrm = np.stack(np.broadcast_arrays(nb_x, nb_y, nb_z), -1).astype(F32)
    nrm /= np.linalg.norm(nrm, axis=-1, keepdims=True)
    bx = (x - cx) / tip_r
    by = (y - tip_y) / tip_r
    bz = np.sqrt(np.clip(1 - bx ** 2 - by ** 2, 0.02, 1))
    nball = np.stack(np.broadcast_arrays(bx, by, bz), -1).astype(F32)
    nball /= np.linalg.norm(nball, axis=-1, keepdims=True)
    inball = (cv.cov(ball) > 0.5)[..., None]
    nn = np.where(inball, nball, nrm)
    col = rgb(0xc8ccd2) * (0.25 + 0.35 * lambert(nn)[..., None]) + (studio_env(nn) * 0.7 + blinn(nn, 60) * 0.9)[..., None]
    cv.over(np.clip(col, 0, 1), cv.cov(lever))
    return cv.image()


def toggle_lever(w):
    return stack_frames([_lever(w, False), _lever(w, True)])
