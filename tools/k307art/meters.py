"""VU meter faces, needles, glow frames, the peak lamp and the GR label.

Geometry is in meter units: one meter is 404 x 203 units of the 1568 x 510
main-page image.  The needle strips are drawn by the meter into its needle area
(0.17 W, 0.3 H, 0.7 W, 0.58 H), stretched, so the needle geometry is designed in
meter units and mapped into the 269 x 122 frame.  Faces and needles share
`needle_angle`, so a needle points at the printed value it stands for:
frame = round(139 * p) with the Modern and Classic position formulas.
"""

import numpy as np
from .canvas import (Canvas, F32, rgb, mix, smoothstep, blur, blur_fast, shift, sd_circle, sd_rrect, sd_segment,
                     text_mask, polygon_mask, normals_from_height, lambert, blinn, studio_env, FONT_BOLD,
                     FONT_REGULAR, value_noise)
from .pngout import stack_frames

MW, MH = 404.0, 203.0
NEEDLE_AREA = (0.17 * MW, 0.3 * MH, 0.7 * MW, 0.58 * MH)
FRAME_W, FRAME_H = 269, 122
FRAMES = 140
PIVOT = (202.0, 232.0)
SWEEP = np.radians(44.0)
HOOD_R = 74.0
WINDOW = (20.0, 14.0, 384.0, 190.0)
WINDOW_R = 9.0
NEEDLE_TIP = 165.0
ARC_R = 150.0
LAMP_RECT = (0.83 * MW, 0.13 * MH, 0.1 * MW, 0.1 * MW)

INK_FACE = rgb(0x17140f)
RED_FACE = rgb(0xb3261c)


# ----- scale mapping (same formulas as the meter code) -------------------

def modern_p(db):
    x = min(max(db, -60.0), 0.0)
    return ((x + 60.0) / 60.0) ** 3.1


def classic_p(db):
    x = min(max(db, -60.0), -15.0)
    if x <= -38.0:
        return (x + 60.0) * 0.08 / 22.0
    return 0.000114526 * x ** 3 + 0.0110098 * x ** 2 + 0.36455 * x + 4.31829


def frame_angle(frame):
    """Needle angle (radians, clockwise from vertical) of a needle frame (may be fractional)."""
    return -SWEEP + 2.0 * SWEEP * frame / (FRAMES - 1)


def value_angle(kind, value):
    """Angle at which the face prints `value`: dBFS for Modern, VU for Classic
    (0 VU = -18 dBFS, so the Classic top -15 dBFS is +3 VU)."""
    if kind == "dbfs":
        p = modern_p(value)
    else:
        p = classic_p(value - 18.0)
    return frame_angle(139.0 * p)


def polar(r, ang, ox=0.0, oy=0.0):
    return ox + PIVOT[0] + r * np.sin(ang), oy + PIVOT[1] - r * np.cos(ang)


# Where the meter component lays its own parts over the face (meter units): the
# raw-input switch, the two hold readouts and, on the Classic face, the peak lamp.
RAW_SWITCH_RECT = (MW * 90 / 784, MH * 150 / 255, MW * 82 / 784, MH * 50 / 255)
READOUT_RECTS = ((MW * 60 / 784, MH * 185 / 255, MW * 170 / 784, MH * 50 / 255),
                 (MW * 530 / 784, MH * 185 / 255, MW * 170 / 784, MH * 50 / 255))


class Print:
    """One printed mark of a face.  `group` names the marks drawn as one figure (the
    scale arc and its ticks); marks of different groups must keep clear of each other.
    shape: ("arc", r0, r1, a0, a1), ("tick", angle, r0, r1, width),
    ("label", text, angle, r, size) or ("text", text, x, y, size, anchor, tracking)."""

    def __init__(self, group, shape, red=False, alpha=1.0, inked=True):
        self.group, self.shape, self.red, self.alpha, self.inked = group, shape, red, alpha, inked

    @property
    def name(self):
        s = self.shape
        return "%s %s" % (s[0], s[1]) if s[0] in ("label", "text") else "%s of %s" % (s[0], self.group)


