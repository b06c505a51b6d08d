"""Tape reels seen on the deck: 90 frames per turn for the supply reel, 60 for
the take-up reel, turning clockwise seen from above (360 deg / frames per frame).

Each pixel is ray-cast against the reel's parts (hub lock, top flange with its
windows, tape pack, bottom flange, rims); the part highest along the ray is
shown.  Lighting, brushing highlights and the cast shadow stay fixed while the
windows, label and hub lock turn.
"""

import numpy as np
from .canvas import (Canvas, F32, LIGHT, rgb, mix, smoothstep, blur, blur_fast, upsample, studio_env, blinn,
                     FONT_BOLD, FONT_WIDE)
from . import deckview as D
from .pngout import stack_frames

SS = 3
HUB_R = 30.0
HUB_LOBE = 8.0
HOLE_R = 42.0
CORE_R = 55.0
WIN_IN, WIN_OUT = 72.0, 236.0
SPOKE_HALF = 27.0
RIB_R = 258.0

FLANGES = {
    ("left", "900"): rgb(0x2f63b8),   # blue anodised
    ("left", "456"): rgb(0x9a6a34),   # bronze anodised
    ("right", "900"): rgb(0xb4b8bc),  # natural aluminium
    ("right", "456"): rgb(0xb0b4b8),
}
TAPES = {
    ("left", "900"): rgb(0x3a2618),
    ("left", "456"): rgb(0x2a211c),
    ("right", "900"): rgb(0x3a2618),
    ("right", "456"): rgb(0x1e1b19),
}


def _wrap(a):
    return (a + np.pi) % (2 * np.pi) - np.pi


def _softmax3(a, b, c, k):
    m = np.maximum(np.maximum(a, b), c)
    return m + k * np.log(np.exp((a - m) / k) + np.exp((b - m) / k) + np.exp((c - m) / k))


SPOKE_DIRS = [(np.cos(np.radians(60.0 + 120.0 * k)), np.sin(np.radians(60.0 + 120.0 * k))) for k in range(3)]


def flange_solid_sdf(u, v, theta):
    """Signed distance (negative = metal) of the flange's cut-outs, in deck px,
    for the flange turned by theta.  Works on arrays of any shape."""
    ct, st = np.cos(theta), np.sin(theta)
    ur = u * ct + v * st
    vr = -u * st + v * ct
    r = np.sqrt(ur * ur + vr * vr)
    best = None
    holes = None
    for ca, sa in SPOKE_DIRS:
        along = ur * ca + vr * sa
        across = np.abs(vr * ca - ur * sa)
        d = np.where(along > 0, across, r)
        best = d if best is None else np.minimum(best, d)
        dh = np.sqrt((ur - 205.0 * ca) ** 2 + (vr - 205.0 * sa) ** 2) - 11.0
        holes = dh if holes is None else np.minimum(holes, dh)
    window = _softmax3(WIN_IN - r, r - WIN_OUT, SPOKE_HALF - best, 9.0)
    cut = np.minimum(np.minimum(window, holes), r - HOLE_R)
    return -cut


def _cam_normal_cyl(phi):
    """Camera-space normal of a vertical cylinder wall at deck angle phi."""
    c, s = np.cos(phi), np.sin(phi)
    n = np.stack([c, s * D.V_FWD[1], s * D.V_FWD[2]], -1).astype(F32)
    return n


def _light(n):
    return np.clip(n @ LIGHT, 0.0, 1.0)


