"""Rotary knob film strips.

Every knob sweeps the same arc: frame 0 points at about 7 o'clock and the last
frame at about 5 o'clock, clockwise, so knobs of every size read alike.
Only the marker, the knurling and the pointer turn; lighting and shadows stay
put, like in a photograph of a real knob turned between shots.
"""

import numpy as np
from .canvas import (Canvas, F32, LIGHT, rgb, mix, smoothstep, blur_fast, shift, normals_from_height,
                     lambert, blinn, studio_env, value_noise, grain, sd_segment)

SWEEP_START = -150.0  # degrees clockwise from 12 o'clock
SWEEP_END = 150.0


def sweep_angle(i, n):
    return np.radians(SWEEP_START + (SWEEP_END - SWEEP_START) * (i / float(n - 1)))


def pointer_shape(st, cx, cy, R, th):
    """The pointer of a knob turned to angle th (radians clockwise from up) as a
    stroke: (ax, ay, bx, by, half width); a dot is a stroke of no length."""
    R_top = R * st.top_ratio
    R_cap = R_top * st.cap_ratio
    if st.marker == "dot":
        rho = R_cap * 0.72 if st.marker_on == "cap" else (R_cap + R_top) * 0.5
        mx, my = cx + rho * np.sin(th), cy - rho * np.cos(th)
        return mx, my, mx, my, R * 0.075 if st.marker_on == "cap" else R * 0.07
    r0 = R_cap * 0.15 if st.marker == "line" else R_cap * 0.9
    r1 = R_top * 0.98
    return cx + r0 * np.sin(th), cy - r0 * np.cos(th), cx + r1 * np.sin(th), cy - r1 * np.cos(th), R * 0.045


def pointer_sdf(x, y, shape):
    ax, ay, bx, by, hw = shape
    if ax == bx and ay == by:
        return np.sqrt((x - ax) ** 2 + (y - ay) ** 2) - hw
    return sd_segment(x, y, ax, ay, bx, by, hw)


class KnobStyle:
    def __init__(self, **kw):
        self.body = kw.get("body", rgb(0x161618))          # skirt/body colour
        self.body_gloss = kw.get("body_gloss", 0.55)
        self.knurl = kw.get("knurl", 36)                    # ridge count (0 = smooth)
        self.knurl_depth = kw.get("knurl_depth", 0.9)
        self.cap = kw.get("cap", "spun")                    # spun | matte | gloss
        self.cap_colour = kw.get("cap_colour", rgb(0xb9bcc0))
        self.cap_ratio = kw.get("cap_ratio", 0.62)           # cap radius / top radius
        self.top_ratio = kw.get("top_ratio", 0.84)           # top face radius / skirt radius
        self.marker = kw.get("marker", "dot")               # dot | line | notch
        self.marker_colour = kw.get("marker_colour", rgb(0xf4f1e8))
        self.marker_on = kw.get("marker_on", "cap")          # cap | top
        self.ring = kw.get("ring", None)                     # accent ring colour on the top face
        self.metal_body = kw.get("metal_body", False)        # silver skirt instead of plastic


def _polar(cv, cx, cy):
    """Per-pixel radius and angle (clockwise from up) around the knob centre."""
    x, y = cv.x, cv.y
    dx = x - cx
    dy = y - cy
    r = np.sqrt(dx * dx + dy * dy)
    phi = np.arctan2(dx, -dy)  # clockwise from up
    return r, phi


