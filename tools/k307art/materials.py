"""Surface materials shared by the panels, deck and controls: brushed and
anodised aluminium, walnut, silk-screen print, bevels, screws."""

import numpy as np
from .canvas import (F32, LIGHT, rgb, mix, smoothstep, blur, blur_fast, value_noise, normals_from_height, lambert,
                     blinn, studio_env, text_mask, text_width, sd_circle, sd_rrect, sd_segment, shift, FONT_BOLD)

# palette of the machine
GRAPHITE = rgb(0x2b2d30)        # anodised electronics panels
GRAPHITE_DARK = rgb(0x1c1d1f)
DECK_ALU = rgb(0xa9abab)        # brushed deck plate
INK = rgb(0xe9e4d6)             # warm off-white silk screen
INK_DIM = rgb(0x9a968c)
ACCENT = rgb(0xd59a3a)          # amber accent print
WALNUT_DARK = rgb(0x2a160b)
WALNUT_MID = rgb(0x5a3216)
WALNUT_LIGHT = rgb(0x8a5428)


def brushed(shape, seed, streak=90.0, fine=0.6, ss=1):
    """Horizontal brushing pattern, zero mean, roughly unit variance (array px)."""
    h, w = shape
    rng = np.random.default_rng(seed)
    cols = int(np.ceil(w / (streak * ss))) + 2
    coarse = rng.standard_normal((h, cols)).astype(F32)
    # neighbouring rows are a little correlated, as real brushing is
    coarse = blur(coarse, 0.6 * ss, axes=(0,))
    xs = np.arange(w, dtype=F32) / (streak * ss)
    x0 = np.floor(xs).astype(np.int64)
    t = (xs - x0).astype(F32)
    t = t * t * (3 - 2 * t)
    streaks = coarse[:, x0] * (1 - t) + coarse[:, x0 + 1] * t
    rows = rng.standard_normal((h, 1)).astype(F32)
    out = streaks * (1.0 - fine) + rows * fine
    return out / (out.std() + 1e-6)


