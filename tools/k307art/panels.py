"""Page backgrounds: the main front panel with its meter bridge, the overlays
of the meter bridge, the lower rack bar, the header strip, the wooden bottom
trim and the HISS label.

All coordinates are pixels of the 2x page images; they match the control
rectangles the pages place over them, so printed labels and scales sit around
the knobs and switches drawn on top.
"""

import numpy as np
from .canvas import (Canvas, F32, rgb, mix, smoothstep, blur, blur_fast, shift, sd_circle, sd_rrect, sd_segment,
                     text_mask, normals_from_height, lambert, blinn, studio_env, value_noise, FONT_BOLD, FONT_REGULAR)
from . import materials as M
from . import meters

SS = 2
KNOB_SWEEP = np.radians(150.0)

# ---------------------------------------------------------------------------
# layout of the main page (1568 x 510)
MAIN_W, MAIN_H = 1568, 510
TRIM_H = 40
BRIDGE = (392, 50, 1200, 253)
LEFT_METER = (392, 50)
RIGHT_METER = (796, 50)
SCREW_CAL = (796, 225)
# knob centres (frame centre of each strip placed at its control's origin)
LS_KNOB = (101 + 46.5, 140 + 45.5)
HS_KNOB = (245 + 46.0, 140 + 45.0)
LB_KNOB = (101 + 46.5, 322 + 45.5)
HB_KNOB = (245 + 46.0, 322 + 45.0)
IN_KNOB = (481 + 80.0, 277 + 80.5)
OUT_KNOB = (939 + 80.0, 277 + 80.5)
SMALL_KNOB_R = 30.0
BIG_KNOB_R = 54.0
LED_LO_SHELF = (120.0, 102.0)
LED_HI_SHELF = (315.0, 102.0)
LED_LO_BIAS = (120.0, 285.0)
LED_HI_BIAS = (315.0, 285.0)
SHELF_LEVER = (221.75, 185.8)
TAPE_KEYS = (734, 273, 852, 463)
FORMULA_KEYS = (1266, 139, 1471, 240)
IPS_KEYS = (1266, 320, 1471, 421)
HISS_SCREW = (1258.0, 481.0)
HISS_LABEL = (1244, 450, 30, 13)   # where the page container lays the lit label


def knob_scale(cv, cx, cy, r0, r1, ticks, ink=M.INK, labels=(), label_r=None, size=12.5, major_every=None,
               alpha=0.9, dots=False):
    """Printed scale around a knob: `ticks` evenly spaced marks over the common sweep;
    labels are (proportion, text) pairs placed at label_r."""
    lr = label_r if label_r is not None else r1 + 10
    ext = max(r1, lr) + size * 2.5
    cv = cv.region(cx - ext, cy - ext, cx + ext, cy + ext)
    x, y = cv.x, cv.y
    for i in range(ticks):
        p = i / float(ticks - 1)
        ang = -KNOB_SWEEP + 2 * KNOB_SWEEP * p
        major = (major_every is None) or (i % major_every == 0)
        rr1 = r1 if major else r0 + (r1 - r0) * 0.6
        ax, ay = cx + r0 * np.sin(ang), cy - r0 * np.cos(ang)
        bx, by = cx + rr1 * np.sin(ang), cy - rr1 * np.cos(ang)
        if dots:
            m = cv.cov(sd_circle(x, y, (ax + bx) / 2, (ay + by) / 2, 1.6 if major else 1.1))
        else:
            m = cv.cov(sd_segment(x, y, ax, ay, bx, by, 0.9 if major else 0.65))
        cv.over(ink, m * alpha)
    for p, txt in labels:
        ang = -KNOB_SWEEP + 2 * KNOB_SWEEP * p
        tx, ty = cx + lr * np.sin(ang), cy - lr * np.cos(ang)
        cv.over(ink, text_mask(cv, txt, tx, ty, size, FONT_BOLD, "mm") * alpha)


def symmetric_skew_pos(v, half, skew):
    """Slider proportion of value v for a symmetric skewed range -half..half."""
    d = v / half
    return 0.5 + 0.5 * np.sign(d) * abs(d) ** skew


def _screw_row(cv, pts, r=6.5, kind="phillips"):
    for i, (sx, sy) in enumerate(pts):
        M.panel_screw(cv, sx, sy, r, angle=0.3 + 0.7 * i, kind=kind)