class ReelRenderer:
    def __init__(self, side, formula, width):
        self.side, self.formula = side, formula
        self.w, self.h = width, 342
        self.ax = 302.0 if side == "left" else 302.5
        self.ay = D.REEL_AXIS[1]
        self.metal = FLANGES[(side, formula)]
        self.tape = TAPES[(side, formula)]
        self.pack_r = (D.LEFT_PACKS if side == "left" else D.RIGHT_PACKS)[formula]
        cv = Canvas(self.w, self.h, SS)
        self.cv0 = cv
        x, y = cv.x, cv.y
        zt0, zt1 = D.Z_TOP_FLANGE
        zb0, zb1 = D.Z_BOTTOM_FLANGE
        zp = D.Z_TAPE[1]
        full = np.zeros((cv.H, cv.W), F32)
        self.x = x + 0 * y
        self.y = y + 0 * x
        uu = self.x - self.ax

        def disc(z):
            u, v = D.plane_coords(self.x, self.y, self.ax, self.ay, z)
            return u, v, np.sqrt(u * u + v * v)

        self.top = disc(zt1)
        self.hub = disc(zt1 + 12.0)
        self.cap = disc(zt1 + 16.0)
        self.core = disc(zt1 - 2.0)
        self.pack = disc(zp)
        self.bot = disc(zb1)

        def cyl(R, z0, z1):
            # front wall of a cylinder of radius R between heights z0..z1
            inside = np.abs(uu) <= R
            v = np.sqrt(np.clip(R * R - uu * uu, 0, None))
            z = (self.y - self.ay - D.K * v) / -D.C
            ok = inside & (z >= z0) & (z <= z1)
            phi = np.arctan2(v, uu)
            return np.where(ok, z, -1e9).astype(F32), phi

        self.rim_top = cyl(D.REEL_R, zt0, zt1)
        self.rim_bot = cyl(D.REEL_R, zb0, zb1)
        self.pack_side = cyl(self.pack_r, D.Z_TAPE[0], zp)
        self.hub_side = cyl(HUB_R, zt1 + 8.0, zt1 + 12.0)
        self.cap_side = cyl(9.0, zt1 + 12.0, zt1 + 16.0)

        # static shading
        rng = np.random.default_rng(17 if side == "left" else 23)
        rad = np.linspace(0, 300, 3000, dtype=F32)
        rn = np.cumsum(rng.standard_normal(3000).astype(F32))
        rn = rn - np.convolve(rn, np.ones(80, F32) / 80, mode="same")
        rn /= (np.abs(rn).max() + 1e-6)
        fine = np.convolve(rng.standard_normal(3000).astype(F32), np.ones(5, F32) / 5, mode="same") * 0.5
        self.ring_tex = lambda r: np.interp(r, rad, rn * 0.5 + fine * 0.5).astype(F32)
        wind = np.cumsum(rng.standard_normal(3000).astype(F32)) * 0.5
        wind = np.convolve(wind - np.convolve(wind, np.ones(60, F32) / 60, mode="same"), np.ones(4, F32) / 4, mode="same")
        wind /= (np.abs(wind).max() + 1e-6)
        self.wind_tex = lambda r: np.interp(r, rad, wind).astype(F32)

        self.label = D.PlaneText(formula if side == "left" else "BREVANDT", 44 if side == "left" else 19,
                                 FONT_BOLD, tracking=1.0 if side == "left" else 3.0)
        self.sub = D.PlaneText("BREVANDT  \u00b7  1/4 IN  \u00b7  NAB", 12, FONT_BOLD, tracking=1.5)
        self.light_az = np.arctan2(D.L_V, D.L_U)

    # ---- materials ----
    def _flange_colour(self, u, v, r, shade=1.0):
        phi = np.arctan2(v, u)
        tex = 1.0 + 0.07 * self.ring_tex(r)
        aniso = np.exp(-np.sin(phi - self.light_az) ** 2 / 0.035) * 0.6 + \
            np.exp(-np.sin(phi - self.light_az - 0.35) ** 2 / 0.25) * 0.25
        # stiffening ribs
        rib = np.exp(-((r - RIB_R) / 2.2) ** 2) - np.exp(-((r - RIB_R - 4.5) / 2.2) ** 2)
        rib = rib + 0.6 * (np.exp(-((r - (HOLE_R + 14)) / 2.0) ** 2) - np.exp(-((r - (HOLE_R + 18)) / 2.0) ** 2))
        base = self.metal * (0.42 + 0.5 * D.L_N) * tex[..., None]
        col = base + (aniso * tex)[..., None] * (0.35 * self.metal + 0.12)
        col = col * (1.0 + 0.25 * rib[..., None])
        edge = smoothstep(D.REEL_R - 4.0, D.REEL_R, r)
        col = col * (1.0 - 0.25 * edge[..., None])
        return col * shade

    def _pack_colour(self, u, v, r, shade=1.0):
        phi = np.arctan2(v, u)
        w = self.wind_tex(r)
        sheen = np.exp(-np.sin(phi - self.light_az) ** 2 / 0.08) * 0.5
        col = self.tape * (0.75 + 0.25 * w[..., None]) * (0.55 + 0.45 * D.L_N)
        col = col + (sheen * (0.6 + 0.4 * w))[..., None] * rgb(0x6a5040) * 0.45
        outer = smoothstep(self.pack_r - 3.0, self.pack_r, r)
        return col * (1.0 - 0.3 * outer[..., None]) * shade

    def _static_colours(self):
        """Colours of the parts that look the same at every angle."""
        if hasattr(self, "_static"):
            return self._static
        cv = self.cv0
        tu, tv, tr = self.top
        zp = D.Z_TAPE[1]
        st = {}
        st["top"] = self._flange_colour(tu, tv, tr)
        for name, (zarr, phi), tint, amb in (("rim_top", self.rim_top, self.metal, 1.0),
                                              ("rim_bot", self.rim_bot, self.metal, 0.75)):
            n = _cam_normal_cyl(phi)
            st[name] = (tint * (0.25 + 0.55 * _light(n)[..., None]) + (blinn(n, 40) * 0.5)[..., None]) * amb
        pu, pv, pr = self.pack
        st["pack"] = self._pack_colour(pu, pv, pr)
        zarr, phi = self.pack_side
        n = _cam_normal_cyl(phi)
        c = self.tape * (0.35 + 0.7 * _light(n)[..., None]) + (blinn(n, 20) * 0.18)[..., None]
        depth = np.clip((zp - zarr) / (zp - D.Z_TAPE[0]), 0, 1)
        st["pack_side"] = c * (1.0 - 0.35 * depth[..., None])
        bu, bv, br = self.bot
        st["bot"] = self._flange_colour(bu, bv, br) * 0.85
        st["core"] = np.broadcast_to(rgb(0x2a2c30) * (0.5 + 0.5 * D.L_N), (cv.H, cv.W, 3))
        env = studio_env(np.broadcast_to(D.N_UP, (cv.H, cv.W, 3)))
        hu, hv, hr = self.hub
        st["hub"] = (rgb(0xc8ccd2) * 0.4 + env[..., None] * 0.45) * (1.0 + 0.08 * np.sin(hr * 1.3))[..., None]
        cu, cv_, cr = self.cap
        st["cap"] = np.broadcast_to(rgb(0xdadde2) * (0.6 + 0.4 * D.L_N), (cv.H, cv.W, 3))
        for name, (zarr, phi) in (("hub_side", self.hub_side), ("cap_side", self.cap_side)):
            n = _cam_normal_cyl(phi)
            st[name] = rgb(0xb8bcc2) * (0.25 + 0.5 * _light(n)[..., None]) + \
                (studio_env(n) * 0.4 + blinn(n, 30) * 0.5)[..., None]
        self._static = st
        return st

    def frame(self, theta):
        cv = Canvas(self.w, self.h, SS)
        st = self._static_colours()
        tu, tv, tr = self.top
        zt0, zt1 = D.Z_TOP_FLANGE
        zb0, zb1 = D.Z_BOTTOM_FLANGE
        zp = D.Z_TAPE[1]

        in_disc = tr <= D.REEL_R
        top_sdf = np.full(tr.shape, 1e3, F32)
        top_sdf[in_disc] = flange_solid_sdf(tu[in_disc], tv[in_disc], theta)
        top_ok = in_disc & (top_sdf <= 0)
        hu, hv, hr = self.hub
        near = hr <= HUB_R + HUB_LOBE + 1
        hub_ok = np.zeros(hr.shape, bool)
        ha = _wrap(np.arctan2(hv[near], hu[near]) - theta)
        lobe = np.zeros(ha.shape, F32)
        for k in range(3):
            lobe = np.maximum(lobe, smoothstep(0.42, 0.28, np.abs(_wrap(ha - np.radians(120 * k)))))
        hub_ok[near] = hr[near] <= HUB_R + HUB_LOBE * lobe
        cap_ok = self.cap[2] <= 9.0
        core_ok = self.core[2] <= CORE_R
        pu, pv, pr = self.pack
        pack_ok = (pr <= self.pack_r) & (pr >= CORE_R)
        bu, bv, br = self.bot
        bot_ok = br <= D.REEL_R

        cands = [
            (np.where(cap_ok, zt1 + 16.0, -1e9), "cap"),
            (self.cap_side[0], "cap_side"),
            (np.where(hub_ok, zt1 + 12.0, -1e9), "hub"),
            (self.hub_side[0], "hub_side"),
            (np.where(top_ok, zt1, -1e9), "top"),
            (self.rim_top[0], "rim_top"),
            (np.where(core_ok & ~top_ok, zt1 - 2.0, -1e9), "core"),
            (np.where(pack_ok, zp, -1e9), "pack"),
            (self.pack_side[0], "pack_side"),
            (np.where(bot_ok, zb1, -1e9), "bot"),
            (self.rim_bot[0], "rim_bot"),
        ]
        zs = np.stack([c[0] for c in cands], 0)
        best = np.argmax(zs, axis=0)
        any_hit = zs.max(axis=0) > -1e8
        col = np.zeros((cv.H, cv.W, 3), F32)

        def shadowed(u, v, z):
            su = u - (zt1 - z) * D.SHADOW_DU
            sv = v - (zt1 - z) * D.SHADOW_DV
            sr = np.sqrt(su * su + sv * sv)
            return (sr <= D.REEL_R) & (flange_solid_sdf(su, sv, theta) <= 0)

        for i, (_, name) in enumerate(cands):
            m = (best == i) & any_hit
            if not m.any():
                continue
            c = np.array(st[name][m], F32)
            if name == "top":
                u, v = tu[m], tv[m]
                ink = rgb(0xf2f0ea) * (0.55 + 0.45 * D.L_N)
                lab = self.label.sample(u, v, *self._label_pos(theta))
                sub = self.sub.sample(u, v, *self._sub_pos(theta))
                c = mix(c, ink, (lab * 0.9)[:, None])
                c = mix(c, ink, (sub * 0.75)[:, None])
                lip = smoothstep(-2.0, 0.0, top_sdf[m]) * (tr[m] > HOLE_R + 1.5)
                c = c * (1.0 + 0.4 * lip[:, None])
            elif name == "pack":
                c = c * np.where(shadowed(pu[m], pv[m], zp), 0.45, 1.0)[:, None]
            elif name == "bot":
                c = c * np.where(shadowed(bu[m], bv[m], zb1), 0.47, 1.0)[:, None]
            elif name == "hub":
                u, v = hu[m], hv[m]
                notch = np.zeros(u.shape, F32)
                for k in range(3):
                    ang = theta + np.radians(120 * k + 60)
                    notch = np.maximum(notch, (np.hypot(u - 19.0 * np.cos(ang), v - 19.0 * np.sin(ang)) < 4.2))
                c = c * (1.0 - 0.6 * notch[:, None])
            col[m] = c

        # shadow of the reel on the deck, under everything
        cv.over(rgb(0x000000), self._deck_shadow(theta))
        cv.over(np.clip(col, 0, 1), any_hit.astype(F32))
        return cv.image()

    def _label_pos(self, theta):
        beta = theta + np.radians(60.0)
        return 152.0 * np.cos(beta), 152.0 * np.sin(beta), beta

    def _sub_pos(self, theta):
        beta = theta + np.radians(180.0)
        return 150.0 * np.cos(beta), 150.0 * np.sin(beta), beta

    def _deck_shadow(self, theta):
        """Soft cast shadow on the deck, computed at output resolution and upsampled."""
        zt1 = D.Z_TOP_FLANGE[1]
        xs = (np.arange(self.w, dtype=F32) + 0.5)[None, :]
        ys = (np.arange(self.h, dtype=F32) + 0.5)[:, None]
        x, y = xs + 0 * ys, ys + 0 * xs
        u, v = D.plane_coords(x, y, self.ax, self.ay, 0.0)
        su = u - zt1 * D.SHADOW_DU
        sv = v - zt1 * D.SHADOW_DV
        solid = ((np.hypot(su, sv) <= D.REEL_R) & (flange_solid_sdf(su, sv, theta) <= 0)).astype(F32)
        bu = u - 7.5 * D.SHADOW_DU
        bv = v - 7.5 * D.SHADOW_DV
        solid = np.maximum(solid, (np.hypot(bu, bv) <= D.REEL_R).astype(F32))
        soft = blur(solid, 5.0)
        edge = np.minimum(np.minimum(x, self.w - x), np.minimum(y, self.h - y))
        soft = np.clip(soft * 0.5 * smoothstep(0.0, 6.0, edge), 0, 1)
        return upsample(soft, SS)


def reel_strip(side, formula):
    n = 90 if side == "left" else 60
    width = 604 if side == "left" else 605
    rr = ReelRenderer(side, formula, width)
    frames = [rr.frame(2 * np.pi * i / n) for i in range(n)]
    return stack_frames(frames)