def face_prints(kind):
    """The printed marks of a face in drawing order."""
    out = []
    a_lo, a_hi = -SWEEP, SWEEP

    def label(text, ang, r, size, red=False):
        out.append(Print("label " + text, ("label", text, ang, r, size), red))

    if kind == "dbfs":
        a_red = value_angle("dbfs", -6.0)
        out.append(Print("scale", ("arc", ARC_R - 0.7, ARC_R + 0.7, a_lo, a_red)))
        out.append(Print("scale", ("arc", ARC_R - 0.7, ARC_R + 5.5, a_red, a_hi), red=True))
        for db in range(-40, 1):
            if -40 <= db < -20 and db % 5:
                continue
            ang = value_angle("dbfs", db)
            major = db in (-40, -30, -20, -10, -6, -3, 0)
            red = db >= -6
            if major:
                out.append(Print("scale", ("tick", ang, ARC_R - 9, ARC_R + 10, 2.0), red))
            elif db % 5 == 0:
                out.append(Print("scale", ("tick", ang, ARC_R - 6, ARC_R + 6, 1.5), red))
            else:
                out.append(Print("scale", ("tick", ang, ARC_R - 4, ARC_R + 3.5, 1.2), red))
        # the crowded low end: "40" stands a little left of its tick, clear of "30"
        for db in (-40, -30, -20, -10, -6, -3, 0):
            label(str(abs(db)), value_angle("dbfs", db) - (0.015 if db == -40 else 0.0), ARC_R + 23, 16, db >= -6)
        # inner reference marks
        out.append(Print("reference arc", ("arc", ARC_R - 22, ARC_R - 21, a_lo + 0.02, a_hi - 0.02), alpha=0.35,
                         inked=False))
        out.append(Print("dBFS", ("text", "dBFS", PIVOT[0], 124.0, 26, "mm", 0.0)))
        out.append(Print("PROGRAMME LEVEL", ("text", "PROGRAMME LEVEL", PIVOT[0], 146.0, 10.5, "mm", 1.2), alpha=0.75))
    else:
        a_zero = value_angle("vu", 0.0)
        out.append(Print("scale", ("arc", ARC_R - 0.7, ARC_R + 0.7, a_lo, a_zero)))
        out.append(Print("scale", ("arc", ARC_R - 0.7, ARC_R + 6.0, a_zero, a_hi), red=True))
        marks = [-20, -10, -7, -5, -3, -2, -1, 0, 1, 2, 3]
        for u in marks:
            out.append(Print("scale", ("tick", value_angle("vu", u), ARC_R - 9, ARC_R + 11, 2.0), u > 0))
        for u in (-15, -8.5, -6, -4, -0.5, 0.5, 1.5, 2.5):
            out.append(Print("scale", ("tick", value_angle("vu", u), ARC_R - 4, ARC_R + 4, 1.2), u > 0))
        for u in marks:
            txt = ("+%d" % u) if u > 0 else str(u)
            if u == -20:
                txt = "20"
            elif u < 0:
                txt = str(abs(u))
            # "10" stands a little left of its tick, clear of "7"
            label(txt, value_angle("vu", u) - (0.01 if u == -10 else 0.0), ARC_R + 24, 16.5, u > 0)
        # minus and plus signs beyond the ends of the scale, above the raw-input switch and the peak side
        label("\u2212", -SWEEP - 0.05, ARC_R + 28, 18)
        label("+", SWEEP + 0.05, ARC_R + 28, 18, True)
        # percentage scale inside the arc, clear of the long ticks
        for pct, txt in ((0.0, "0"), (0.5, "50"), (1.0, "100")):
            db = 20.0 * np.log10(max(pct, 1e-3))
            ang = value_angle("vu", max(db, -20.0))
            out.append(Print("percent scale", ("tick", ang, ARC_R - 20, ARC_R - 14, 1.3)))
            label(txt, ang, ARC_R - 30, 10.5)
        out.append(Print("percent scale", ("arc", ARC_R - 15, ARC_R - 14.2, a_lo, a_zero), alpha=0.6, inked=False))
        out.append(Print("VU", ("text", "VU", PIVOT[0], 139.0, 32, "mm", 0.0)))
        lxr, lyr, lw, _ = LAMP_RECT
        out.append(Print("PEAK", ("text", "PEAK", lxr - 6, lyr + lw * 0.5, 11, "rm", 0.8), red=True))
    return out


def print_mask(cv, e, ox=0.0, oy=0.0):
    """Coverage of one printed mark on the canvas grid, the meter origin at (ox, oy)."""
    x, y = cv.x, cv.y
    s = e.shape
    if s[0] == "arc":
        _, r0, r1, a0, a1 = s
        dx = x - (ox + PIVOT[0])
        dy = y - (oy + PIVOT[1])
        rr = np.sqrt(dx * dx + dy * dy)
        ang = np.arctan2(dx, -dy)
        return cv.cov(np.maximum(np.maximum(r0 - rr, rr - r1), np.maximum(a0 - ang, ang - a1) * rr))
    if s[0] == "tick":
        _, ang, r0, r1, width = s
        ax, ay = polar(r0, ang, ox, oy)
        bx, by = polar(r1, ang, ox, oy)
        return cv.cov(sd_segment(x, y, ax, ay, bx, by, width * 0.5))
    if s[0] == "label":
        _, text, ang, r, size = s
        tx, ty = polar(r, ang, ox, oy)
        return text_mask(cv, text, tx, ty, size, FONT_BOLD, "mm")
    _, text, tx, ty, size, anchor, tracking = s
    return text_mask(cv, text, ox + tx, oy + ty, size, FONT_BOLD, anchor, tracking=tracking)


