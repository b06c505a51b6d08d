"""The FX page's tape deck: deck plate with transport keys, the lit key images,
the head block, the turning capstan and the empty deck shown in tape bypass.

Screen coordinates are pixels of the 1568 x 660 page image; see deckview.py for
the oblique view of the deck plane.
"""

import numpy as np
from .canvas import (Canvas, F32, LIGHT, rgb, mix, smoothstep, blur, blur_fast, shift, sample_bilinear, sd_circle,
                     sd_rrect, sd_segment, text_mask, polygon_mask, normals_from_height, lambert, blinn, studio_env,
                     value_noise, FONT_BOLD, FONT_REGULAR, FONT_WIDE)
from . import deckview as D
from . import materials as M
from .pngout import stack_frames

W, H = 1568, 660
SS = 2
PLATE_FRONT = 628.0
DECK_ALU = rgb(0xb3b1aa)
STRIP = rgb(0x17181a)

# lamp rectangles (x, y, w, h) where the page draws each lit key image
LAMPS = {
    "power": (211, 521, 136, 75),
    "ips30": (339, 520, 99, 42),
    "load": (1132, 521, 91, 41),
    "pre": (431, 559, 87, 37),
    "play": (1227, 559, 109, 37),
    "record": (1029, 559, 109, 37),
    "stop": (1135, 559, 94, 37),
    "sync": (434, 522, 90, 42),
}
KEYS = {
    # name: (label, lit colour, inset left/top/right/bottom inside its lamp rectangle)
    "power": ("POWER", rgb(0xff4a22), (10, 8, 10, 11)),
    "ips30": ("30 IPS", rgb(0xffb020), (8, 5, 8, 9)),
    "sync": ("SYNC", rgb(0xffb020), (8, 5, 8, 9)),
    "pre": ("PRE", rgb(0x38e060), (7, 4, 7, 8)),
    "load": ("LOAD", rgb(0xffe27a), (7, 4, 7, 8)),
    "record": ("\u25cf REC", rgb(0xff2c1c), (8, 4, 8, 8)),
    "stop": ("\u25a0 STOP", rgb(0xfff0c8), (8, 4, 8, 8)),
    "play": ("\u25b6 PLAY", rgb(0x38e060), (8, 4, 8, 8)),
}
KEY_H = 4.5  # key height above the strip (deck px)
LEFT_STRIP = (192, 508, 552, 606)
RIGHT_STRIP = (1010, 508, 1356, 606)


def deck_text_mask(cv, text, x, y, size, path=FONT_BOLD, anchor="mm", tracking=0.0, squash=D.K):
    """Coverage of text printed on the deck plane, foreshortened vertically around y:
    the region of `cv` it lies in and the mask on that region's grid."""
    r = M.text_region(cv, text, x, y, size, path, tracking)
    m = text_mask(r, text, x, y, size, path, anchor, tracking)
    ys = (np.arange(r.H, dtype=F32)[:, None] + 0.5 + r.oy) / r.ss
    src_y = (y + (ys - y) / squash) * r.ss - r.oy - 0.5
    xs = np.arange(r.W, dtype=F32)[None, :] + 0 * src_y
    m2 = sample_bilinear(m, xs, src_y + 0 * xs)
    inside = (src_y >= 0) & (src_y <= r.H - 1)
    return r, np.where(inside, m2, 0.0)


def deck_text(cv, text, x, y, size, colour, path=FONT_BOLD, anchor="mm", tracking=0.0, alpha=0.95, squash=D.K):
    """Text printed on the deck plane: foreshortened vertically around y."""
    r, m = deck_text_mask(cv, text, x, y, size, path, anchor, tracking, squash)
    r.over(colour, m * alpha)


# ---------------------------------------------------------------------------
# transport keys

def _key_geometry(name):
    lx, ly, lw, lh = LAMPS[name]
    il, it, ir, ib = KEYS[name][2]
    x0, x1 = lx + il, lx + lw - ir
    y0, y1 = ly + it, ly + lh - ib          # top face on screen
    return x0, y0, x1, y1


def _key_label(name):
    """Legend of a transport key: text, centre (page px) and size."""
    label = KEYS[name][0]
    x0, y0, x1, y1 = _key_geometry(name)
    size = 15.5 if name == "power" else 12.5
    return label, (x0 + x1) / 2.0, (y0 + y1) / 2.0 + 0.5, size


def _label_mask(cv, name, dx=0.0, dy=0.0):
    label, lx, ly, size = _key_label(name)
    return deck_text_mask(cv, label, lx + dx, ly + dy, size, FONT_BOLD, "mm", tracking=0.6, squash=0.8)