def anodised(cv, base, seed, brush=0.035, sheen=0.10, grad=0.10, region=None):
    """Colour field of an anodised, finely brushed panel for the whole canvas."""
    H, W = cv.H, cv.W
    b = brushed((H, W), seed, streak=140.0, fine=0.55, ss=cv.ss)
    y = cv.y / cv.h
    x = cv.x / cv.w
    light = 1.0 + grad * (0.5 - y) - 0.05 * (x - 0.3) ** 2
    # broad, soft reflection of the studio light across the panel
    sheen_band = sheen * np.exp(-((x - 0.28) / 0.35) ** 2) * np.exp(-((y - 0.1) / 0.9) ** 2)
    large = value_noise((H // 8 + 1, W // 8 + 1), 40, 40, seed + 7, octaves=2)
    large = np.repeat(np.repeat(large, 8, 0), 8, 1)[:H, :W]
    col = base[None, None, :] * (light + brush * b + 0.015 * large)[..., None] + sheen_band[..., None] * 0.35
    return np.clip(col, 0, 1).astype(F32)


def walnut(cv, seed, y0=0.0, y1=None, x0=0.0, x1=None, scale=1.0):
    """Walnut veneer with lacquer for the rectangle (x0, y0)-(x1, y1); returns colour field."""
    H, W = cv.H, cv.W
    y1 = cv.h if y1 is None else y1
    x1 = cv.w if x1 is None else x1
    x = cv.x
    y = cv.y
    warp = value_noise((H, W), 260 * cv.ss * scale, 26 * cv.ss * scale, seed, octaves=3)
    warp2 = value_noise((H, W), 60 * cv.ss * scale, 9 * cv.ss * scale, seed + 1, octaves=2)
    t = (y - y0) / (4.2 * scale) + 3.0 * warp + 0.6 * warp2
    rings = 0.5 + 0.5 * np.sin(t * 2 * np.pi * 0.45)
    rings = rings ** 2.2
    fine = value_noise((H, W), 30 * cv.ss * scale, 0.8 * cv.ss * scale, seed + 2, octaves=2)
    pores = np.clip(value_noise((H, W), 6 * cv.ss * scale, 0.6 * cv.ss * scale, seed + 3) - 0.55, 0, 1) * 2.0
    v = 0.45 * rings + 0.25 * (0.5 + 0.5 * warp) + 0.12 * fine
    col = mix(WALNUT_DARK[None, None, :], WALNUT_MID[None, None, :], np.clip(v, 0, 1)[..., None])
    col = mix(col, WALNUT_LIGHT[None, None, :], np.clip(rings * 0.35 * (0.5 + 0.5 * warp2), 0, 1)[..., None])
    col = col * (1.0 - 0.35 * pores[..., None])
    # lacquer: soft sheen near the upper edge and a rounded-edge look
    yy = (y - y0) / max(1e-3, (y1 - y0))
    edge_light = 0.20 * np.exp(-((yy - 0.12) / 0.10) ** 2) + 0.05
    edge_dark = 0.45 * smoothstep(0.75, 1.0, yy) + 0.25 * smoothstep(0.1, 0.0, yy)
    col = col * (1.0 - edge_dark[..., None]) + edge_light[..., None] * rgb(0xf0d8b8) * 0.5
    return np.clip(col, 0, 1).astype(F32)


def bevel_light(cv, sdf, width, strength=1.0, profile="round"):
    """Lighting factor (around 1.0) for a raised shape with edges of `width` (output px)."""
    d = np.clip(-sdf / width, 0.0, 1.0)
    if profile == "round":
        hgt = np.sqrt(1.0 - (1.0 - d) ** 2)
    else:
        hgt = d
    n = normals_from_height(hgt * width, 1.0 / cv.ss)
    flat = LIGHT[2]
    return (1.0 + strength * ((n @ LIGHT) - flat) * 1.6).astype(F32), n


def text_region(cv, text, x, y, size, path=FONT_BOLD, tracking=0.0):
    w = text_width(text, size, path, tracking)
    return cv.region(x - w - size, y - 2 * size, x + w + size, y + 2 * size)


def print_text(cv, text, x, y, size, colour=INK, path=FONT_BOLD, anchor="mm", tracking=0.0, alpha=0.96):
    r = text_region(cv, text, x, y, size, path, tracking)
    m = text_mask(r, text, x, y, size, path, anchor, tracking)
    r.over(colour, m * alpha)


def engrave_text(cv, text, x, y, size, colour=INK, path=FONT_BOLD, anchor="mm", tracking=0.0, alpha=0.95):
    """Paint-filled engraving: a dark lip above-left, a light lip below-right, then the fill."""
    cv = text_region(cv, text, x, y, size, path, tracking)
    m = text_mask(cv, text, x, y, size, path, anchor, tracking)
    s = cv.ss
    cv.over(rgb(0x000000), np.clip(shift(m, -0.5 * s, -0.6 * s) - m, 0, 1) * 0.6)
    cv.over(rgb(0xffffff), np.clip(shift(m, 0.4 * s, 0.5 * s) - m, 0, 1) * 0.18)
    cv.over(colour, m * alpha)
    return m


def panel_screw(cv, cx, cy, r, angle=0.5, kind="phillips", metal=rgb(0xc9ccd0)):
    """Countersunk panel screw."""
    cv = cv.region(cx - r - 6, cy - r - 6, cx + r + 6, cy + r + 6)
    x, y = cv.x, cv.y
    d = sd_circle(x, y, cx, cy, r)
    # countersink shadow ring
    cv.shadow(cv.cov(d - 0.6), offset=(0.2, 0.5), sigma=0.8, opacity=0.55)
    rr = np.sqrt((x - cx) ** 2 + (y - cy) ** 2) / r
    hgt = np.sqrt(np.clip(1.0 - rr ** 2, 0, 1)) * r * 0.35
    ca, sa = np.cos(angle), np.sin(angle)
    u = (x - cx) * ca + (y - cy) * sa
    v = -(x - cx) * sa + (y - cy) * ca
    slot_w = r * 0.16
    if kind == "phillips":
        slot = np.minimum(np.maximum(np.abs(u) - slot_w, np.abs(v) - r * 0.62),
                          np.maximum(np.abs(v) - slot_w, np.abs(u) - r * 0.62))
    else:
        slot = np.maximum(np.abs(v) - slot_w, np.abs(u) - r * 0.85)
    slot_m = cv.cov(slot)
    hgt = hgt - slot_m * r * 0.25
    n = normals_from_height(hgt, 1.0 / cv.ss)
    env = studio_env(n)
    col = metal * (0.35 + 0.45 * lambert(n)[..., None]) + (env * 0.35)[..., None] + (blinn(n, 40) * 0.5)[..., None]
    col = col * (1.0 - 0.55 * slot_m[..., None])
    cv.over(np.clip(col, 0, 1), cv.cov(d))


def groove_line(cv, x0, y0, x1, y1, width=1.0, depth=0.5):
    """A thin machined groove (dark line with a light lower lip)."""
    cv = cv.region(min(x0, x1) - 4, min(y0, y1) - 4, max(x0, x1) + 4, max(y0, y1) + 4)
    x, y = cv.x, cv.y
    d = sd_segment(x, y, x0, y0, x1, y1, width * 0.5)
    cv.over(rgb(0x000000), cv.cov(d) * depth)
    d2 = sd_segment(x, y, x0 + 0.0, y0 + width * 0.9, x1, y1 + width * 0.9, width * 0.35)
    cv.over(rgb(0xffffff), cv.cov(d2) * depth * 0.22)


def inset_well(cv, sdf, depth_px=3.0, opacity=0.7):
    """Darkening inside a recess: shadow cast by the upper-left rim into the well."""
    inside = cv.cov(sdf)
    rim = 1.0 - inside
    sh = shift(rim, 0.35 * depth_px * cv.ss, depth_px * cv.ss)
    sh = blur_fast(sh, depth_px * 0.8 * cv.ss)
    cv.over(rgb(0x000000), np.clip(sh * inside * opacity, 0, 1))
    # light catch on the lower-right inner wall
    lip = np.clip(shift(rim, -0.4 * cv.ss, -1.0 * cv.ss) * inside, 0, 1)
    cv.over(rgb(0xffffff), blur(lip, 0.6 * cv.ss) * 0.12)