def wood_strip(cv, y0, y1, seed, x0=0.0, x1=None, top_shadow=False):
    x1 = cv.w if x1 is None else x1
    col = M.walnut(cv, seed, y0, y1, x0, x1)
    m = cv.cov(np.maximum(np.maximum(y0 - cv.y, cv.y - y1), np.maximum(x0 - cv.x, cv.x - x1)))
    cv.over(col, m)
    return m


def recess(cv, x0, y0, x1, y1, r, colour=rgb(0x0c0c0d), depth=4.0, lip=True):
    """A black recessed well with a machined lip."""
    cv = cv.region(x0 - 16, y0 - 16, x1 + 16, y1 + 16)
    x, y = cv.x, cv.y
    d = sd_rrect(x, y, x0, y0, x1, y1, r)
    if lip:
        lipd = sd_rrect(x, y, x0 - 3, y0 - 3, x1 + 3, y1 + 3, r + 3)
        lm = cv.cov(lipd)
        light, n = M.bevel_light(cv, lipd, 3.0, 1.0)
        base = cv.px[..., :3].copy()
        cv.over(np.clip(base * light[..., None] * 0.85, 0, 1), lm)
    cv.over(colour, cv.cov(d))
    M.inset_well(cv, d, depth, 0.8)
    return d


