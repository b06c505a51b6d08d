"""Small switch icons of the header row, the preset strip and the catalogue
sets: embossed grey legends that light up in their colour when on."""

import numpy as np
from .canvas import (Canvas, F32, rgb, mix, smoothstep, blur, shift, sd_circle, sd_rrect, sd_segment, text_mask,
                     polygon_mask, normals_from_height, lambert, blinn, studio_env, FONT_BOLD, FONT_REGULAR)
from .pngout import stack_frames

GREY = rgb(0x8c8f94)
DIM = rgb(0x55585d)
COLOURS = {
    "gold": rgb(0xe6ad40),
    "red": rgb(0xf03a2c),
    "blue": rgb(0x3d8ef0),
    "lightblue": rgb(0xbfe3ff),
    "orange": rgb(0xf28a22),
    "green": rgb(0x46d46e),
    "pink": rgb(0xf46aa8),
    "white": rgb(0xf2f2f2),
}
SS = 6


def _glyph(cv, mask, colour, lit):
    """Emboss a legend: dark cut below, colour fill, and a glow when lit."""
    s = cv.ss
    cv.over(rgb(0x000000), np.clip(shift(mask, 0.3 * s, 0.9 * s), 0, 1) * 0.55)
    if lit:
        cv.add_light(colour, np.clip(blur(mask, 2.0 * s) * 0.55, 0, 1))
    cv.over(colour, mask)
    top = np.clip(mask - shift(mask, 0, 0.7 * s), 0, 1)
    cv.over(rgb(0xffffff), top * (0.35 if lit else 0.18))


def _frames(w, fh, painter, states):
    out = []
    for st in states:
        cv = Canvas(w, fh, SS)
        painter(cv, st)
        out.append(cv.image())
    return stack_frames(out)


def _pair(w, fh, draw, on_colour, off_colour=GREY):
    """draw(cv) returns the legend mask; frame 0 grey, frame 1 coloured and lit."""
    def paint(cv, st):
        m = draw(cv)
        _glyph(cv, m, on_colour if st else off_colour, bool(st))
    return _frames(w, fh, paint, (0, 1))


def _stroke(cv, pts, r, closed=False):
    x, y = cv.x, cv.y
    d = None
    seq = list(pts) + ([pts[0]] if closed else [])
    for (ax, ay), (bx, by) in zip(seq[:-1], seq[1:]):
        s = sd_segment(x, y, ax, ay, bx, by, r)
        d = s if d is None else np.minimum(d, s)
    return cv.cov(d)


def _ring(cv, cx, cy, r, wdt):
    return cv.cov(np.abs(sd_circle(cv.x, cv.y, cx, cy, r)) - wdt / 2.0)


def _arc(cv, cx, cy, r, wdt, a0, a1):
    x, y = cv.x, cv.y
    ang = np.arctan2(x - cx, -(y - cy))
    rr = np.sqrt((x - cx) ** 2 + (y - cy) ** 2)
    band = np.abs(rr - r) - wdt / 2.0
    lim = np.maximum(a0 - ang, ang - a1) * r
    return cv.cov(np.maximum(band, lim))


def _text(cv, s, x, y, size, anchor="mm", path=FONT_BOLD, tracking=0.0):
    return text_mask(cv, s, x, y, size, path, anchor, tracking)


# ---------------------------------------------------------------------------
def close_icon():
    def d(cv):
        return np.maximum(_stroke(cv, [(20, 10), (38, 28)], 2.2), _stroke(cv, [(38, 10), (20, 28)], 2.2))
    return _frames(58, 38, lambda cv, st: _glyph(cv, d(cv), GREY if st == 0 else rgb(0xb4b7bc), False), (0, 1))


def bypass_icon():
    def d(cv):
        arc = _arc(cv, 30, 25, 13, 3.2, np.radians(-75), np.radians(60))
        head = polygon_mask(cv, [(44.5, 18.0), (36.0, 24.5), (45.5, 29.5)])
        dot = cv.cov(sd_circle(cv.x, cv.y, 30, 25, 3.4))
        tail = _stroke(cv, [(12.0, 25.0), (17.5, 25.0)], 1.6)
        return np.clip(arc + head + dot + tail, 0, 1)
    return _pair(60, 38, d, COLOURS["red"])