def draw_key(cv, name, lit, dx=0.0, dy=0.0):
    """One transport key on the canvas; dx, dy move it (for the lamp images)."""
    label, colour, _ = KEYS[name]
    x0, y0, x1, y1 = _key_geometry(name)
    x0, x1, y0, y1 = x0 + dx, x1 + dx, y0 + dy, y1 + dy
    front = D.C * KEY_H
    reg = cv.region(x0 - 14, y0 - 12, x1 + 14, y1 + front + 12)
    x, y = reg.x, reg.y
    rad = 5.0
    top = sd_rrect(x, y, x0, y0, x1, y1, rad)
    body = sd_rrect(x, y, x0, y0, x1, y1 + front, rad)
    if not lit:
        reg.shadow(reg.cov(body), offset=(2.0, 2.5), sigma=1.8, opacity=0.8)
    # front face of the key
    fm = reg.cov(body) * (1.0 - reg.cov(top))
    if lit:
        reg.over(colour * 0.55, fm)
    else:
        reg.over(rgb(0x0b0b0c), fm)
    # top face: translucent cap
    tm = reg.cov(top)
    cx, cy = (x0 + x1) / 2.0, (y0 + y1) / 2.0
    ex = np.clip(-top / 3.0, 0, 1)
    hgt = np.sqrt(ex) * 2.0
    n = normals_from_height(hgt, 1.0 / reg.ss)
    # tilt the cap normals into the deck plane's orientation
    spec = blinn(n, 40)
    if lit:
        g = np.exp(-(((x - cx) / ((x1 - x0) * 0.55)) ** 2 + ((y - cy) / ((y1 - y0) * 0.9)) ** 2))
        col = mix(colour * 0.72, mix(colour, rgb(0xffffff), 0.5), g[..., None]) + (spec * 0.15)[..., None]
        reg.over(np.clip(col, 0, 1), tm)
    else:
        dim = colour * 0.14 + 0.035
        col = dim * (0.7 + 0.4 * lambert(n)[..., None]) + (spec * 0.35)[..., None]
        col = col + smoothstep(y1, y0, y)[..., None] * 0.05
        reg.over(np.clip(col, 0, 1), tm)
    lr, lm = _label_mask(reg, name, dx, dy)
    # the legend is an opaque light print: light on the dark key, a dark silhouette on the lit one
    lr.over(colour * 0.10 + 0.02 if lit else rgb(0xd2cec4), lm * (0.95 if lit else 0.9))
    if lit:
        halo = np.exp(-np.clip(body, 0, None) / 4.5) * (body > 0)
        reg.add_light(colour, np.clip(halo * 0.55, 0, 1))


def label_coverage(name, ss=4):
    """Per-pixel coverage of a transport key's legend and of its top face within the
    key's lamp rectangle (arrays of lamp height x width), as the painter draws them,
    for the legibility check of the artwork tests.  The unlit key of the deck lies
    in the same rectangle of the deck picture."""
    lx, ly, lw, lh = LAMPS[name]
    cv = Canvas(lw, lh, ss)
    x0, y0, x1, y1 = _key_geometry(name)
    top = cv.cov(sd_rrect(cv.x, cv.y, x0 - lx, y0 - ly, x1 - lx, y1 - ly, 5.0))
    legend = np.zeros((cv.H, cv.W), F32)
    r, m = _label_mask(cv, name, -lx, -ly)
    legend[r.oy:r.oy + r.H, r.ox:r.ox + r.W] = m
    legend *= top

    def reduce(a):
        return a.reshape(lh, ss, lw, ss).mean(axis=(1, 3))
    return reduce(legend), reduce(top)


def lamp_image(name):
    lx, ly, lw, lh = LAMPS[name]
    cv = Canvas(lw, lh, 4)
    draw_key(cv, name, True, dx=-lx, dy=-ly)
    # fade the halo out before the image edge
    x, y = cv.x, cv.y
    edge = np.minimum(np.minimum(x, lw - x), np.minimum(y, lh - y))
    cv.px *= smoothstep(0.0, 2.5, edge)[..., None]
    return cv.image()


# ---------------------------------------------------------------------------
# deck plate