def face_layout(kind, ss=2):
    """Coverage (meter units, 203 x 404) of everything printed on or laid over a face,
    as (group, name, mask): the printed marks, the needle hood with its legends, and the
    parts the meter component lays over the face (their groups start with "meter ").
    For the overlap check of the artwork tests."""
    cv = Canvas(int(MW), int(MH), ss)
    x, y = cv.x, cv.y

    def reduce(a):
        return a.reshape(int(MH), ss, int(MW), ss).mean(axis=(1, 3))

    wx0, wy0, wx1, wy1 = WINDOW
    wm = cv.cov(sd_rrect(x, y, wx0, wy0, wx1, wy1, WINDOW_R))
    out = [(e.group, e.name, reduce(print_mask(cv, e) * wm)) for e in face_prints(kind)]
    out.append(("needle hood", "needle hood", reduce(cv.cov(sd_circle(x, y, PIVOT[0], PIVOT[1], HOOD_R)) * wm)))

    def rect(r):
        rx, ry, rw, rh = r
        return reduce(cv.cov(np.maximum(np.maximum(rx - x, x - rx - rw), np.maximum(ry - y, y - ry - rh))))
    out.append(("meter switch", "raw-input switch", rect(RAW_SWITCH_RECT)))
    for i, r in enumerate(READOUT_RECTS):
        out.append(("meter readout %d" % i, ("input", "output")[i] + " readout", rect(r)))
    if kind == "vu":
        out.append(("meter lamp", "peak lamp", rect(LAMP_RECT)))
    return out


# ----- faces --------------------------------------------------------------