def polarity_icon():
    def d(cv):
        ring = _ring(cv, 29, 19, 9.5, 3.0)
        slash = _stroke(cv, [(21, 30), (37, 8)], 1.6)
        return np.clip(ring + slash, 0, 1)
    return _pair(58, 38, d, COLOURS["gold"])


def push_red():
    def paint(cv, st):
        x, y = cv.x, cv.y
        bez = sd_rrect(x, y, 6, 6, 58, 58, 8)
        cv.shadow(cv.cov(bez), (0.8, 2.0), 2.0, 0.7)
        bl = np.clip(-bez / 3.0, 0, 1)
        n = normals_from_height(np.sqrt(bl) * 3.0, 1.0 / cv.ss)
        cv.over(np.clip(rgb(0x1a1a1c) * (0.5 + 0.7 * lambert(n)[..., None]) + (blinn(n, 30) * 0.3)[..., None], 0, 1),
                cv.cov(bez))
        cap = sd_rrect(x, y, 12, 12, 52, 52, 5)
        ce = np.clip(-cap / 5.0, 0, 1)
        nc = normals_from_height(np.sqrt(ce) * 3.0, 1.0 / cv.ss)
        if st:
            g = np.exp(-(((x - 32) / 20) ** 2 + ((y - 32) / 20) ** 2))
            col = mix(rgb(0xc81c12), rgb(0xff9a80), g[..., None]) + (blinn(nc, 60) * 0.3)[..., None]
            cv.over(np.clip(col, 0, 1), cv.cov(cap))
            halo = np.exp(-np.clip(cap, 0, None) / 4.0) * (cap > 0)
            cv.add_light(rgb(0xff3020), np.clip(halo * 0.45, 0, 1))
        else:
            col = rgb(0x4a0e0a) * (0.5 + 0.6 * lambert(nc)[..., None]) + (blinn(nc, 50) * 0.45 + studio_env(nc) * 0.05)[..., None]
            cv.over(np.clip(col, 0, 1), cv.cov(cap))
    return _frames(64, 64, paint, (0, 1))


def arrow_updown():
    def paint(cv, st):
        up = st == 0
        cx = 35.0
        if up:
            pts = [(cx, 14), (cx + 18, 36), (cx + 8, 36), (cx + 8, 58), (cx - 8, 58), (cx - 8, 36), (cx - 18, 36)]
        else:
            pts = [(cx, 58), (cx + 18, 36), (cx + 8, 36), (cx + 8, 14), (cx - 8, 14), (cx - 8, 36), (cx - 18, 36)]
        m = polygon_mask(cv, pts)
        _glyph(cv, m, COLOURS["blue"], True)
    return _frames(70, 72, paint, (0, 1))


def ab_select():
    def paint(cv, st):
        x, y = cv.x, cv.y
        box = sd_rrect(x, y, 8, 5, 88, 33, 6)
        cv.over(rgb(0x000000), cv.cov(box) * 0.35)
        frame = cv.cov(np.abs(box) - 0.8)
        _glyph(cv, frame, GREY, False)
        a = _text(cv, "A", 30, 19.5, 20)
        b = _text(cv, "B", 66, 19.5, 20)
        sep = _stroke(cv, [(48, 10), (48, 28)], 0.8)
        _glyph(cv, sep, DIM, False)
        _glyph(cv, a, COLOURS["gold"] if st == 0 else GREY, st == 0)
        _glyph(cv, b, COLOURS["gold"] if st == 1 else GREY, st == 1)
    return _frames(96, 38, paint, (0, 1))


def ab_copy():
    def paint(cv, st):
        to_b = st in (0, 1)
        lit = st in (1, 3)
        if to_b:
            arrow = np.clip(_stroke(cv, [(12, 19), (32, 19)], 1.7) + polygon_mask(cv, [(38, 19), (30, 13), (30, 25)]), 0, 1)
            letter = _text(cv, "B", 48, 19.5, 17)
        else:
            arrow = np.clip(_stroke(cv, [(52, 19), (32, 19)], 1.7) + polygon_mask(cv, [(26, 19), (34, 13), (34, 25)]), 0, 1)
            letter = _text(cv, "A", 16, 19.5, 17)
        m = np.clip(arrow + letter, 0, 1)
        _glyph(cv, m, COLOURS["gold"] if lit else GREY, lit)
    return _frames(64, 38, paint, (0, 1, 2, 3))