def _tape_ribbon(cv, p0, p1, alpha=1.0):
    """A strand of tape standing on the deck between deck points p0 and p1."""
    (x0, y0), (x1, y1) = p0, p1
    za, zb = D.Z_TAPE
    pts = [(x0, y0 - D.C * zb), (x1, y1 - D.C * zb), (x1, y1 - D.C * za), (x0, y0 - D.C * za)]
    reg = cv.region(min(x0, x1) - 20, min(y0, y1) - 40, max(x0, x1) + 20, max(y0, y1) + 30)
    m = polygon_mask(reg, pts)
    # shadow of the strand on the deck, thrown to the right and down on screen
    sh_pts = [(x0 + 6, y0 + 2), (x1 + 6, y1 + 2), (x1 + 13, y1 - 1), (x0 + 13, y0 - 1)]
    sh = blur(polygon_mask(reg, sh_pts), 2.0 * reg.ss)
    reg.over(rgb(0x000000), np.clip(sh * 0.35 * alpha, 0, 1))
    tt = np.clip((reg.y - (np.minimum(y0, y1) - D.C * zb)) / (D.C * (zb - za) + abs(y1 - y0) + 1e-3), 0, 1)
    col = rgb(0x3b291c) * (0.8 + 0.35 * (1 - tt))[..., None]
    reg.over(col, m * alpha)
    # bright top edge of the tape
    top = polygon_mask(reg, [(x0, y0 - D.C * zb), (x1, y1 - D.C * zb), (x1, y1 - D.C * zb + 1.2),
                             (x0, y0 - D.C * zb + 1.2)])
    reg.over(rgb(0x8a6a50), top * 0.6 * alpha)


def tape_strands(cv):
    lp = 0.5 * (D.LEFT_PACKS["900"] + D.LEFT_PACKS["456"])
    rp = 0.5 * (D.RIGHT_PACKS["900"] + D.RIGHT_PACKS["456"])
    gl = (D.LEFT_GUIDE[0] - D.GUIDE_R * 0.7, D.LEFT_GUIDE[1] + D.K * D.GUIDE_R * 0.7)
    gr = (D.RIGHT_GUIDE[0] + D.GUIDE_R * 0.7, D.RIGHT_GUIDE[1] + D.K * D.GUIDE_R * 0.7)
    tl = D.tangent_point(D.LEFT_SPINDLE[0], D.LEFT_SPINDLE[1], lp, gl[0], gl[1], +1)
    tr = D.tangent_point(D.RIGHT_SPINDLE[0], D.RIGHT_SPINDLE[1], rp, gr[0], gr[1], -1)
    _tape_ribbon(cv, tl, gl)
    _tape_ribbon(cv, gr, tr)


def _plate(cv, seed=51):
    x, y = cv.x, cv.y
    col = M.anodised(cv, DECK_ALU, seed, brush=0.05, sheen=0.18, grad=0.16)
    # the plate is lit more strongly towards the front
    col = col * (0.92 + 0.10 * smoothstep(0.0, PLATE_FRONT, y))[..., None]
    cv.over(col, 1.0)
    # front edge: rounded lip and the vertical front face
    lip = smoothstep(PLATE_FRONT - 6, PLATE_FRONT, y) * (1 - smoothstep(PLATE_FRONT, PLATE_FRONT + 1, y))
    cv.over(rgb(0xffffff), (lip * 0.35) * np.ones_like(x))
    face = smoothstep(PLATE_FRONT, PLATE_FRONT + 1.0, y)
    fcol = M.anodised(cv, rgb(0x26272a), seed + 1, brush=0.04, sheen=0.05, grad=0.0)
    fcol = fcol * (1.0 - 0.55 * smoothstep(PLATE_FRONT, H, y))[..., None]
    cv.over(fcol, face * np.ones_like(x))
    M.groove_line(cv, 0, PLATE_FRONT + 0.5, W, PLATE_FRONT + 0.5, 1.0, 0.6)
    # corner screws of the plate
    for sx, sy in ((26, 24), (1542, 24), (26, 588), (1542, 588)):
        _deck_screw(cv, sx, sy)
    # maker and model print between the reels
    deck_text(cv, "K307  QUILTANE  TAPE", 784, 44, 24, rgb(0x2a2a2c), FONT_BOLD, tracking=4.0)
    deck_text(cv, "BREVANDT  STUDIO  RECORDER", 784, 70, 12, rgb(0x3a3a3c), FONT_BOLD, tracking=3.5)
    deck_text(cv, "SUPPLY", 170, 470, 13, rgb(0x3a3a3c), FONT_BOLD, tracking=3.0)
    deck_text(cv, "TAKE-UP", 1398, 470, 13, rgb(0x3a3a3c), FONT_BOLD, tracking=3.0)
    _tape_counter(cv, 784, 215)