# ---------------------------------------------------------------------------
def _main_panel(cv, seed=11):
    """Panel, trim, printing and fixtures of the main page, without the meter faces."""
    x, y = cv.x, cv.y
    col = M.anodised(cv, M.GRAPHITE, seed, brush=0.045, sheen=0.12, grad=0.12)
    cv.over(col, 1.0)
    # wooden top trim with its shadow on the panel
    sh = blur_fast(cv.cov(y - TRIM_H - 2.0), 3.0 * cv.ss)
    cv.over(rgb(0x000000), np.clip((sh - cv.cov(y - TRIM_H)) * 0.9, 0, 1))
    wood_strip(cv, 0.0, TRIM_H, seed + 1)
    cv.over(rgb(0x000000), cv.cov(np.abs(y - TRIM_H) - 0.6) * 0.8)
    # panel bottom edge
    cv.over(rgb(0x000000), smoothstep(MAIN_H - 6, MAIN_H, y) * 0.55 * np.ones_like(x))
    cv.over(rgb(0xffffff), cv.cov(np.abs(y - (TRIM_H + 1.5)) - 0.5) * 0.10)

    # section grooves
    M.groove_line(cv, 384.0, TRIM_H + 8, 384.0, MAIN_H - 8, 1.2, 0.7)
    M.groove_line(cv, 1208.0, TRIM_H + 8, 1208.0, MAIN_H - 8, 1.2, 0.7)
    _screw_row(cv, [(20, 62), (20, 488), (1548, 62), (1548, 488), (364, 488), (1228, 488)])

    # ---- left: shelving EQ and bias ----
    ink = M.INK
    for (lx, ly), txt, side in ((LED_LO_SHELF, "LO", "l"), (LED_HI_SHELF, "HI", "r"),
                                (LED_LO_BIAS, "LO", "l"), (LED_HI_BIAS, "HI", "r")):
        if side == "l":
            M.print_text(cv, txt, lx + 16, ly + 0.5, 15, ink, FONT_BOLD, "lm", 0.0, 0.96)
        else:
            M.print_text(cv, txt, lx - 16, ly + 0.5, 15, ink, FONT_BOLD, "rm", 0.0, 0.96)
    M.print_text(cv, "SHELF", 217.5, 102.5, 16, M.ACCENT, FONT_BOLD, "mm", 1.5, 0.96)
    M.print_text(cv, "BIAS", 217.5, 285.5, 16, M.ACCENT, FONT_BOLD, "mm", 1.5, 0.96)
    # PRE / POST legends around the shelf-position lever
    M.print_text(cv, "PRE", SHELF_LEVER[0], 156.0, 13.0, ink, FONT_BOLD, "mm", 0.6, 0.96)
    M.print_text(cv, "POST", SHELF_LEVER[0], 216.0, 13.0, ink, FONT_BOLD, "mm", 0.6, 0.96)
    # lever mounting plate
    pr = cv.region(SHELF_LEVER[0] - 30, SHELF_LEVER[1] - 40, SHELF_LEVER[0] + 30, SHELF_LEVER[1] + 40)
    plate = sd_rrect(pr.x, pr.y, SHELF_LEVER[0] - 12, SHELF_LEVER[1] - 20, SHELF_LEVER[0] + 12, SHELF_LEVER[1] + 20, 4)
    pl, _ = M.bevel_light(pr, plate, 2.0, 1.0)
    pr.shadow(pr.cov(plate), (0.4, 1.2), 1.5, 0.5)
    pr.over(np.clip(rgb(0x3a3c40) * pl[..., None], 0, 1), pr.cov(plate))
    for (kx, ky) in (LS_KNOB, HS_KNOB, LB_KNOB, HB_KNOB):
        knob_scale(cv, kx, ky, SMALL_KNOB_R + 4.5, SMALL_KNOB_R + 10.5, 11, ink,
                   labels=((0.0, "\u221210"), (0.5, "0"), (1.0, "+10")), label_r=SMALL_KNOB_R + 22, size=13.5,
                   major_every=5)
    # dB captions under the shelf and bias knobs
    for (kx, ky) in (LS_KNOB, HS_KNOB, LB_KNOB, HB_KNOB):
        M.print_text(cv, "dB", kx, ky + 50, 12.5, M.INK_DIM, FONT_BOLD, "mm", 0.0, 0.96)

    # ---- centre: input, output, tape mode and link ----
    for (kx, ky), title in ((IN_KNOB, "INPUT"), (OUT_KNOB, "OUTPUT")):
        kr = cv.region(kx - 110, ky - 110, kx + 110, ky + 110)
        labels = []
        for v in (-18, -12, -6, 0, 6, 12, 18):
            p = symmetric_skew_pos(v, 18.0, 0.8)
            txt = "0" if v == 0 else (("+%d" % v) if v > 0 else "\u2212%d" % -v)
            labels.append((p, txt))
        # ticks at the labelled values plus minor ticks between them
        for v in range(-18, 19, 3):
            p = symmetric_skew_pos(v, 18.0, 0.8)
            ang = -KNOB_SWEEP + 2 * KNOB_SWEEP * p
            major = v % 6 == 0
            r0, r1 = BIG_KNOB_R + 6, BIG_KNOB_R + (15 if major else 11)
            m = kr.cov(sd_segment(kr.x, kr.y, kx + r0 * np.sin(ang), ky - r0 * np.cos(ang),
                                  kx + r1 * np.sin(ang), ky - r1 * np.cos(ang), 1.1 if major else 0.8))
            kr.over(ink, m * 0.92)
        for p, txt in labels:
            ang = -KNOB_SWEEP + 2 * KNOB_SWEEP * p
            M.print_text(cv, txt, kx + (BIG_KNOB_R + 28) * np.sin(ang), ky - (BIG_KNOB_R + 28) * np.cos(ang),
                         15.0, ink, FONT_BOLD, "mm", 0.0, 0.92)
        M.print_text(cv, title, kx, ky + 96, 17, M.ACCENT, FONT_BOLD, "mm", 2.0, 0.96)
    # tape mode key well
    tx0, ty0, tx1, ty1 = TAPE_KEYS
    recess(cv, tx0 - 5, ty0 - 4, tx1 + 5, ty1 - 1, 9, depth=4.0)

    # ---- right: tape formula and speed ----
    for (kx0, ky0, kx1, ky1), title in ((FORMULA_KEYS, "TAPE FORMULA"), (IPS_KEYS, "TAPE SPEED  IPS")):
        recess(cv, kx0 - 5, ky0 - 5, kx1 + 5, ky1 + 5, 9, depth=4.0)
        M.print_text(cv, title, (kx0 + kx1) / 2, ky0 - 22, 15, M.ACCENT, FONT_BOLD, "mm", 1.6, 0.96)
    # hiss trim
    hx, hy = HISS_SCREW
    knob_scale(cv, hx, hy, 21.0, 25.0, 7, M.INK_DIM, dots=True)
    lx, ly, lw, lh = HISS_LABEL
    M.print_text(cv, "HISS", lx + lw / 2, ly + lh / 2 + 0.5, 11.5, M.INK_DIM, FONT_BOLD, "mm", 0.4, 0.96)
    # maker badge
    cv = cv.region(1300, 430, 1548, 510)
    x, y = cv.x, cv.y
    badge = sd_rrect(x, y, 1318, 446, 1530, 496, 6)
    cv.shadow(cv.cov(badge), (0.5, 1.5), 2.0, 0.55)
    bl, _ = M.bevel_light(cv, badge, 2.5, 1.0)
    brass = M.anodised(cv, rgb(0x8f7444), seed + 5, brush=0.07, sheen=0.25, grad=0.0)
    cv.over(np.clip(brass * bl[..., None], 0, 1), cv.cov(badge))
    cv.over(rgb(0x17120a), cv.cov(sd_rrect(x, y, 1322, 450, 1526, 492, 4)) * 0.92)
    M.print_text(cv, "K307", 1334, 471.5, 27, rgb(0xd9bd7c), FONT_BOLD, "lm", 0.0, 0.96)
    M.print_text(cv, "QUILTANE TAPE", 1420, 463.5, 12.5, rgb(0xd9bd7c), FONT_BOLD, "lm", 1.4, 0.96)
    M.print_text(cv, "BREVANDT", 1420, 480.5, 10.5, rgb(0xa88f5c), FONT_BOLD, "lm", 3.0, 0.96)