def menu_icon():
    def d(cv):
        return np.clip(sum(_stroke(cv, [(13, yy), (33, yy)], 1.8) for yy in (12, 19, 26)), 0, 1)
    return _pair(46, 38, d, COLOURS["gold"])


def disk_icon(lines):
    def d(cv):
        x, y = cv.x, cv.y
        body = sd_rrect(x, y, 23, 6, 47, 32, 2.5)
        notch = np.maximum(np.maximum(x - 47.5, 42 - x), np.maximum(y - 11.5, 5.5 - y))
        body = np.maximum(body, -np.maximum(notch, -((x - 42) + (y - 5.5) * -1.0) + 0.0))
        outline = cv.cov(np.abs(body) - 1.1)
        shutter = cv.cov(sd_rrect(x, y, 28, 6, 40, 14, 1.0))
        label = cv.cov(np.abs(sd_rrect(x, y, 27, 19, 43, 30, 1.5)) - 0.8)
        m = np.clip(outline + shutter + label, 0, 1)
        if lines:
            m = np.clip(m + _stroke(cv, [(29.5, 23), (40.5, 23)], 0.6) + _stroke(cv, [(29.5, 26.5), (40.5, 26.5)], 0.6), 0, 1)
        return m
    return _pair(70, 38, d, COLOURS["gold"])


def chevron_icon(direction):
    def paint(cv, st):
        if direction < 0:
            pts = [(14, 10), (7, 19), (14, 28)]
        else:
            pts = [(8, 10), (15, 19), (8, 28)]
        m = _stroke(cv, pts, 1.9)
        _glyph(cv, m, rgb(0xd8d8d8) if st else GREY, bool(st))
    return _frames(22, 38, paint, (0, 1))


def _shear(mask, k, cy_px):
    """Slant a mask: rows above cy move right by k per row."""
    from .canvas import sample_bilinear
    h, w = mask.shape
    ys = np.arange(h, dtype=F32)[:, None]
    xs = np.arange(w, dtype=F32)[None, :] - k * (cy_px - ys)
    return sample_bilinear(mask, xs, ys + 0 * xs)


def _outline(mask, r):
    inner = mask
    for dx, dy in ((r, 0), (-r, 0), (0, r), (0, -r)):
        inner = np.minimum(inner, shift(mask, dx, dy))
    return np.clip(mask - inner, 0, 1)


def solo_icon():
    def paint(cv, st):
        x, y = cv.x, cv.y
        m = _shear(_text(cv, "S", 25, 12.5, 21), 0.22, 12.5 * cv.ss)
        if st == 0:
            _glyph(cv, _outline(m, 1.1 * cv.ss), rgb(0xb8bbc0), False)
        else:
            box = sd_rrect(x, y, 13, 1.5, 37, 22.5, 3.0)
            cv.over(rgb(0x050505), cv.cov(box))
            cv.over(COLOURS["white"], m)
    return _frames(50, 24, paint, (0, 1))


def legend_icon():
    def paint(cv, st):
        word = "RMS" if st == 0 else "PEAK"
        col = rgb(0xc9cbcf)
        for xx, txt, sw in ((12, word + " IN", rgb(0x1c1c1c)), (150, word + " OUT", rgb(0xd02a20))):
            sample = cv.cov(sd_rrect(cv.x, cv.y, xx, 29, xx + 22, 36, 2.0))
            cv.over(sw, sample)
            cv.over(rgb(0x9a9a9a), cv.cov(np.abs(sd_rrect(cv.x, cv.y, xx, 29, xx + 22, 36, 2.0)) - 0.5) * 0.8)
            _glyph(cv, _text(cv, txt, xx + 30, 33, 17, "lm"), col, False)
    return _frames(270, 65, paint, (0, 1))


def word_icon(off_text, on_text, w, colour):
    def paint(cv, st):
        txt = on_text if st else off_text
        size = 19.0 if len(txt) <= 4 else 17.0
        m = _text(cv, txt, w / 2.0, 19.5, size, tracking=0.6)
        _glyph(cv, m, COLOURS[colour] if st else GREY, bool(st))
    return _frames(w, 38, paint, (0, 1))