def _deck_screw(cv, sx, sy):
    reg = cv.region(sx - 14, sy - 10, sx + 14, sy + 10)
    x, y = reg.x, reg.y
    d = np.sqrt((x - sx) ** 2 + ((y - sy) / D.K) ** 2) - 7.0
    reg.over(rgb(0x000000), np.clip(blur(reg.cov(d - 0.8), 0.8 * reg.ss) * 0.5, 0, 1))
    rr = np.sqrt((x - sx) ** 2 + ((y - sy) / D.K) ** 2) / 7.0
    slot = np.maximum(np.abs((x - sx) * 0.8 + (y - sy) / D.K * 0.6) - 1.1, rr * 7.0 - 6.0)
    col = rgb(0xc9cbcf) * (0.7 + 0.3 * (1 - rr))[..., None] * (1.0 - 0.6 * reg.cov(slot))[..., None]
    reg.over(np.clip(col, 0, 1), reg.cov(d))


def _tape_counter(cv, cx, cy):
    reg = cv.region(cx - 70, cy - 40, cx + 70, cy + 40)
    x, y = reg.x, reg.y
    hw, hh = 52.0, 17.0
    body = sd_rrect(x, y, cx - hw, cy - hh, cx + hw, cy + hh, 6)
    reg.shadow(reg.cov(body), (3.0, 4.0), 3.0, 0.45)
    reg.over(rgb(0x151517), reg.cov(body))
    front = sd_rrect(x, y, cx - hw, cy + hh - 2, cx + hw, cy + hh + 5, 4)
    reg.over(rgb(0x0a0a0b), reg.cov(front) * (1 - reg.cov(body)))
    win = sd_rrect(x, y, cx - 40, cy - 9, cx + 22, cy + 8, 2)
    reg.over(rgb(0x050505), reg.cov(win))
    for i, dgt in enumerate("0307"):
        wx = cx - 32.5 + i * 15.5
        wheel = sd_rrect(x, y, wx - 6.5, cy - 8, wx + 6.5, cy + 7, 1.5)
        shade = 0.65 + 0.35 * np.cos((y - cy) / 9.0)
        reg.over(rgb(0x1c1c1e) * shade[..., None] if i < 3 else rgb(0xb0261c) * shade[..., None], reg.cov(wheel))
        deck_text(reg, dgt, wx, cy, 13.5, rgb(0xf0ece0), FONT_BOLD, squash=0.9, alpha=0.95)
    # reset button
    bx = cx + 36
    btn = np.sqrt((x - bx) ** 2 + ((y - cy) / 0.7) ** 2) - 7.0
    reg.over(rgb(0x9a9ca0) * 1.0, reg.cov(btn))
    reg.over(rgb(0xffffff), reg.cov(np.sqrt((x - bx + 2) ** 2 + ((y - cy + 2) / 0.7) ** 2) - 2.5) * 0.35)
    # glass glare
    reg.over(rgb(0xffffff), reg.cov(win) * smoothstep(cy + 2, cy - 8, y) * 0.10)


def _strips(cv):
    for (x0, y0, x1, y1) in (LEFT_STRIP, RIGHT_STRIP):
        reg = cv.region(x0 - 12, y0 - 12, x1 + 12, y1 + 14)
        x, y = reg.x, reg.y
        d = sd_rrect(x, y, x0, y0, x1, y1, 10)
        # bevelled frame of the inset panel
        fr = sd_rrect(x, y, x0 - 4, y0 - 3, x1 + 4, y1 + 3, 13)
        lightf, _ = M.bevel_light(reg, fr, 3.0, 1.0)
        reg.over(np.clip(rgb(0x8d8c88) * lightf[..., None], 0, 1), reg.cov(fr))
        col = M.anodised(reg, STRIP, 61 + int(x0), brush=0.05, sheen=0.05, grad=0.0)
        reg.over(col, reg.cov(d))
        M.inset_well(reg, d, 3.0, 0.7)
    for name in LAMPS:
        draw_key(cv, name, False)
    deck_text(cv, "TRANSPORT", 1183, 514.5, 9.5, rgb(0x8a8a86), FONT_BOLD, tracking=3.0, squash=0.8)
    deck_text(cv, "SPEED  \u00b7  MONITOR", 398, 514.5, 9.5, rgb(0x8a8a86), FONT_BOLD, tracking=3.0, squash=0.8)