def _bridge(cv, kind, lit, seed=21):
    """Meter bridge housing with its two faces and the calibration screw boss."""
    x, y = cv.x, cv.y
    bx0, by0, bx1, by1 = BRIDGE
    outer = sd_rrect(x, y, bx0, by0, bx1, by1, 7)
    cv.shadow(cv.cov(outer), (0.6, 2.0), 3.0, 0.7)
    light, _ = M.bevel_light(cv, outer, 5.0, 1.2)
    housing = M.anodised(cv, rgb(0x161718), seed, brush=0.05, sheen=0.06, grad=0.08)
    cv.over(np.clip(housing * light[..., None], 0, 1), cv.cov(outer))
    for ox, oy in (LEFT_METER, RIGHT_METER):
        wx0, wy0, wx1, wy1 = meters.WINDOW
        # chamfered opening around each window
        ch = sd_rrect(x, y, ox + wx0 - 4, oy + wy0 - 4, ox + wx1 + 4, oy + wy1 + 4, meters.WINDOW_R + 4)
        cl, _ = M.bevel_light(cv, -ch - 4.0, 4.0, -1.0)
        cv.over(np.clip(rgb(0x2a2b2d) * cl[..., None], 0, 1), cv.cov(ch))
        meters.draw_face(cv, ox, oy, kind, lit)
    # calibration screw boss and caption
    sx, sy = SCREW_CAL
    cv = cv.region(sx - 30, sy - 40, sx + 30, sy + 30)
    x, y = cv.x, cv.y
    boss = sd_circle(x, y, sx, sy, 18.0)
    bl, _ = M.bevel_light(cv, -boss - 18.0 + 3.0, 3.0, -1.0)
    cv.over(np.clip(rgb(0x0e0e0f) * bl[..., None] + 0.02, 0, 1), cv.cov(boss))
    M.print_text(cv, "CAL", sx, sy - 25.0, 9.5, M.INK_DIM, FONT_BOLD, "mm", 0.8, 0.96)


def main_background():
    cv = Canvas(MAIN_W, MAIN_H, SS)
    _main_panel(cv)
    _bridge(cv, "dbfs", True)
    return cv.image("RGB")


def main_overlay(kind, lit):
    """Overlays of the meter bridge: unlit bridge (with the trim above it) for bypass,
    or the lit VU faces alone for the Classic theme."""
    cv = Canvas(MAIN_W, MAIN_H, SS)
    _main_panel(cv)
    _bridge(cv, kind, lit)
    x, y = cv.x, cv.y
    if lit:
        alpha = np.zeros((cv.H, cv.W), F32)
        for ox, oy in (LEFT_METER, RIGHT_METER):
            wx0, wy0, wx1, wy1 = meters.WINDOW
            alpha = np.maximum(alpha, cv.cov(sd_rrect(x, y, ox + wx0, oy + wy0, ox + wx1, oy + wy1, meters.WINDOW_R)))
    else:
        bx0, by0, bx1, by1 = BRIDGE
        # the bridge with its shadow margin, and the trim above it
        alpha = cv.cov(sd_rrect(x, y, bx0 - 6, by0 - 4, bx1 + 6, by1 + 8, 8))
        alpha = np.maximum(alpha, cv.cov(np.maximum(np.maximum(bx0 - 6 - x, x - bx1 - 6), y - TRIM_H - 1.0)))
    cv.px *= alpha[..., None]
    return cv.image()


