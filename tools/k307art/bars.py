"""Horizontal value bars: frame k lights the track from k/134 of its length to
the right end (frame 0 fully lit, frame 134 dark)."""

import numpy as np
from .canvas import Canvas, F32, rgb, mix, smoothstep, blur, sd_rrect, text_mask, FONT_BOLD
from .pngout import stack_frames

BAR_COLOURS = {
    "purple": rgb(0xa25cf0),
    "green": rgb(0x3ed070),
    "blue": rgb(0x3c90f4),
}
W, H = 134, 34
TRACK = (36.0, 13.0, 108.0, 21.0)


def _static(left, right, ss):
    cv = Canvas(W, H, ss)
    x, y = cv.x, cv.y
    body = sd_rrect(x, y, 1.0, 3.0, W - 1.0, H - 3.0, 6.0)
    cv.shadow(cv.cov(body), (0.4, 1.0), 1.2, 0.6)
    cv.over(rgb(0x151618), cv.cov(body) * 0.92)
    cv.over(rgb(0xffffff), cv.cov(np.abs(body + 0.5) - 0.45) * 0.08)
    cv.over(rgb(0xbfc0c2), text_mask(cv, left, 5.0, H / 2.0 + 0.5, 11.0, FONT_BOLD, "lm"))
    cv.over(rgb(0xbfc0c2), text_mask(cv, right, W - 5.0, H / 2.0 + 0.5, 11.0, FONT_BOLD, "rm"))
    tx0, ty0, tx1, ty1 = TRACK
    tr = sd_rrect(x, y, tx0, ty0, tx1, ty1, 3.0)
    cv.over(rgb(0x050505), cv.cov(tr))
    return cv, tr


def value_bar(left, right, colour, n=135, ss=4):
    base, tr = _static(left, right, ss)
    col = BAR_COLOURS[colour]
    tx0, ty0, tx1, ty1 = TRACK
    frames = []
    x, y = base.x, base.y
    inner = base.cov(tr + 0.6)
    for k in range(n):
        cv = Canvas(W, H, ss)
        cv.px[...] = base.px
        start = tx0 + (tx1 - tx0) * k / float(n - 1)
        fill = np.clip((x - start) * ss + 0.5, 0, 1) * inner
        shade = 0.75 + 0.25 * smoothstep(ty1, ty0, y)
        cv.over(col * shade[..., None] + (smoothstep(ty0 + 2.5, ty0, y) * 0.35)[..., None], fill)
        glow = blur(fill, 1.5 * ss)
        cv.add_light(col, np.clip(glow * 0.35 * (1 - inner), 0, 1))
        frames.append(cv.image())
    return stack_frames(frames)