def draw_face(cv, ox, oy, kind, lit, seed=3):
    """Paint one meter face (window contents, glass, bezel shadow) with its meter
    origin at (ox, oy) of the canvas."""
    cv = cv.region(ox, oy, ox + MW, oy + MH)
    x, y = cv.x, cv.y
    wx0, wy0, wx1, wy1 = WINDOW
    win = sd_rrect(x, y, ox + wx0, oy + wy0, ox + wx1, oy + wy1, WINDOW_R)
    wm = cv.cov(win)
    lx = (x - ox) / MW
    ly = (y - oy) / MH
    # paper: backlit from two lamps behind the lower corners
    if kind == "vu":
        paper = rgb(0xf2e2b6)
    else:
        paper = rgb(0xece6d6)
    if lit:
        glow = 0.80 + 0.20 * np.exp(-(((lx - 0.5) / 0.45) ** 2 + ((ly - 0.75) / 0.7) ** 2))
        warm = np.clip(0.10 * np.exp(-(((lx - 0.5) / 0.3) ** 2 + ((ly - 1.05) / 0.35) ** 2)), 0, 1)
        col = paper[None, None, :] * glow[..., None] + rgb(0xffb347) * warm[..., None] * 0.6
    else:
        dim = 0.34 + 0.04 * (1 - ly)
        grey = np.array([0.55, 0.53, 0.50], F32)
        col = mix(paper, grey, 0.45)[None, None, :] * dim[..., None]
    noise = value_noise((cv.H, cv.W), 3 * cv.ss, 3 * cv.ss, seed, octaves=2)
    col = col * (1.0 + 0.012 * noise[..., None])
    cv.over(np.clip(col, 0, 1), wm)

    ink = INK_FACE if lit else INK_FACE * 0.9 + 0.05
    red = RED_FACE if lit else RED_FACE * 0.55
    ink_a = 0.92 if lit else 0.7
    for e in face_prints(kind):
        colour = red if e.red else ink
        m = print_mask(cv, e, ox, oy)
        if e.inked:
            m = m * ink_a
        if e.alpha != 1.0:
            m = m * e.alpha
        cv.over(colour, m * wm)

    # needle hood with the needle legend
    hx, hy = ox + PIVOT[0], oy + PIVOT[1]
    hood = sd_circle(x, y, hx, hy, HOOD_R)
    hm = cv.cov(hood) * wm
    hood_sh = blur(shift(cv.cov(hood), 0.5 * cv.ss, -1.5 * cv.ss), 2.5 * cv.ss)
    cv.over(rgb(0x000000), np.clip(hood_sh * wm * (0.35 if lit else 0.25), 0, 1))
    rr = np.sqrt((x - hx) ** 2 + (y - hy) ** 2) / HOOD_R
    n = normals_from_height(np.sqrt(np.clip(1 - rr ** 2, 0, 1)) * 10.0, 1.0 / cv.ss)
    hood_col = rgb(0x1b1a19) * (0.5 + 0.6 * lambert(n)[..., None]) + (blinn(n, 30) * 0.25 + studio_env(n) * 0.05)[..., None]
    if not lit:
        hood_col = hood_col * 0.8
    cv.over(np.clip(hood_col, 0, 1), hm)
    leg_y = oy + 176.0
    for dx_, txt, c in ((-24, "IN", rgb(0x1a1a1a)), (14, "OUT", rgb(0xc8281e))):
        sw = cv.cov(sd_rrect(x, y, hx + dx_ - 9, leg_y - 1.6, hx + dx_ - 1, leg_y + 1.6, 1.2))
        cv.over(c if txt == "OUT" else rgb(0xdcd6c8), sw * hm * (1.0 if lit else 0.6))
        m = text_mask(cv, txt, hx + dx_ + 1, leg_y, 9.5, FONT_BOLD, "lm")
        cv.over(rgb(0xd8d2c4), m * hm * (0.85 if lit else 0.5))
    m = text_mask(cv, "BREVANDT", hx, oy + 187.0, 7.5, FONT_BOLD, "mm", tracking=1.0)
    cv.over(rgb(0xb59a62), m * hm * 0.6)

    # glass and the shadow of the bezel on the face
    rim = 1.0 - wm
    sh = blur_fast(shift(rim, 2.0 * cv.ss, 4.0 * cv.ss), 4.0 * cv.ss)
    cv.over(rgb(0x000000), np.clip(sh * wm * 0.55, 0, 1))
    glare = np.exp(-((((x - ox) - 0.9 * (y - oy)) - 70.0) / 60.0) ** 2) * smoothstep(0.0, 1.0, 1.0 - ly * 1.1)
    cv.over(rgb(0xffffff), np.clip(glare * 0.07 * wm, 0, 1))
    edge_hi = np.clip(shift(rim, -1.0 * cv.ss, -1.2 * cv.ss) * wm, 0, 1)
    cv.over(rgb(0xffffff), blur(edge_hi, 0.8 * cv.ss) * 0.10)
    return wm


# ----- needles ------------------------------------------------------------

def _to_frame(X, Y):
    ax, ay, aw, ah = NEEDLE_AREA
    return (X - ax) * FRAME_W / aw, (Y - ay) * FRAME_H / ah


def needle_strip(which, ss=3):
    colour = rgb(0x121212) if which == "input" else rgb(0xc42418)
    ax, ay, aw, ah = NEEDLE_AREA
    frames = []
    cv0 = Canvas(FRAME_W, FRAME_H, ss)
    X = ax + cv0.x * aw / FRAME_W
    Y = ay + cv0.y * ah / FRAME_H
    outside_hood = cv0.cov(HOOD_R - np.sqrt((X - PIVOT[0]) ** 2 + (Y - PIVOT[1]) ** 2))
    for f in range(FRAMES):
        ang = frame_angle(f)
        cv = Canvas(FRAME_W, FRAME_H, ss)

        def needle_poly(dx=0.0, dy=0.0, grow=0.0):
            pts = []
            base_r, tip_r = 20.0, NEEDLE_TIP
            w0, w1 = 1.35 + grow, 0.45 + grow
            s, c = np.sin(ang), np.cos(ang)
            px_, py_ = c, s  # perpendicular (screen)
            for r, wdt in ((base_r, w0), (tip_r * 0.72, w0 * 0.72), (tip_r, w1)):
                cx_, cy_ = PIVOT[0] + r * s + dx, PIVOT[1] - r * c + dy
                pts.append((cx_ + px_ * wdt, cy_ + py_ * wdt))
            for r, wdt in ((tip_r, w1), (tip_r * 0.72, w0 * 0.72), (base_r, w0)):
                cx_, cy_ = PIVOT[0] + r * s + dx, PIVOT[1] - r * c + dy
                pts.append((cx_ - px_ * wdt, cy_ - py_ * wdt))
            return [_to_frame(px2, py2) for px2, py2 in pts]

        sh = polygon_mask(cv, needle_poly(2.2, 3.6, 0.5))
        sh = blur(sh, 1.4 * ss)
        cv.over(rgb(0x000000), np.clip(sh * 0.22 * outside_hood, 0, 1))
        m = polygon_mask(cv, needle_poly())
        cv.over(colour, m * outside_hood)
        # a faint highlight along the needle edge facing the light
        hl = polygon_mask(cv, needle_poly(-0.35, -0.2, -0.55))
        cv.over(np.clip(colour + 0.25, 0, 1), hl * outside_hood * 0.5)
        frames.append(cv.image())
    return stack_frames(frames)