def pre_post_icon():
    def paint(cv, st):
        m = _text(cv, "PRE" if st == 0 else "POST", 24.5, 10.0, 13.5, tracking=0.4)
        _glyph(cv, m, COLOURS["green"], True)
    return _frames(49, 19, paint, (0, 1))


def link_icon():
    def paint(cv, st):
        x, y = cv.x, cv.y
        l1 = cv.cov(np.abs(sd_rrect(x, y, 13, 12, 37, 28, 8)) - 1.9)
        l2 = cv.cov(np.abs(sd_rrect(x, y, 29, 12, 53, 28, 8)) - 1.9)
        # interlock: the second link passes over the first on its left side
        cut = cv.cov(sd_rrect(x, y, 27.0, 9.5, 31.5, 17.0, 1.0))
        m = np.clip(np.maximum(l1 * (1 - cut), l2), 0, 1)
        if st:
            _glyph(cv, m, COLOURS["gold"], True)
        else:
            _glyph(cv, m, rgb(0x6c6f74), False)
    return _frames(66, 40, paint, (0, 1))


def expand_icon(kind):
    """kind 'up': frame 0 double chevron up, frame 1 single chevron down;
    kind 'down': frame 0 double chevron down, frame 1 single chevron up."""
    def chev(cv, cy, up):
        d = 5.0 if up else -5.0
        return _stroke(cv, [(9.5, cy + d * 0.5), (16.5, cy - d * 0.5), (23.5, cy + d * 0.5)], 1.7)

    def paint(cv, st):
        first_up = kind == "up"
        if st == 0:
            m = np.clip(chev(cv, 9.5, first_up) + chev(cv, 16.5, first_up), 0, 1)
        else:
            m = chev(cv, 13.0, not first_up)
        _glyph(cv, m, rgb(0xd9d4c8), False)
    return _frames(33, 26, paint, (0, 1))


def raw_in_icon():
    def paint(cv, st):
        ink = rgb(0x141414)
        cv.over(ink, _text(cv, "RAW", 25, 11.0, 13.5, tracking=0.5) * 0.95)
        cv.over(ink if st else rgb(0x8a8680), _text(cv, "+IN", 25, 25.0, 13.5, tracking=0.5) * 0.95)
    return _frames(50, 35, paint, (0, 1))


def _vu_mask(cv, cx=29.0, cy=19.0):
    x, y = cv.x, cv.y
    body = cv.cov(np.abs(sd_rrect(x, y, cx - 15, cy - 11, cx + 15, cy + 11, 3.0)) - 1.0)
    arc = _arc(cv, cx, cy + 9, 13, 1.2, np.radians(-52), np.radians(52))
    needle = _stroke(cv, [(cx, cy + 8.5), (cx + 6.5, cy - 4.0)], 0.9)
    return np.clip(body + arc + needle, 0, 1)


def vu_icon_strip(count):
    states = ["off", "on"] if count == 2 else ["off", "light", "on"]

    def paint(cv, st):
        m = _vu_mask(cv)
        if st == "off":
            _glyph(cv, m, GREY, False)
        elif st == "light":
            _glyph(cv, m, COLOURS["lightblue"], False)
        else:
            _glyph(cv, m, rgb(0x2f7ff0), True)
    return _frames(58, 38, paint, states)


def stereo_icon():
    def d(cv):
        r1 = _ring(cv, 25.5, 19, 6.5, 1.8)
        r2 = _ring(cv, 32.5, 19, 6.5, 1.8)
        la = np.clip(_stroke(cv, [(6, 19), (14, 19)], 1.2) + polygon_mask(cv, [(4, 19), (9, 15.5), (9, 22.5)]), 0, 1)
        ra = np.clip(_stroke(cv, [(44, 19), (52, 19)], 1.2) + polygon_mask(cv, [(54, 19), (49, 15.5), (49, 22.5)]), 0, 1)
        return np.clip(r1 + r2 + la + ra, 0, 1)
    return _pair(58, 38, d, COLOURS["orange"])


def wf_fx_icon():
    def paint(cv, st):
        if st < 2:
            m = _text(cv, "W&F", 36, 19.5, 19, tracking=0.6)
            _glyph(cv, m, COLOURS["green"] if st else GREY, bool(st))
        else:
            m = _text(cv, "FX", 36, 19.5, 20, tracking=0.6)
            _glyph(cv, m, COLOURS["orange"], True)
    return _frames(72, 38, paint, (0, 1, 2))
