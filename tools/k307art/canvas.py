"""Supersampled raster canvas and drawing primitives.

Everything is drawn into premultiplied RGBA float32 arrays at `ss` times the
output resolution and box-filtered down at the end, which gives clean edges
without per-primitive antialiasing.  All coordinates handed to the helpers are
in *output* pixels; the helpers scale them internally.

Only numpy and Pillow are used, and nothing depends on time, hashing order or
threads, so the same call always produces the same bytes.
"""

import os
import numpy as np
from PIL import Image, ImageDraw, ImageFont

F32 = np.float32
FONT_DIR = os.path.normpath(os.path.join(os.path.dirname(__file__), "..", "..", "resources", "fonts"))
FONT_REGULAR = os.path.join(FONT_DIR, "DejaVuSansCondensed.ttf")
FONT_BOLD = os.path.join(FONT_DIR, "DejaVuSansCondensed-Bold.ttf")
FONT_WIDE = os.path.join(FONT_DIR, "DejaVuSans.ttf")

# Light comes from the upper left, slightly in front: every asset uses it so
# that shading and shadows agree across the whole machine.
LIGHT = np.array([-0.42, -0.62, 0.66], F32)
LIGHT = LIGHT / np.linalg.norm(LIGHT)
SHADOW_DIR = np.array([0.35, 1.0], F32)  # screen direction shadows fall towards


def rgb(hexval):
    """0xRRGGBB -> float colour triple."""
    return np.array([((hexval >> 16) & 255) / 255.0, ((hexval >> 8) & 255) / 255.0, (hexval & 255) / 255.0], F32)


def mix(a, b, t):
    return a + (b - a) * t


def smoothstep(e0, e1, x):
    t = np.clip((x - e0) / (e1 - e0), 0.0, 1.0)
    return t * t * (3.0 - 2.0 * t)


class Canvas:
    def __init__(self, w, h, ss=4):
        self.w, self.h, self.ss = int(w), int(h), int(ss)
        self.W, self.H = self.w * self.ss, self.h * self.ss
        self.px = np.zeros((self.H, self.W, 4), F32)
        self.ox = 0  # offset of this (sub-)canvas in supersampled pixels
        self.oy = 0
        self._x = ((np.arange(self.W, dtype=F32) + 0.5) / self.ss)[None, :]
        self._y = ((np.arange(self.H, dtype=F32) + 0.5) / self.ss)[:, None]

    def region(self, x0, y0, x1, y1):
        """A view on part of this canvas (output-px rectangle).  Drawing into it
        changes this canvas; coordinates stay those of the whole canvas."""
        s = self.ss
        ix0 = max(0, int(np.floor(x0 * s)) - self.ox)
        iy0 = max(0, int(np.floor(y0 * s)) - self.oy)
        ix1 = min(self.W, int(np.ceil(x1 * s)) - self.ox)
        iy1 = min(self.H, int(np.ceil(y1 * s)) - self.oy)
        sub = Canvas.__new__(Canvas)
        sub.ss = s
        sub.px = self.px[iy0:iy1, ix0:ix1]
        sub.H, sub.W = sub.px.shape[:2]
        sub.w, sub.h = sub.W / float(s), sub.H / float(s)
        sub.ox, sub.oy = self.ox + ix0, self.oy + iy0
        sub._x = self._x[:, ix0:ix1]
        sub._y = self._y[iy0:iy1, :]
        return sub

    # ----- coordinates -------------------------------------------------
    @property
    def x(self):
        return self._x

    @property
    def y(self):
        return self._y

    def full(self, v):
        return np.broadcast_to(v, (self.H, self.W))

    def cov(self, sdf, soft=0.0):
        """Coverage of the region sdf <= 0; `soft` widens the edge (output px)."""
        width = 1.0 / self.ss + soft
        return np.clip(0.5 - sdf / width, 0.0, 1.0).astype(F32)

    # ----- compositing -------------------------------------------------
    def over(self, colour, alpha):
        """Paint `colour` (triple or HxWx3 array) with coverage `alpha` over the canvas."""
        alpha = np.asarray(alpha, F32)
        if alpha.ndim == 0:
            alpha = self.full(alpha)
        a = alpha[..., None]
        col = np.asarray(colour, F32)
        p = self.px
        p[..., :3] = col * a + p[..., :3] * (1.0 - a)
        p[..., 3:] = a + p[..., 3:] * (1.0 - a)

    def over_layer(self, layer, opacity=1.0):
        """Composite another premultiplied array of the same size."""
        src = layer * opacity if opacity != 1.0 else layer
        self.px[...] = src + self.px * (1.0 - src[..., 3:])

    def add_light(self, colour, amount):
        """Additive glow (emission); also raises alpha so it shows on transparent areas."""
        amount = np.asarray(amount, F32)
        if amount.ndim == 0:
            amount = self.full(amount)
        col = np.asarray(colour, F32)
        p = self.px
        p[..., :3] = p[..., :3] + col * amount[..., None]
        p[..., 3] = np.clip(p[..., 3] + amount * float(np.max(col)), 0.0, 1.0)
        p[..., :3] = np.minimum(p[..., :3], p[..., 3:])

    def multiply(self, factor, mask=None):
        f = np.asarray(factor, F32)
        if f.ndim == 2:
            f = f[..., None]
        if mask is None:
            self.px[..., :3] *= f
        else:
            m = mask[..., None]
            self.px[..., :3] *= (1.0 - m) + f * m

    def shadow(self, mask, offset=(0.0, 2.0), sigma=2.0, opacity=0.5, colour=(0.0, 0.0, 0.0)):
        """Soft drop shadow of `mask`, laid under what is already there is not possible
        with 'over', so callers draw shadows first."""
        sh = shift(mask, offset[0] * self.ss, offset[1] * self.ss)
        sh = blur(sh, sigma * self.ss)
        self.over(np.array(colour, F32), np.clip(sh * opacity, 0.0, 1.0))

    # ----- output ------------------------------------------------------
    def reduce(self):
        s = self.ss
        return self.px.reshape(self.h, s, self.w, s, 4).mean(axis=(1, 3))

    def image(self, mode="RGBA"):
        return to_image(self.reduce(), mode)