def _turntable(cv, cx, cy, theta=0.0):
    """Bare spindle with its platter and hub lock (the empty deck)."""
    reg = cv.region(cx - 130, cy - 90, cx + 130, cy + 90)
    x, y = reg.x, reg.y

    def ell(r, z):
        return np.sqrt((x - cx) ** 2 + ((y - (cy - D.C * z)) / D.K) ** 2) - r

    plat = ell(112.0, 5.0)
    side = np.minimum(np.maximum(ell(112.0, 0.0), -(y - (cy - D.C * 5.0))), plat)
    reg.shadow(reg.cov(ell(112.0, 0.0)), (8.0, 6.0), 5.0, 0.45)
    reg.over(rgb(0x101011), reg.cov(side))
    rr = np.sqrt((x - cx) ** 2 + ((y - (cy - D.C * 5.0)) / D.K) ** 2)
    rubber = rgb(0x1c1c1d) * (0.9 + 0.1 * np.sin(rr * 0.9))[..., None]
    reg.over(rubber, reg.cov(plat))
    ring = np.abs(rr - 100.0) - 2.0
    reg.over(rgb(0x8c8e92), reg.cov(ring) * 0.7)
    # hub lock
    hub_z = 12.0
    hr = np.sqrt((x - cx) ** 2 + ((y - (cy - D.C * hub_z)) / D.K) ** 2)
    ha = np.arctan2((y - (cy - D.C * hub_z)) / D.K, x - cx) - theta
    lobe = np.zeros_like(hr)
    for k in range(3):
        lobe = np.maximum(lobe, smoothstep(0.42, 0.28, np.abs((ha - np.radians(120 * k) + np.pi) % (2 * np.pi) - np.pi)))
    hub = hr - (30.0 + 8.0 * lobe)
    hside = np.minimum(np.maximum(np.sqrt((x - cx) ** 2 + ((y - (cy - D.C * 6.0)) / D.K) ** 2) - 30.0,
                                  -(y - (cy - D.C * hub_z))), hub)
    reg.over(rgb(0x6c6f74), reg.cov(hside))
    env = studio_env(np.broadcast_to(D.N_UP, (reg.H, reg.W, 3)))
    reg.over(np.clip(rgb(0xc8ccd2) * 0.4 + env[..., None] * 0.45, 0, 1), reg.cov(hub))
    cap = np.sqrt((x - cx) ** 2 + ((y - (cy - D.C * (hub_z + 4))) / D.K) ** 2) - 9.0
    reg.over(rgb(0xdadde2), reg.cov(cap))


def _plate_with(tape, hubs):
    cv = Canvas(W, H, SS)
    _plate(cv)
    if hubs:
        _turntable(cv, *D.LEFT_SPINDLE)
        _turntable(cv, *D.RIGHT_SPINDLE)
    if tape:
        tape_strands(cv)
    _strips(cv)
    return cv


def deck_background():
    return _plate_with(tape=True, hubs=False).image("RGB")


# ---------------------------------------------------------------------------
# head block (281 x 265 at 644, 319) and capstan (150 x 201 at 709, 387)
HB_X, HB_Y = 644, 319
CAP_X, CAP_Y = 709, 387


def _box(cv, x0, x1, yb0, yb1, z0, z1, rad, top_col, face_col, shadow=True):
    """A rounded block standing on the deck: deck-contact screen rows yb0..yb1,
    heights z0..z1.  Draws shadow, front face and top face."""
    x, y = cv.x, cv.y
    ty0, ty1 = yb0 - D.C * z1, yb1 - D.C * z1
    top = sd_rrect(x, y, x0, ty0, x1, ty1, rad * D.K + 1)
    body = sd_rrect(x, y, x0, ty0, x1, yb1 - D.C * z0, rad * D.K + 1)
    if shadow:
        cv.shadow(cv.cov(body), offset=(0.47 * (z1 - z0), 0.35 * (z1 - z0)), sigma=3.0, opacity=0.55)
    face = cv.cov(body) * (1 - cv.cov(top))
    fshade = 0.75 + 0.25 * smoothstep(ty1 + D.C * (z1 - z0), ty1, y)
    cv.over(np.clip(face_col * fshade[..., None], 0, 1), face)
    light, _ = M.bevel_light(cv, top, 3.0, 0.8)
    cv.over(np.clip(top_col * light[..., None], 0, 1), cv.cov(top))
    return top