# ---------------------------------------------------------------------------
# lower bar (1568 x 354)
BAR_W, BAR_H = 1568, 354
BAR_WOOD_Y = 314
EAR_L, EAR_R = 78, 1490


def bar_background(seed=31):
    cv = Canvas(BAR_W, BAR_H, SS)
    x, y = cv.x, cv.y
    col = M.anodised(cv, M.GRAPHITE, seed, brush=0.045, sheen=0.12, grad=0.10)
    cv.over(col, 1.0)
    # rack ears, slightly darker, with slots
    for ex0, ex1 in ((0, EAR_L), (EAR_R, BAR_W)):
        ear = np.maximum(ex0 - x, x - ex1) + 0 * y
        ec = M.anodised(cv, M.GRAPHITE_DARK, seed + ex0, brush=0.06, sheen=0.05, grad=0.12)
        cv.over(ec, cv.cov(ear) * cv.cov(y - BAR_WOOD_Y))
        cxe = (ex0 + ex1) / 2
        for sy in (70, 240):
            er = cv.region(cxe - 30, sy - 20, cxe + 30, sy + 20)
            slot = sd_rrect(er.x, er.y, cxe - 17, sy - 8, cxe + 17, sy + 8, 8)
            er.over(rgb(0x050505), er.cov(slot))
            M.inset_well(er, slot, 3.0, 0.8)
            M.panel_screw(cv, cxe - 4 + (sy % 7), sy, 7.0, 0.4 + sy * 0.01)
    for gx in (EAR_L, EAR_R):
        M.groove_line(cv, gx, 4, gx, BAR_WOOD_Y - 2, 1.3, 0.8)
    # top edge: the lower bar sits just under the main page
    cv.over(rgb(0x000000), smoothstep(6, 0, y) * 0.5 * np.ones_like(x))
    # wooden bottom trim, the same wood as the separate trim strip
    sh = blur_fast(cv.cov(BAR_WOOD_Y - 2.0 - y), 2.5 * cv.ss)
    cv.over(rgb(0x000000), np.clip(sh * (1 - cv.cov(BAR_WOOD_Y - y)) * 0.8, 0, 1))
    wood_strip(cv, BAR_WOOD_Y, BAR_H, seed + 3)
    cv.over(rgb(0x000000), cv.cov(np.abs(y - BAR_WOOD_Y) - 0.6) * 0.8)

    ink = M.INK
    # section frames
    def frame(x0, y0, x1, y1):
        fr = cv.region(x0 - 4, y0 - 4, x1 + 4, y1 + 4)
        d = sd_rrect(fr.x, fr.y, x0, y0, x1, y1, 10)
        fr.over(ink, fr.cov(np.abs(d) - 0.6) * 0.35)
    frame(100, 22, 268, 300)
    frame(280, 22, 724, 300)
    frame(818, 22, 1475, 300)

    # section switches: LED at the left end of each 200 x 35 switch, title next to it
    for sx, title in ((138, "LO-FI"), (407, "MODULATION"), (1054, "TAPE DELAY")):
        M.print_text(cv, title, sx + 40, 66.0, 17, M.ACCENT, FONT_BOLD, "lm", 1.8, 0.96)
    # knob scales and captions
    knobs = [((148, 155, 90), "RANGE", ("\u221210", "0", "+10")),
             ((440, 155, 90), "WOW", ("0", "50", "100")),
             ((615, 155, 90), "FLUTTER", ("0", "50", "100")),
             ((877, 155, 89), "FEEDBACK", ("0", "50", "100")),
             ((1034, 155, 89), "OFFSET", ("0", "5", "10")),
             ((1189, 155, 91), "BLEND", ("DRY", "", "WET"))]
    for (kx, ky, kw), title, labs in knobs:
        cx, cy = kx + kw / 2.0, ky + 45.0
        knob_scale(cv, cx, cy, 34.5, 40.5, 11, ink, labels=((0.0, labs[0]), (0.5, labs[1]), (1.0, labs[2])),
                   label_r=53, size=13.0, major_every=5)
        M.print_text(cv, title, cx, cy + 64, 14, ink, FONT_BOLD, "mm", 1.4, 0.96)
    # FLANGE key well
    recess(cv, 292 - 3, 150 - 3, 394 + 3, 252 + 3, 9, depth=3.5)
    # SLOW / FAST lever
    lx = 545 + 67.5 * 0.5
    pr = cv.region(lx - 30, 160, lx + 30, 250)
    plate = sd_rrect(pr.x, pr.y, lx - 12, 186.1 - 1, lx + 12, 224.3 + 1, 4)
    pl, _ = M.bevel_light(pr, plate, 2.0, 1.0)
    pr.shadow(pr.cov(plate), (0.4, 1.2), 1.5, 0.5)
    pr.over(np.clip(rgb(0x3a3c40) * pl[..., None], 0, 1), pr.cov(plate))
    M.print_text(cv, "SLOW", lx, 174.0, 13.0, ink, FONT_BOLD, "mm", 0.6, 0.96)
    M.print_text(cv, "FAST", lx, 237.0, 13.0, ink, FONT_BOLD, "mm", 0.6, 0.96)
    # delay filter trims: slotted screws at (894, 65) and (1399, 65)
    for sx, title, side in ((894.0, "HPF", "r"), (1399.0, "LPF", "l")):
        knob_scale(cv, sx, 65.0, 21.0, 25.0, 7, M.INK_DIM, dots=True)
        if side == "r":
            M.print_text(cv, title, sx - 32, 65.5, 13.5, ink, FONT_BOLD, "rm", 1.0, 0.96)
        else:
            M.print_text(cv, title, sx + 32, 65.5, 13.5, ink, FONT_BOLD, "lm", 1.0, 0.96)
    # delay speed selector: three LEDs at the left of 228 x 40 rows
    for i, txt in enumerate(("7.5", "15", "30")):
        ry = 148 + 40 * i + 20
        M.print_text(cv, txt, 1345 + 72, ry + 0.5, 15, ink, FONT_BOLD, "lm", 0.0, 0.96)
    M.print_text(cv, "IPS", 1345 + 40, 134.0, 13, M.ACCENT, FONT_BOLD, "mm", 1.6, 0.96)
    return cv.image("RGB")


