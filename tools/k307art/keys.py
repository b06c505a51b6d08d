"""Square lamp keys: translucent coloured caps in a black bezel, dark in the
top frame and lit from behind in the bottom frame.  The legend is an opaque light
print: light on the dark cap, a dark silhouette on the lit one."""

import numpy as np
from .canvas import (Canvas, F32, rgb, mix, smoothstep, blur, shift, sd_rrect, normals_from_height, lambert, blinn,
                     studio_env, text_mask, text_width, FONT_BOLD, value_noise)
from .pngout import stack_frames

KEY_COLOURS = {
    "red": rgb(0xe3281c),
    "yellow": rgb(0xf4c21a),
    "blue": rgb(0x2b7fe8),
    "amber": rgb(0xf58a16),
    "green": rgb(0x2cc24e),
    "purple": rgb(0xa050ea),
}


def _layout(w, h, text):
    """Where a key's parts lie (output px): bezel and cap as (x0, y0, x1, y1, radius),
    and the legend as (centre x, centre y, size)."""
    m = 4.0
    bezel = (m, m - 0.5, w - m, h - m - 1.0, 8.0)
    cap = (m + 6.0, m + 5.5, w - m - 6.0, h - m - 6.5, 4.5)
    cx0, cy0 = w / 2.0, (cap[1] + cap[3]) / 2.0
    size = min(26.0, (w - 30) / max(1.0, text_width(text, 1.0)) * 0.92)
    if len(text) <= 2:
        size = 30.0
    elif len(text) == 3:
        size = 27.0
    return bezel, cap, (cx0, cy0 + 0.5, size)


def label_coverage(w, h, text, ss=4):
    """Per-pixel coverage of a key's legend and of its cap, as the painter draws them
    (arrays of h x w), for the legibility check of the artwork tests."""
    cv = Canvas(w, h, ss)
    _, cap, (lx, ly, size) = _layout(w, h, text)
    capm = cv.cov(sd_rrect(cv.x, cv.y, *cap))
    legend = text_mask(cv, text, lx, ly, size, FONT_BOLD, "mm") * capm
    return _reduce(legend, ss), _reduce(capm, ss)


def _reduce(a, ss):
    h, w = a.shape[0] // ss, a.shape[1] // ss
    return a.reshape(h, ss, w, ss).mean(axis=(1, 3))


def _key(w, h, text, colour_name, lit, ss=4, seed=5):
    cv = Canvas(w, h, ss)
    x, y = cv.x, cv.y
    base = KEY_COLOURS[colour_name]
    m = 4.0
    bezel_rect, cap_rect, (lx, ly, size) = _layout(w, h, text)
    bezel = sd_rrect(x, y, *bezel_rect)
    # shadow of the key assembly on the panel well
    cv.shadow(cv.cov(bezel), offset=(0.8, 2.2), sigma=2.2, opacity=0.75)
    bl = np.clip(-bezel / 3.0, 0, 1)
    n = normals_from_height(np.sqrt(bl) * 3.0, 1.0 / ss)
    bez_col = rgb(0x16171a) * (0.55 + 0.7 * lambert(n)[..., None]) + (blinn(n, 35) * 0.35 + studio_env(n) * 0.06)[..., None]
    cv.over(np.clip(bez_col, 0, 1), cv.cov(bezel))
    gap = sd_rrect(x, y, m + 4.5, m + 4.0, w - m - 4.5, h - m - 5.0, 5.5)
    cv.over(rgb(0x030303), cv.cov(gap))
    cap = sd_rrect(x, y, *cap_rect)
    capm = cv.cov(cap)
    # cap is slightly domed with rounded edges
    ce = np.clip(-cap / 4.0, 0, 1)
    hc = np.sqrt(ce) * 2.2
    cx0, cy0 = w / 2.0, (cap_rect[1] + cap_rect[3]) / 2.0
    hc = hc + 1.0 - (((x - cx0) / (w * 0.6)) ** 2 + ((y - cy0) / (h * 0.6)) ** 2)
    nc = normals_from_height(hc, 1.0 / ss)
    diff = lambert(nc)
    spec = blinn(nc, 70)
    env = studio_env(nc)
    tex = value_noise((cv.H, cv.W), 2 * ss, 2 * ss, seed, octaves=2)
    legend = text_mask(cv, text, lx, ly, size, FONT_BOLD, "mm")
    if lit:
        glow = np.exp(-(((x - cx0) / (w * 0.42)) ** 2 + ((y - cy0) / (h * 0.42)) ** 2))
        col = mix(base * 0.78, mix(base, rgb(0xffffff), 0.45), glow[..., None])
        col = col * (0.96 + 0.04 * tex[..., None]) + (spec * 0.35)[..., None]
        cv.over(np.clip(col, 0, 1), capm)
        # legend: the opaque print holds back the light and reads as a dark silhouette
        cv.over(base * 0.10 + 0.02, legend * capm * 0.95)
        # light spilling onto the bezel and around the key
        outside = np.clip(cap, 0, None)
        halo = np.exp(-outside / 5.0) * (cap > 0)
        cv.add_light(base * 0.9, np.clip(halo * 0.35 * cv.cov(bezel), 0, 1))
        far = np.exp(-np.clip(bezel, 0, None) / 3.0) * (bezel > 0)
        cv.add_light(base, np.clip(far * 0.30, 0, 1))
    else:
        col = base * (0.16 + 0.16 * diff[..., None]) * (0.97 + 0.03 * tex[..., None])
        col = col + (spec * 0.55 + env * 0.05)[..., None]
        cv.over(np.clip(col, 0, 1), capm)
        # legend: the light print catches the room light on the dark cap
        cv.over(rgb(0xd6d0c4), legend * capm * 0.88)
        cv.over(rgb(0xffffff), (spec * 0.25) * capm)
    # thin specular line along the upper edge of the cap
    top = capm * smoothstep(2.5, 0.0, -cap) * smoothstep(cy0, cy0 - h * 0.35, y)
    cv.over(rgb(0xffffff), top * 0.22)
    return cv.image()


def lamp_key(w, h, text, colour_name):
    """Two frames: dark key on top, lit key below."""
    return stack_frames([_key(w, h, text, colour_name, False), _key(w, h, text, colour_name, True)])