def _post(cv, cx, yb, r, z0, z1, colour=rgb(0xc6cad0), cap_r=None):
    """A vertical chrome cylinder (guide post, capstan shaft)."""
    x, y = cv.x, cv.y
    ytop = yb - D.C * z1
    ybot = yb - D.C * z0
    u = np.clip((x - cx) / r, -1, 1)
    body = np.maximum(np.abs(x - cx) - r, np.maximum(ytop - y, y - (ybot + D.K * r * np.sqrt(1 - u ** 2))))
    nrm = np.stack(np.broadcast_arrays(u, 0 * u, np.sqrt(1 - u ** 2)), -1).astype(F32)
    shade = colour * (0.25 + 0.45 * lambert(nrm)[..., None]) + (studio_env(nrm) * 0.55 + blinn(nrm, 50) * 0.7)[..., None]
    cv.over(np.clip(shade, 0, 1), cv.cov(body))
    cr = cap_r if cap_r is not None else r
    topd = np.sqrt((x - cx) ** 2 + ((y - ytop) / D.K) ** 2) - cr
    env = studio_env(np.broadcast_to(D.N_UP, (cv.H, cv.W, 3)))
    cv.over(np.clip(colour * 0.45 + env[..., None] * 0.5, 0, 1), cv.cov(topd))


def _head(cv, cx, yb, w, z0, z1, ox, oy, colour=rgb(0xb4b8be)):
    """A tape head: a rounded metal can standing on the head plate, its polished
    contour facing the tape, with the dark gap line in the middle."""
    x, y = cv.x, cv.y
    cx, yb = cx + ox, yb + oy
    ytop, ybot = yb - D.C * z1, yb - D.C * z0
    hw = w / 2.0
    depth = 12.0 * D.K            # apparent depth of the head's top face
    u = np.clip((x - cx) / hw, -1, 1)
    # front face: a cylinder across the head, lit from the upper left
    front = np.maximum(np.abs(x - cx) - hw, np.maximum(ytop - y, y - ybot))
    nrm = np.stack(np.broadcast_arrays(u * 0.9, 0 * u - 0.15, np.sqrt(np.clip(1 - 0.81 * u ** 2, 0, 1))), -1).astype(F32)
    nrm /= np.linalg.norm(nrm, axis=-1, keepdims=True)
    col = colour * (0.25 + 0.45 * lambert(nrm)[..., None]) + (studio_env(nrm) * 0.45 + blinn(nrm, 60) * 0.9)[..., None]
    cv.shadow(cv.cov(front), offset=(5.0, 3.0), sigma=2.5, opacity=0.45)
    cv.over(np.clip(col, 0, 1), cv.cov(front))
    # top face
    top = sd_rrect(x, y, cx - hw, ytop - depth, cx + hw, ytop + 0.5, 3.0)
    env = studio_env(np.broadcast_to(D.N_UP, (cv.H, cv.W, 3)))
    cv.over(np.clip(colour * 0.35 + env[..., None] * 0.35, 0, 1), cv.cov(top))
    cv.over(rgb(0x000000), cv.cov(np.abs(top) - 0.4) * 0.35)
    # the head gap and the two mounting screws on top
    gap = sd_segment(x, y, cx, ytop + 2.0, cx, ybot - 2.0, 0.45)
    cv.over(rgb(0x101010), cv.cov(gap) * 0.85)
    for dx in (-hw * 0.55, hw * 0.55):
        sc = np.sqrt((x - cx - dx) ** 2 + ((y - (ytop - depth * 0.5)) / D.K) ** 2) - 2.2
        cv.over(rgb(0x2a2a2c), cv.cov(sc))