def to_image(prem, mode="RGBA"):
    """Premultiplied float RGBA (h, w, 4) -> Pillow image."""
    a = np.clip(prem[..., 3:], 0.0, 1.0)
    safe = np.where(a > 1e-6, a, 1.0)
    col = np.clip(prem[..., :3] / safe, 0.0, 1.0)
    if mode == "RGB":
        out = np.round(col * 255.0).astype(np.uint8)
        return Image.fromarray(out, "RGB")
    out = np.concatenate([col, a], axis=2)
    out = np.round(out * 255.0).astype(np.uint8)
    # fully transparent pixels carry no colour: keeps PNGs small and deterministic
    out[out[..., 3] == 0] = 0
    return Image.fromarray(out, "RGBA")


# ----- signed distance functions (output-pixel units) -------------------

def sd_circle(x, y, cx, cy, r):
    return np.sqrt((x - cx) ** 2 + (y - cy) ** 2) - r


def sd_rrect(x, y, x0, y0, x1, y1, r):
    cx, cy = (x0 + x1) * 0.5, (y0 + y1) * 0.5
    hx, hy = (x1 - x0) * 0.5 - r, (y1 - y0) * 0.5 - r
    qx = np.abs(x - cx) - hx
    qy = np.abs(y - cy) - hy
    outside = np.sqrt(np.maximum(qx, 0.0) ** 2 + np.maximum(qy, 0.0) ** 2)
    inside = np.minimum(np.maximum(qx, qy), 0.0)
    return outside + inside - r


def sd_segment(x, y, ax, ay, bx, by, r):
    pax, pay = x - ax, y - ay
    bax, bay = bx - ax, by - ay
    h = np.clip((pax * bax + pay * bay) / (bax * bax + bay * bay + 1e-12), 0.0, 1.0)
    return np.sqrt((pax - bax * h) ** 2 + (pay - bay * h) ** 2) - r


def sd_ellipse_approx(x, y, cx, cy, rx, ry):
    """Cheap ellipse distance (exact on the axes, good enough for antialiasing)."""
    nx, ny = (x - cx) / rx, (y - cy) / ry
    k = np.sqrt(nx * nx + ny * ny)
    gx, gy = nx / rx, ny / ry
    g = np.sqrt(gx * gx + gy * gy) + 1e-9
    return (k - 1.0) * k / (g * k + 1e-9)


# ----- filters ----------------------------------------------------------

def _box1d(a, r, axis):
    if r < 1:
        return a
    n = a.shape[axis]
    pad = [(0, 0)] * a.ndim
    pad[axis] = (r + 1, r)
    c = np.cumsum(np.pad(a, pad, mode="constant"), axis=axis, dtype=np.float64)
    hi = np.take(c, np.arange(2 * r + 1, 2 * r + 1 + n), axis=axis)
    lo = np.take(c, np.arange(0, n), axis=axis)
    return ((hi - lo) / (2 * r + 1)).astype(F32)