# ---------------------------------------------------------------------------
def header_strip(seed=41):
    cv = Canvas(1568, 50, SS)
    x, y = cv.x, cv.y
    col = M.anodised(cv, rgb(0x141416), seed, brush=0.08, sheen=0.05, grad=0.25)
    # fine crinkle texture
    crinkle = value_noise((cv.H, cv.W), 1.5 * cv.ss, 1.5 * cv.ss, seed + 1, octaves=2)
    col = col * (1.0 + 0.06 * crinkle[..., None])
    cv.over(np.clip(col, 0, 1), 1.0)
    cv.over(rgb(0xffffff), cv.cov(np.abs(y - 1.0) - 0.6) * 0.10 * np.ones_like(x))
    cv.over(rgb(0x000000), smoothstep(44, 50, y) * 0.7 * np.ones_like(x))
    # shallow channel behind the preset strip
    ch = sd_rrect(x, y, 392, 6, 1176, 44, 6)
    cv.over(rgb(0x0a0a0b), cv.cov(ch) * 0.6)
    M.inset_well(cv, ch, 2.5, 0.6)
    return cv.image("RGB")


def bottom_trim(seed=33):
    cv = Canvas(1568, 40, SS)
    wood_strip(cv, 0.0, 40.0, seed)
    cv.over(rgb(0x000000), cv.cov(np.abs(cv.y - 0.5) - 0.8) * 0.7 * np.ones_like(cv.x))
    return cv.image("RGB")


def hiss_label():
    cv = Canvas(30, 13, 6)
    m = text_mask(cv, "HISS", 15.0, 7.0, 11.5, FONT_BOLD, "mm", tracking=0.4)
    glow = blur(m, 1.2 * cv.ss)
    cv.over(rgb(0xff8a1e), np.clip(glow * 0.9, 0, 1))
    cv.over(rgb(0xffd27a), m)
    return cv.image()