def _head_block(cv, tape, ox=0.0, oy=0.0):
    """Head block drawn in page coordinates shifted by (ox, oy)."""
    def sx(v):
        return v + ox

    def sy(v):
        return v + oy
    x, y = cv.x, cv.y
    # head plate: a raised gunmetal plate with chamfered edges
    top = _box(cv, sx(680), sx(888), sy(376), sy(548), 0.0, 6.0, 16, rgb(0x56585c), rgb(0x26272a))
    pl = M.anodised(cv, rgb(0x5a5c60), 81, brush=0.05, sheen=0.15, grad=0.0)
    lp, _ = M.bevel_light(cv, top, 3.0, 0.9)
    cv.over(np.clip(pl * lp[..., None], 0, 1), cv.cov(top))
    # head cover
    ctop = _box(cv, sx(694), sx(874), sy(384), sy(494), 6.0, 34.0, 16, rgb(0x1d1e21), rgb(0x101113))
    crinkle = value_noise((cv.H, cv.W), 1.2 * cv.ss, 1.2 * cv.ss, 83, octaves=2)
    shell, _ = M.bevel_light(cv, ctop, 11.0, 1.3)
    sheen = np.exp(-(((x - sx(740)) / 60.0) ** 2 + ((y - sy(380)) / 30.0) ** 2)) * 0.10
    cv.over(np.clip(rgb(0x222327) * (1.0 + 0.08 * crinkle)[..., None] * shell[..., None] + sheen[..., None], 0, 1),
            cv.cov(ctop))
    # small brass name plate
    plate = sd_rrect(x, y, sx(748), sy(402), sx(820), sy(420), 3)
    cv.shadow(cv.cov(plate), offset=(0.8, 1.2), sigma=1.0, opacity=0.6)
    brass = M.anodised(cv, rgb(0x9c7e48), 71, brush=0.06, sheen=0.3, grad=0.0)
    li, _ = M.bevel_light(cv, plate, 1.5, 1.0)
    cv.over(np.clip(brass * li[..., None], 0, 1), cv.cov(plate))
    deck_text(cv, "K307", sx(784), sy(411.5), 14, rgb(0x1c160c), FONT_BOLD, tracking=2.0, squash=0.8)
    deck_text(cv, "BREVANDT", sx(784), sy(446), 9.0, rgb(0x6a6a6e), FONT_BOLD, tracking=3.0)
    # heads between cover and tape line
    for hx in (706.0, 738.0, 830.0, 862.0):
        _head(cv, hx, D.TAPE_LINE_Y - 1.0, 24.0, 6.0, 27.0, ox, oy)
    # guide posts on the deck, just outside the head plate
    for gx in (D.LEFT_GUIDE[0], D.RIGHT_GUIDE[0]):
        _post(cv, sx(gx), sy(D.TAPE_LINE_Y), D.GUIDE_R, 0.0, 32.0, cap_r=D.GUIDE_R + 3.0)
    if tape:
        ty = D.TAPE_LINE_Y + D.K * D.GUIDE_R * 0.3
        _tape_ribbon(cv, (sx(D.LEFT_GUIDE[0] - D.GUIDE_R * 0.7), sy(D.TAPE_LINE_Y + D.K * D.GUIDE_R * 0.7)),
                     (sx(D.LEFT_GUIDE[0]), sy(D.TAPE_LINE_Y + D.K * D.GUIDE_R)))
        _tape_ribbon(cv, (sx(D.LEFT_GUIDE[0]), sy(ty)), (sx(D.RIGHT_GUIDE[0]), sy(ty)))
        _tape_ribbon(cv, (sx(D.RIGHT_GUIDE[0]), sy(D.TAPE_LINE_Y + D.K * D.GUIDE_R)),
                     (sx(D.RIGHT_GUIDE[0] + D.GUIDE_R * 0.7), sy(D.TAPE_LINE_Y + D.K * D.GUIDE_R * 0.7)))
    # guide flanges over the tape
    for gx in (D.LEFT_GUIDE[0], D.RIGHT_GUIDE[0]):
        for zf in (7.0, 23.5):
            fl = np.sqrt((x - sx(gx)) ** 2 + ((y - sy(D.TAPE_LINE_Y - D.C * zf)) / D.K) ** 2) - (D.GUIDE_R + 3.0)
            if zf < 10:
                continue  # the lower flange hides behind the tape
            env = studio_env(np.broadcast_to(D.N_UP, (cv.H, cv.W, 3)))
            cv.over(np.clip(rgb(0xc6cad0) * 0.45 + env[..., None] * 0.5, 0, 1), cv.cov(fl))
        _post(cv, sx(gx), sy(D.TAPE_LINE_Y), D.GUIDE_R * 0.8, 23.5, 32.0, cap_r=D.GUIDE_R + 3.0)


def head_block(tape=True):
    cv = Canvas(281, 265, 3)
    _head_block(cv, tape, -HB_X, -HB_Y)
    return cv.image()