# ----- glow frames of the Modern theme ------------------------------------

def glow_frame(width, tone, ss=2):
    cv = Canvas(width, int(MH), ss)
    sx = width / MW
    x, y = cv.x / sx, cv.y
    wx0, wy0, wx1, wy1 = WINDOW
    d = sd_rrect(x, y, wx0, wy0, wx1, wy1, WINDOW_R)
    if tone == "deep":
        col, spread, amt = rgb(0xb0100c), 9.0, 0.95
    else:
        col, spread, amt = rgb(0xff7a5c), 4.0, 0.85
    inner = np.exp(-np.clip(-d, 0, None) / spread) * (d <= 0)
    outer = np.exp(-np.clip(d, 0, None) / (spread * 0.7)) * (d > 0) * 0.6
    a = np.clip((inner + outer) * amt, 0, 1).astype(F32)
    cv.over(col, a)
    return cv.image()


# ----- peak lamp -------------------------------------------------------------

def peak_lamp(lit, ss=4):
    cv = Canvas(42, 42, ss)
    x, y = cv.x, cv.y
    c = 21.0
    bez = sd_circle(x, y, c, c, 17.5)
    cv.shadow(cv.cov(bez), offset=(0.5, 1.2), sigma=1.4, opacity=0.5)
    rr = np.sqrt((x - c) ** 2 + (y - c) ** 2)
    ring_h = np.clip(1.0 - np.abs(rr - 15.5) / 2.5, 0, 1) * 2.0
    n = normals_from_height(ring_h, 1.0 / ss)
    chrome = rgb(0xb8bcc2) * (0.3 + 0.4 * lambert(n)[..., None]) + (studio_env(n) * 0.55 + blinn(n, 50) * 0.8)[..., None]
    cv.over(np.clip(chrome, 0, 1), cv.cov(bez))
    jewel = sd_circle(x, y, c, c, 13.2)
    jr = rr / 13.2
    dome = np.sqrt(np.clip(1 - jr ** 2, 0, 1)) * 6.0
    nj = normals_from_height(dome, 1.0 / ss)
    # faceted lens
    ang = np.arctan2(x - c, y - c)
    facet = 0.06 * np.cos(ang * 8) * smoothstep(0.3, 0.9, jr)
    if lit:
        core = np.exp(-(jr / 0.55) ** 2)
        col = mix(rgb(0xff7b12), rgb(0xfff2a8), core[..., None]) * (0.92 + facet[..., None])
        col = col + blinn(nj, 80)[..., None] * 0.5
    else:
        col = rgb(0x4a0c08) * (0.55 + 0.6 * lambert(nj)[..., None] + facet[..., None]) + \
            (blinn(nj, 60) * 0.55 + studio_env(nj) * 0.06)[..., None]
    cv.over(np.clip(col, 0, 1), cv.cov(jewel))
    if lit:
        halo = np.exp(-np.clip(rr - 12.0, 0, None) / 4.0) * (rr > 12.0)
        cv.add_light(rgb(0xff9a2a), np.clip(halo * 0.45, 0, 1))
    return cv.image()


# ----- gain-reduction label ---------------------------------------------------

def gr_label(ss=4):
    cv = Canvas(104, 34, ss)
    x, y = cv.x, cv.y
    outer = sd_rrect(x, y, 1.0, 1.0, 103.0, 33.0, 8.0)
    cv.over(rgb(0x141414), cv.cov(outer))
    cv.over(rgb(0xb8b8b8), cv.cov(np.abs(outer + 1.0) - 0.8))
    field = sd_rrect(x, y, 27.0, 6.0, 77.0, 28.0, 3.0)
    cv.over(rgb(0x050805), cv.cov(field))
    cv.over(rgb(0x000000), cv.cov(np.abs(field) - 0.5) * 0.8)
    grey = rgb(0xc8c8c8)
    cv.over(grey, text_mask(cv, "GR", 14.0, 17.5, 15, FONT_BOLD, "mm"))
    cv.over(grey, text_mask(cv, "dB", 90.0, 17.5, 14, FONT_BOLD, "mm"))
    return cv.image()