def blur(a, sigma, axes=(0, 1)):
    """Approximate gaussian blur (three box passes) with zero padding; sigma in array px."""
    if sigma <= 0.3:
        return a.astype(F32)
    r = int(max(1, round((np.sqrt(4.0 * sigma * sigma + 1.0) - 1.0) / 2.0)))
    out = a.astype(F32)
    for axis in axes:
        for _ in range(3):
            out = _box1d(out, r, axis)
    return out


def blur_fast(a, sigma, factor=4):
    """Blur a 2-D mask at reduced resolution (for wide, soft shadows and glows)."""
    h, w = a.shape[:2]
    if sigma < factor * 2 or h % factor or w % factor:
        return blur(a, sigma)
    small = a.reshape(h // factor, factor, w // factor, factor, *a.shape[2:]).mean(axis=(1, 3))
    small = blur(small, sigma / factor)
    return upsample(small, factor)


def upsample(a, factor):
    """Bilinear upsampling by an integer factor (edge clamped)."""
    h, w = a.shape[:2]
    ys = (np.arange(h * factor, dtype=F32) + 0.5) / factor - 0.5
    xs = (np.arange(w * factor, dtype=F32) + 0.5) / factor - 0.5
    return sample_bilinear(a, xs[None, :], ys[:, None])


def shift(a, dx, dy):
    """Shift a 2-D array by whole array pixels (rounded), filling with zeros."""
    dx, dy = int(round(dx)), int(round(dy))
    out = np.zeros_like(a)
    h, w = a.shape[:2]
    ys0, ys1 = max(0, dy), min(h, h + dy)
    xs0, xs1 = max(0, dx), min(w, w + dx)
    if ys1 > ys0 and xs1 > xs0:
        out[ys0:ys1, xs0:xs1] = a[ys0 - dy:ys1 - dy, xs0 - dx:xs1 - dx]
    return out


def sample_bilinear(img, x, y, wrap=False):
    """Sample img (h, w[, c]) at float pixel coordinates (pixel centres at i)."""
    h, w = img.shape[:2]
    x = np.asarray(x, F32)
    y = np.asarray(y, F32)
    x, y = np.broadcast_arrays(x, y)
    x0 = np.floor(x)
    y0 = np.floor(y)
    fx = (x - x0).astype(F32)
    fy = (y - y0).astype(F32)
    x0 = x0.astype(np.int64)
    y0 = y0.astype(np.int64)
    if wrap:
        xa, xb = x0 % w, (x0 + 1) % w
        ya, yb = y0 % h, (y0 + 1) % h
    else:
        xa, xb = np.clip(x0, 0, w - 1), np.clip(x0 + 1, 0, w - 1)
        ya, yb = np.clip(y0, 0, h - 1), np.clip(y0 + 1, 0, h - 1)
    if img.ndim == 3:
        fx = fx[..., None]
        fy = fy[..., None]
    top = img[ya, xa] * (1 - fx) + img[ya, xb] * fx
    bot = img[yb, xa] * (1 - fx) + img[yb, xb] * fx
    return (top * (1 - fy) + bot * fy).astype(F32)


def sample_mask(img, x, y):
    """Bilinear sample of a 2-D mask that is zero outside its bounds."""
    h, w = img.shape
    inside = (x >= -1) & (x <= w) & (y >= -1) & (y <= h)
    v = sample_bilinear(img, x, y)
    return np.where(inside, v, 0.0).astype(F32)


# ----- noise ------------------------------------------------------------

def value_noise(shape, cell_x, cell_y, seed, octaves=1, persistence=0.5):
    """Smooth value noise in [-1, 1] on an array of `shape`, feature size in array px."""
    h, w = shape
    rng = np.random.default_rng(seed)
    total = np.zeros(shape, F32)
    amp, norm = 1.0, 0.0
    cx, cy = float(cell_x), float(cell_y)
    for _ in range(octaves):
        gw = int(np.ceil(w / max(cx, 1e-3))) + 3
        gh = int(np.ceil(h / max(cy, 1e-3))) + 3
        grid = rng.uniform(-1.0, 1.0, (gh, gw)).astype(F32)
        xs = (np.arange(w, dtype=F32) / cx)[None, :] + 1.0
        ys = (np.arange(h, dtype=F32) / cy)[:, None] + 1.0
        # smooth (cubic) interpolation between lattice values
        x0 = np.floor(xs)
        y0 = np.floor(ys)
        tx = xs - x0
        ty = ys - y0
        tx = tx * tx * (3 - 2 * tx)
        ty = ty * ty * (3 - 2 * ty)
        xi = x0.astype(np.int64)
        yi = y0.astype(np.int64)
        a = grid[yi, xi]
        b = grid[yi, xi + 1]
        c = grid[yi + 1, xi]
        d = grid[yi + 1, xi + 1]
        total += amp * ((a * (1 - tx) + b * tx) * (1 - ty) + (c * (1 - tx) + d * tx) * ty)
        norm += amp
        amp *= persistence
        cx *= 0.5
        cy *= 0.5
    return total / norm


def grain(shape, seed, amount=1.0):
    rng = np.random.default_rng(seed)
    return (rng.standard_normal(shape).astype(F32) * amount)


# ----- shading ----------------------------------------------------------

def normals_from_height(hmap, px_size):
    """Surface normals of a height field; heights and px_size in the same units."""
    gy, gx = np.gradient(hmap.astype(F32), px_size)
    nz = np.ones_like(gx)
    n = np.stack([-gx, -gy, nz], axis=-1)
    n /= np.linalg.norm(n, axis=-1, keepdims=True)
    return n


def lambert(n, light=LIGHT):
    return np.clip(n @ light, 0.0, 1.0)


def blinn(n, power, light=LIGHT):
    hv = light + np.array([0.0, 0.0, 1.0], F32)
    hv = hv / np.linalg.norm(hv)
    return np.clip(n @ hv, 0.0, 1.0) ** power


def studio_env(n, strength=1.0):
    """Reflection of a studio with a big soft box above and a darker floor.
    Returns brightness 0..~1.2 for surface normals n (view along -z)."""
    # reflect view vector (0,0,1) about the normal
    nz = n[..., 2]
    rx = 2 * nz * n[..., 0]
    ry = 2 * nz * n[..., 1]
    rz = 2 * nz * nz - 1.0
    up = -ry  # screen y grows downwards
    sky = smoothstep(-0.35, 0.55, up)
    box = np.exp(-(((rx + 0.35) / 0.38) ** 2 + ((up - 0.55) / 0.3) ** 2))
    front = np.clip(rz, 0.0, 1.0) * 0.25
    return (0.08 + 0.55 * sky + 0.7 * box + front) * strength


# ----- text -------------------------------------------------------------

_font_cache = {}


def font(path, size):
    key = (path, int(round(size)))
    if key not in _font_cache:
        _font_cache[key] = ImageFont.truetype(path, max(1, int(round(size))))
    return _font_cache[key]


def text_mask(canvas, text, x, y, size, path=FONT_BOLD, anchor="mm", tracking=0.0):
    """Coverage mask of `text` on the canvas grid.  x, y, size in output px;
    tracking adds extra space between letters (output px)."""
    ss = canvas.ss
    f = font(path, size * ss)
    img = Image.new("L", (canvas.W, canvas.H), 0)
    d = ImageDraw.Draw(img)
    x = x - canvas.ox / float(ss)
    y = y - canvas.oy / float(ss)
    if tracking == 0.0:
        d.text((x * ss, y * ss), text, font=f, fill=255, anchor=anchor)
    else:
        widths = [f.getlength(c) for c in text]
        total = sum(widths) + tracking * ss * (len(text) - 1)
        if anchor[0] == "m":
            cx = x * ss - total / 2.0
        elif anchor[0] == "r":
            cx = x * ss - total
        else:
            cx = x * ss
        for c, wdt in zip(text, widths):
            d.text((cx, y * ss), c, font=f, fill=255, anchor="l" + anchor[1])
            cx += wdt + tracking * ss
    return np.asarray(img, F32) / 255.0


def text_width(text, size, path=FONT_BOLD, tracking=0.0):
    f = font(path, size * 8)
    return (sum(f.getlength(c) for c in text) / 8.0) + tracking * max(0, len(text) - 1)


def small_text_mask(text, size_px, path=FONT_BOLD, pad=4, tracking=0.0):
    """Text rendered on its own tight array (array px), for sampling onto rotated
    or projected surfaces.  Returns (mask, (w, h))."""
    f = font(path, size_px)
    widths = [f.getlength(c) for c in text]
    total = int(np.ceil(sum(widths) + tracking * (len(text) - 1))) + 2 * pad
    asc, desc = f.getmetrics()
    hgt = asc + desc + 2 * pad
    img = Image.new("L", (total, hgt), 0)
    d = ImageDraw.Draw(img)
    cx = pad
    for c, wdt in zip(text, widths):
        d.text((cx, pad), c, font=f, fill=255)
        cx += wdt + tracking
    return np.asarray(img, F32) / 255.0


def polygon_mask(canvas, points, closed=True):
    """Filled polygon (output px points) rasterised at the supersampled size."""
    ss = canvas.ss
    img = Image.new("L", (canvas.W, canvas.H), 0)
    d = ImageDraw.Draw(img)
    d.polygon([(px * ss - canvas.ox, py * ss - canvas.oy) for px, py in points], fill=255)
    return np.asarray(img, F32) / 255.0
