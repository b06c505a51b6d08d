"""Oblique view of the deck plane shared by the FX page pictures.

The deck is photographed from the front at an elevation whose sine is
K = 342 / 604, the aspect of the reel frames: a circle of radius r on the deck
appears as an ellipse r wide and K * r high, and a point h above the deck
appears C * h higher on screen.  Screen coordinates are pixels of the
1568 x 660 page image.
"""

import numpy as np
from .canvas import F32, LIGHT, sample_bilinear, small_text_mask

K = 342.0 / 604.0
C = float(np.sqrt(1.0 - K * K))

# deck-up normal and the deck's "forward" axis expressed in screen/camera axes
N_UP = np.array([0.0, -C, K], F32)
V_FWD = np.array([0.0, K, C], F32)

# light in deck terms: horizontal direction per unit of height
L_U = float(LIGHT[0])
L_V = float(LIGHT @ V_FWD)
L_N = float(LIGHT @ N_UP)
SHADOW_DU = -L_U / L_N   # a point h above the deck shadows the deck at (u + h*DU, v + h*DV)
SHADOW_DV = -L_V / L_N

# reels
LEFT_REEL_SCREEN = (97, 110)
RIGHT_REEL_SCREEN = (868, 110)
REEL_AXIS = (302.0, 183.0)       # spindle foot inside a reel frame (left); right frame uses x 302.5
REEL_R = 282.0
LEFT_SPINDLE = (97 + 302.0, 110 + 183.0)
RIGHT_SPINDLE = (868 + 302.5, 110 + 183.0)
Z_BOTTOM_FLANGE = (5.0, 7.5)
Z_TOP_FLANGE = (23.0, 25.5)
Z_TAPE = (8.0, 22.5)

# tape path along the front of the head block (deck line, screen y of the deck contact)
TAPE_LINE_Y = 512.5
LEFT_GUIDE = (668.0, TAPE_LINE_Y)
RIGHT_GUIDE = (900.0, TAPE_LINE_Y)
GUIDE_R = 9.0
PINCH = (784.0, 535.0)
PINCH_R = 36.0
CAPSTAN = (784.0, TAPE_LINE_Y - K * 8.0)
CAPSTAN_R = 6.0

LEFT_PACKS = {"900": 258.0, "456": 236.0}
RIGHT_PACKS = {"900": 150.0, "456": 188.0}


def screen_y(v_screen_deck, z):
    """Screen y of a point whose deck contact is at screen y v_screen_deck, at height z."""
    return v_screen_deck - C * z


def plane_coords(x, y, cx, cy, z):
    """Deck coordinates (u, v) relative to the deck point (cx, cy) for screen pixel
    (x, y) on the horizontal surface at height z."""
    return x - cx, (y - cy + C * z) / K


def tangent_point(cx, cy, r, gx, gy, side):
    """Point where a tape leaving the circle (deck coords, screen-deck units) runs
    straight to (gx, gy); side +1 picks the tangent on the +u side."""
    du, dv = gx - cx, (gy - cy) / K
    d = np.hypot(du, dv)
    base = np.arctan2(dv, du)
    off = np.arccos(min(1.0, r / d))
    cands = [base + off, base - off]
    best = max(cands, key=lambda a: side * np.cos(a))
    tu, tv = r * np.cos(best), r * np.sin(best)
    return cx + tu, cy + tv * K


class PlaneText:
    """Text lying on the deck (or a reel flange): rendered upright once and sampled
    in deck coordinates, so it can be rotated and foreshortened."""

    def __init__(self, text, size_px, path, tracking=0.0, oversample=2):
        self.os = oversample
        self.mask = small_text_mask(text, size_px * oversample, path, pad=4, tracking=tracking * oversample)
        self.h, self.w = self.mask.shape

    def sample(self, u, v, cu, cv_, angle=0.0):
        """Coverage at deck coords (u, v) of the text centred at (cu, cv_), rotated by
        `angle` (radians, clockwise seen from above)."""
        du, dv = u - cu, v - cv_
        ca, sa = np.cos(-angle), np.sin(-angle)
        tu = du * ca - dv * sa
        tv = du * sa + dv * ca
        px = tu * self.os + self.w / 2.0
        py = tv * self.os + self.h / 2.0
        inside = (px >= 0) & (px < self.w - 1) & (py >= 0) & (py < self.h - 1)
        return np.where(inside, sample_bilinear(self.mask, px, py), 0.0).astype(F32)
