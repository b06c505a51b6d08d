"""Review pictures: a contact sheet of every asset and a mock-up of the whole
editor assembled the way the pages place the images (2x design size)."""

import os
from PIL import Image, ImageDraw, ImageFont
from .manifest import ASSETS
from .canvas import FONT_REGULAR, FONT_BOLD

BG = (58, 60, 64, 255)


def _checker(w, h, s=8):
    im = Image.new("RGBA", (w, h), (120, 120, 120, 255))
    d = ImageDraw.Draw(im)
    for yy in range(0, h, s):
        for xx in range((yy // s) % 2 * s, w, 2 * s):
            d.rectangle([xx, yy, xx + s - 1, yy + s - 1], fill=(150, 150, 150, 255))
    return im


def _frames(im, n):
    fh = im.height // n
    return [im.crop((0, i * fh, im.width, (i + 1) * fh)) for i in range(n)]


def _thumb(asset, im, box_w, box_h):
    frames = _frames(im, asset.frames)
    if asset.frames > 4:
        picks = [frames[0], frames[len(frames) // 2], frames[-1]]
    else:
        picks = frames
    fw, fh = picks[0].size
    gap = 6
    total_w = fw * len(picks) + gap * (len(picks) - 1)
    scale = min(1.0, box_w / float(total_w), box_h / float(fh))
    if scale < 1.0 and max(fw, fh) > 300:
        pass
    tw = max(1, int(round(fw * scale)))
    th = max(1, int(round(fh * scale)))
    out = Image.new("RGBA", (tw * len(picks) + gap * (len(picks) - 1), th), (0, 0, 0, 0))
    for i, f in enumerate(picks):
        t = f.resize((tw, th), Image.LANCZOS) if scale != 1.0 else f
        bg = _checker(tw, th) if asset.name.startswith(("vu_glow", "main_overlay", "fx_empty")) else \
            Image.new("RGBA", (tw, th), (86, 88, 92, 255))
        bg.alpha_composite(t.convert("RGBA"))
        out.paste(bg, (i * (tw + gap), 0))
    return out


def contact_sheet(img_dir, out_path, width=2400):
    font = ImageFont.truetype(FONT_BOLD, 15)
    small = ImageFont.truetype(FONT_REGULAR, 13)
    cells = []
    for a in ASSETS.values():
        p = os.path.join(img_dir, a.filename)
        if not os.path.exists(p):
            continue
        im = Image.open(p).convert("RGBA")
        big = a.w >= 1000
        box_w = width - 40 if big else 360
        box_h = 420 if big else 200
        if a.w >= 1000:
            box_w = (width - 60) // 2
        th = _thumb(a, im, box_w, box_h)
        cells.append((a, th, big))
    # simple shelf packing: large pages two per row, the rest in rows of fixed cells
    rows = []
    row, row_w = [], 0
    for a, th, big in cells:
        cw = th.width + 30
        if row and (row_w + cw > width - 20 or big != row[0][2]):
            rows.append(row)
            row, row_w = [], 0
        row.append((a, th, big))
        row_w += max(cw, 230)
    if row:
        rows.append(row)
    heights = [max(th.height for _, th, _ in r) + 56 for r in rows]
    sheet = Image.new("RGBA", (width, sum(heights) + 70), BG)
    d = ImageDraw.Draw(sheet)
    d.text((20, 18), "K307 Quiltane Tape - embedded images (%d)" % len(cells), font=ImageFont.truetype(FONT_BOLD, 22),
           fill=(235, 230, 215, 255))
    y = 60
    for r, hgt in zip(rows, heights):
        x = 20
        for a, th, big in r:
            sheet.alpha_composite(th, (x, y))
            d.text((x, y + th.height + 4), a.name, font=font, fill=(240, 236, 224, 255))
            d.text((x, y + th.height + 22), "%dx%d  %d fr  %s" % (a.w, a.h, a.frames, a.note[:40]), font=small,
                   fill=(170, 170, 170, 255))
            x += max(th.width + 30, 230)
        y += hgt
    sheet.convert("RGB").save(out_path, optimize=True)


# ---------------------------------------------------------------------------
def _load(img_dir, name):
    return Image.open(os.path.join(img_dir, ASSETS[name].filename)).convert("RGBA")


def _frame(img_dir, name, i):
    a = ASSETS[name]
    im = _load(img_dir, name)
    fh = im.height // a.frames
    return im.crop((0, i * fh, im.width, (i + 1) * fh))


def _place(dst, im, x, y, w=None, h=None):
    w = im.width if w is None else w
    h = im.height if h is None else h
    if (w, h) != im.size:
        im = im.resize((max(1, int(round(w))), max(1, int(round(h)))), Image.LANCZOS)
    dst.alpha_composite(im, (int(round(x)), int(round(y))))


def _knob(dst, img_dir, name, x, y, w, pos):
    a = ASSETS[name]
    f = _frame(img_dir, name, int(round(pos * (a.frames - 1))))
    fw, fh = f.size
    _place(dst, f, x, y, w, w * fh / float(fw))


def editor_mockup(img_dir, out_path):
    """Full editor (FX panel and lower bar expanded) at twice the design size."""
    W = 1568
    Hh = 2 * 787
    im = Image.new("RGBA", (W, Hh), (0, 0, 0, 255))
    need = ["header_strip", "fx_deck", "main_background", "bar_background"]
    if not all(os.path.exists(os.path.join(img_dir, ASSETS[n].filename)) for n in need):
        return
    g = lambda n: _load(img_dir, n)
    # header row
    _place(im, g("header_strip"), 0, 0)
    _place(im, _frame(img_dir, "btn_bypass", 0), 5, 8, 60, 38)
    _place(im, _frame(img_dir, "btn_polarity", 1), 70, 8, 58, 38)
    _place(im, _frame(img_dir, "sel_vu_icon", 1), 132, 8, 58, 38)
    _place(im, _frame(img_dir, "btn_stereo_width", 0), 194, 8, 58, 38)
    _place(im, _frame(img_dir, "btn_ab_select", 0), 1100, 8, 96, 38)
    _place(im, _frame(img_dir, "btn_ab_copy", 0), 1200, 8, 64, 38)
    _place(im, _frame(img_dir, "btn_menu", 0), 1504, 8, 62, 38)
    _place(im, _frame(img_dir, "btn_chevron_left", 0), 542, 8, 30, 38)
    _place(im, _frame(img_dir, "btn_chevron_right", 1), 996, 8, 30, 38)
    d = ImageDraw.Draw(im)
    d.rounded_rectangle([574, 8, 994, 45], radius=11, fill=(211, 211, 211, 230), outline=(0, 0, 0, 255))
    d.text((784, 27), "Default", font=ImageFont.truetype(FONT_REGULAR, 30), fill=(0, 0, 0, 255), anchor="mm")
    d.ellipse([574, 8, 574 + 15, 8 + 15], fill=(255, 0, 0, 255))
    # FX page
    fy = 50
    _place(im, g("fx_deck"), 0, fy)
    from .deck import LAMPS
    for name in ("power", "ips30", "sync", "play", "record"):
        lx, ly, lw, lh = LAMPS[name]
        _place(im, g("fx_lamp_" + {"ips30": "30ips"}.get(name, name)), lx, ly + fy)
    _place(im, _frame(img_dir, "fx_reel_left_900", 17), 97, 110 + fy)
    _place(im, _frame(img_dir, "fx_reel_right_900", 41), 868, 110 + fy)
    _place(im, g("fx_head_block"), 644, 319 + fy)
    _place(im, _frame(img_dir, "fx_capstan", 10), 709, 387 + fy)
    # main page
    my = 2 * 356
    _place(im, g("main_background"), 0, my)
    for ox in (392, 796):
        _place(im, _frame(img_dir, "vu_needle_output", 96), ox + 0.17 * 404, my + 50 + 0.3 * 203, 0.7 * 404, 0.58 * 203)
        _place(im, _frame(img_dir, "vu_needle_input", 84), ox + 0.17 * 404, my + 50 + 0.3 * 203, 0.7 * 404, 0.58 * 203)
        _place(im, _frame(img_dir, "btn_raw_in", 1), ox + 46, my + 50 + 119, 41, 39)
    for ox, name in ((392, "vu_glow_left_a"), (392, "vu_glow_left_b"), (796, "vu_glow_right_a"), (796, "vu_glow_right_b")):
        gl = g(name)
        gl.putalpha(gl.getchannel("A").point(lambda v: int(v * 0.35)))
        _place(im, gl, ox, my + 50, 404, 203)
    _place(im, _frame(img_dir, "screw_brass", 40), 781, my + 210, 30, 30)
    _place(im, _frame(img_dir, "btn_link", 1), 764, my + 463)
    _knob(im, img_dir, "knob_black_gunmetalcap", 481, my + 277, 160, 0.5)
    _knob(im, img_dir, "knob_black_silvercap", 939, my + 277, 160, 0.62)
    _place(im, _frame(img_dir, "btn_led_small", 1), 60, my + 85)
    _place(im, _frame(img_dir, "btn_led_small_amber", 0), 60, my + 85)
    _place(im, _frame(img_dir, "btn_led_small", 1), 255, my + 85)
    _place(im, _frame(img_dir, "btn_led_small", 0), 60, my + 268)
    _place(im, _frame(img_dir, "btn_led_small", 1), 255, my + 268)
    _knob(im, img_dir, "knob_pointer_93", 101, my + 140, 93, 0.5)
    _knob(im, img_dir, "knob_pointer_92", 245, my + 140, 92, 0.7)
    _knob(im, img_dir, "knob_pointer_93", 101, my + 322, 93, 0.35)
    _knob(im, img_dir, "knob_pointer_92", 245, my + 322, 92, 0.5)
    lever = _frame(img_dir, "lever_29", 1)
    _place(im, lever, 188 + 33.75 - 14.85, my + 149 + 18.4, 29.7, 36.87)
    # lamp selectors: dark halves, then the lit half of the selected lamp
    def halves(name):
        k = _load(img_dir, name)
        h2 = k.height // 2
        return k.crop((0, 0, k.width, h2)), k.crop((0, h2, k.width, 2 * h2))
    tape_d, tape_l = halves("btn_key_tape")
    thru_d, thru_l = halves("btn_key_thru")
    _place(im, tape_l, 734, my + 273, 118, 95)
    _place(im, thru_d, 734, my + 368, 118, 95)
    k900 = halves("btn_key_900")
    k456 = halves("btn_key_456")
    _place(im, k900[1], 1266, my + 139, 102.5, 101)
    _place(im, k456[0], 1368.5, my + 139, 102.5, 101)
    k15 = halves("btn_key_15")
    k30 = halves("btn_key_30")
    _place(im, k15[0], 1266, my + 320, 102.5, 101)
    _place(im, k30[1], 1368.5, my + 320, 102.5, 101)
    _place(im, _frame(img_dir, "btn_expand_fx", 1), 776, my + 6, 38, 30)
    # lower bar
    by = 2 * 610
    _place(im, g("bar_background"), 0, by)
    for sx in (138, 407, 1054):
        _place(im, _frame(img_dir, "btn_led_left", 1), sx, by + 48)
    _knob(im, img_dir, "knob_pointer_lofi", 148, by + 155, 90, 0.5)
    _knob(im, img_dir, "knob_pointer_mod", 440, by + 155, 90, 0.1)
    _knob(im, img_dir, "knob_pointer_mod", 615, by + 155, 90, 0.1)
    _knob(im, img_dir, "knob_pointer_delay", 877, by + 155, 89, 0.3)
    _knob(im, img_dir, "knob_pointer_delay", 1034, by + 155, 89, 0.0)
    _knob(im, img_dir, "knob_pointer_blend", 1189, by + 155, 91, 0.5)
    fl = halves("btn_key_flange")
    _place(im, fl[0], 292, by + 150, 102, 102)
    _place(im, _frame(img_dir, "lever_28", 1), 545 + 33.75 - 14.85, by + 167 + 19.1, 29.7, 38.19)
    for i in range(3):
        led = _load(img_dir, "btn_led_left")
        h2 = led.height // 2
        part = led.crop((0, h2, led.width, 2 * h2)) if i == 1 else led.crop((0, 0, led.width, h2))
        _place(im, part, 1345, by + 148 + 40 * i, 228, 40)
    for sx in (834, 1339):
        _place(im, _frame(img_dir, "screw_hiss", 0), sx + 60 - 17, by + 48, 34, 34)
    # page container: hiss knob and label, lower-bar toggle
    _place(im, _frame(img_dir, "screw_hiss", 50), 1212.5 + 46.5 - 17, 2 * (330 + 258), 34, 34)
    _place(im, g("hiss_label"), 1244, 2 * (330 + 251), 30, 13)
    _place(im, _frame(img_dir, "btn_expand_bar", 0), 776, Hh - 34, 38, 30)
    im.convert("RGB").save(out_path, optimize=True)