def _capstan(cv, theta, tape, ox, oy):
    x, y = cv.x, cv.y
    cx = D.CAPSTAN[0] + ox
    # capstan shaft behind the tape
    _post(cv, cx, D.CAPSTAN[1] + oy, D.CAPSTAN_R, 0.0, 50.0, colour=rgb(0xd0d4da))
    if tape:
        _tape_ribbon(cv, (cx - 75, D.TAPE_LINE_Y + D.K * D.GUIDE_R * 0.3 + oy),
                     (cx + 75, D.TAPE_LINE_Y + D.K * D.GUIDE_R * 0.3 + oy))
    # pinch roller in front of the tape
    px, pyb = D.PINCH[0] + ox, D.PINCH[1] + oy
    r = D.PINCH_R
    z0, z1 = 3.0, 40.0
    ytop = pyb - D.C * z1
    u = np.clip((x - px) / r, -1, 1)
    side = np.maximum(np.abs(x - px) - r, np.maximum(ytop - y, y - (pyb - D.C * z0 + D.K * r * np.sqrt(1 - u ** 2))))
    cv.shadow(cv.cov(side), offset=(15.0, 12.0), sigma=4.0, opacity=0.45)
    nrm = np.stack(np.broadcast_arrays(u, 0 * u + 0.0, np.sqrt(1 - u ** 2)), -1).astype(F32)
    rubber = rgb(0x151516) * (0.45 + 0.8 * lambert(nrm)[..., None]) + (blinn(nrm, 12) * 0.12)[..., None]
    cv.over(np.clip(rubber, 0, 1), cv.cov(side))
    ru = x - px
    rv = (y - ytop) / D.K
    rr = np.sqrt(ru * ru + rv * rv)
    ang = np.arctan2(rv, ru) - theta
    topm = cv.cov(rr - r)
    cv.over(rgb(0x1e1e20) * (0.9 + 0.1 * np.cos(rr * 0.7))[..., None], topm)
    hub = cv.cov(rr - 21.0)
    env = studio_env(np.broadcast_to(D.N_UP, (cv.H, cv.W, 3)))
    cv.over(np.clip(rgb(0xc4c8ce) * 0.45 + env[..., None] * 0.45 + 0.04 * np.sin(rr * 1.7)[..., None], 0, 1), hub)
    # three screws and an index mark on the hub, turning with the roller
    for k in range(3):
        a = theta + np.radians(120 * k)
        hx, hy = 12.5 * np.cos(a), 12.5 * np.sin(a)
        sd = np.sqrt((ru - hx) ** 2 + (rv - hy) ** 2) - 3.6
        cv.over(rgb(0x3a3c40), cv.cov(sd))
        hexd = np.sqrt((ru - hx) ** 2 + (rv - hy) ** 2) - 1.6
        cv.over(rgb(0x0c0c0c), cv.cov(hexd))
    mark = np.maximum(np.abs(np.sin(ang) * rr) - 1.5, np.maximum(rr - 33.0, 25.0 - rr)) + 100.0 * (np.cos(ang) < 0)
    cv.over(rgb(0xe8e4d8), cv.cov(mark) * 0.85)
    cap = cv.cov(rr - 5.0)
    cv.over(rgb(0xe2e5ea), cap)
    # the arm that carries the roller, to a pivot on the right
    ax0, ay0 = px, ytop - 2.0
    ax1, ay1 = px + 58.0, ytop - 18.0
    arm = sd_segment(x, y, ax0, ay0, ax1, ay1, 5.5)
    cv.shadow(cv.cov(arm), offset=(3.0, 3.0), sigma=2.0, opacity=0.4)
    nrm_arm = normals_from_height(np.clip(-arm / 5.5, 0, 1) * 3.0, 1.0 / cv.ss)
    cv.over(np.clip(rgb(0x2e2f33) * (0.5 + 0.7 * lambert(nrm_arm)[..., None]) + (blinn(nrm_arm, 40) * 0.35)[..., None], 0, 1),
            cv.cov(arm))
    piv = np.sqrt((x - ax1) ** 2 + ((y - ay1) / D.K) ** 2) - 8.0
    cv.over(np.clip(rgb(0xb0b4ba) * 0.5 + env[..., None] * 0.4, 0, 1), cv.cov(piv))
    cv.over(rgb(0xd8dbe0), cv.cov(np.sqrt((x - ax1) ** 2 + ((y - ay1) / D.K) ** 2) - 3.0))
    hubc = cv.cov(sd_circle(x, y, ax0, ay0, 4.0))
    cv.over(rgb(0xe2e5ea), hubc)


def capstan_strip(n=90):
    frames = []
    for i in range(n):
        cv = Canvas(150, 201, 3)
        _capstan(cv, 2 * np.pi * i / n, True, -CAP_X, -CAP_Y)
        x, y = cv.x, cv.y
        edge = np.minimum(np.minimum(x, 150 - x), np.minimum(y, 201 - y))
        cv.px *= smoothstep(0.0, 3.0, edge)[..., None]
        frames.append(cv.image())
    return stack_frames(frames)


def empty_deck():
    """The deck with bare hubs and no tape: opaque over the deck plate and the
    head block, transparent over the transport strips."""
    cv = _plate_with(tape=False, hubs=True)
    _head_block(cv, False)
    _capstan(cv, 0.0, False, 0.0, 0.0)
    x, y = cv.x, cv.y
    alpha = 1.0 - smoothstep(500.0, 507.0, y) + 0 * x
    hb = cv.cov(sd_rrect(x, y, 646, 300, 923, 592, 20))
    alpha = np.maximum(alpha, hb)
    cv.px *= alpha[..., None]
    return cv.image()