def render_knob_frames(w, h, cx, cy, R, n, style, ss=4, seed=1, frames=None):
    """Render `n` frames of a knob of skirt radius R centred at (cx, cy) in a w x h frame."""
    st = style
    cv0 = Canvas(w, h, ss)
    r, phi = _polar(cv0, cx, cy)
    x, y = cv0.x, cv0.y
    px = 1.0 / ss
    R_top = R * st.top_ratio
    R_cap = R_top * st.cap_ratio

    # ----- static layers: cast shadow and ambient occlusion on the panel -----
    body_mask = cv0.cov(r - R)
    base = np.zeros((cv0.H, cv0.W, 4), F32)
    sh = shift(body_mask, 0.22 * R * ss * 0.35, 0.22 * R * ss)
    soft = blur_fast(sh, 0.16 * R * ss)
    contact = blur_fast(body_mask, 0.05 * R * ss)
    shadow_a = np.clip(soft * 0.55 + contact * 0.35, 0.0, 0.85)
    # fade the shadow out before the frame edge so no frame shows a cut
    edge = np.minimum(np.minimum(x, w - x), np.minimum(y, h - y))
    shadow_a = shadow_a * smoothstep(0.0, 5.0, edge)
    base[..., 3] = shadow_a

    # ----- static height profile (without knurls) -----
    # skirt: a shallow cone from R (panel) up to R_top, then a flat top with rounded rim
    cone = smoothstep(R, R_top, r)  # 0 at the outer edge, 1 at the top face
    h_profile = 0.32 * R * cone ** 0.8
    rim = smoothstep(R_top + 0.04 * R, R_top - 0.06 * R, r)
    h_profile = h_profile + 0.05 * R * rim
    # the top face is very slightly domed, which gives it a soft light gradient
    h_profile = h_profile + 0.05 * R * np.clip(1.0 - (r / R_top) ** 2, 0.0, 1.0)
    cap_mask = cv0.cov(r - R_cap)
    # cap sits slightly proud with a small chamfer
    h_cap = 0.03 * R * smoothstep(R_cap + 0.02 * R, R_cap - 0.04 * R, r)
    knurl_zone = smoothstep(R_top - 0.02 * R, R_top + 0.08 * R, r) * smoothstep(R + 0.01 * R, R - 0.12 * R, r)

    # spun-metal ring texture (depends on radius only, so it does not visibly rotate)
    rng_rad = np.linspace(0, R * 1.2, 2048, dtype=F32)
    rs = np.random.default_rng(seed)
    ring_noise = np.cumsum(rs.standard_normal(2048).astype(F32))
    ring_noise = ring_noise - np.convolve(ring_noise, np.ones(64, F32) / 64, mode="same")
    ring_noise = ring_noise / (np.abs(ring_noise).max() + 1e-6)
    fine = rs.standard_normal(2048).astype(F32) * 0.5
    ring_tex = np.interp(np.clip(r, 0, R * 1.2), rng_rad, ring_noise * 0.6 + fine * 0.4).astype(F32)

    light_az = np.arctan2(LIGHT[0], -LIGHT[1])

    out = []
    idx = range(n) if frames is None else frames
    for i in idx:
        th = sweep_angle(i, n)
        a = phi - th
        cv = Canvas(w, h, ss)
        cv.px[...] = base
        hh = h_profile.copy()
        if st.knurl:
            tri = np.abs(((a * st.knurl / (2 * np.pi)) % 1.0) - 0.5) * 2.0  # 0..1 triangle
            ridge = smoothstep(0.0, 1.0, tri)
            hh = hh + st.knurl_depth * R * 0.045 * ridge * knurl_zone
        hh = hh + h_cap
        n_ = normals_from_height(hh, px)
        diff = lambert(n_)
        env = studio_env(n_)
        spec = blinn(n_, 60.0)
        spec_wide = blinn(n_, 14.0)

        # body (plastic or metal)
        if st.metal_body:
            body_col = st.body * (0.35 + 0.55 * diff[..., None]) + env[..., None] * st.body * 0.55
            body_col = body_col + spec[..., None] * 0.5
        else:
            # glossy black plastic: dark body with crisp highlights on the curved edges
            body_col = st.body * (0.35 + 0.9 * diff[..., None]) + (env * 0.10 * st.body_gloss)[..., None] \
                + (spec * 0.7 * st.body_gloss + spec_wide * 0.06 * st.body_gloss)[..., None]
        if st.ring is not None:
            ring_m = cv.cov(np.abs(r - (R_cap + R_top) * 0.5) - (R_top - R_cap) * 0.16)
            body_col = mix(body_col, st.ring * (0.45 + 0.7 * diff[..., None]) + spec[..., None] * 0.4, ring_m[..., None])
        cv.over(body_col, body_mask)

        # cap
        if st.cap == "spun":
            aniso = np.exp(-(np.sin(phi - light_az) ** 2) / 0.05) + 0.55 * np.exp(-(np.sin(phi - light_az - 0.4) ** 2) / 0.3)
            grooves = 1.0 + 0.10 * ring_tex
            cap_col = st.cap_colour * ((0.55 + 0.3 * diff) * grooves)[..., None] + (aniso * 0.28 * grooves)[..., None]
            cap_col = cap_col + (spec * 0.35)[..., None]
            # bevelled edge of the cap catches light
            edge = smoothstep(R_cap - 0.07 * R, R_cap - 0.01 * R, r)
            cap_col = mix(cap_col, (env * 0.9)[..., None] * st.cap_colour + spec[..., None] * 0.6, edge[..., None] * 0.7)
        elif st.cap == "gloss":
            # slightly dished cap: a soft reflection towards the upper left
            dish = np.exp(-(((x - cx + R_cap * 0.35) / (R_cap * 0.7)) ** 2 + ((y - cy + R_cap * 0.45) / (R_cap * 0.5)) ** 2))
            cap_col = st.cap_colour * (0.4 + 0.7 * diff[..., None]) + (env * 0.10 + dish * 0.10)[..., None] + \
                (spec * 0.7)[..., None]
        else:
            cap_col = st.cap_colour * (0.45 + 0.6 * diff[..., None]) + (spec * 0.15)[..., None]
        cv.over(np.clip(cap_col, 0, 1.2), cap_mask)

        # marker
        m = cv.cov(pointer_sdf(x, y, pointer_shape(st, cx, cy, R, th)))
        col = st.marker_colour * ((0.8 + 0.25 * diff[..., None]) if st.marker == "dot" else (0.82 + 0.22 * diff[..., None]))
        cv.over(col, m * 0.96 if st.marker == "dot" else m)
        out.append(cv.image())
    return out
