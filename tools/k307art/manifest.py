"""Every embedded image: file name, exact pixel size, frame count and painter.

The editor cuts strips by these numbers (frame height = height / frames), so
sizes here are part of the contract with the editor code.  `lamp` marks images
whose top half is the dark picture and bottom half the lit one.
"""

from collections import OrderedDict


class Asset:
    def __init__(self, name, w, h, frames, painter, palette=False, lamp=False, note=""):
        self.name = name
        self.w, self.h, self.frames = w, h, frames
        self.painter = painter
        self.palette = palette
        self.lamp = lamp
        self.note = note

    @property
    def filename(self):
        return self.name + ".png"

    @property
    def frame_size(self):
        return self.w, self.h // self.frames


def _p(module, func, *args, **kw):
    """Lazy painter reference, so listing the manifest imports nothing heavy."""
    def run():
        import importlib
        mod = importlib.import_module("k307art." + module)
        return getattr(mod, func)(*args, **kw)
    run.__name__ = "%s.%s" % (module, func)
    run.module, run.func, run.args = module, func, args
    return run


def build():
    a = []
    add = lambda *args, **kw: a.append(Asset(*args, **kw))

    # ---- header-row and small switch icons (two frames: off, on) ----
    add("btn_close", 58, 76, 2, _p("icons", "close_icon"), note="button set 1")
    add("btn_led_small", 120, 70, 2, _p("leds", "led_pair", 120, "centre", False), note="button set 2")
    add("btn_led_small_cb", 120, 70, 2, _p("leds", "led_pair", 120, "centre", True), note="button set 2, colour-blind")
    add("btn_led_small_amber", 120, 35, 1, _p("leds", "led_single", 120, "centre", "amber"), note="button set 2 overlay")
    add("btn_led_small_unlit", 120, 35, 1, _p("leds", "led_single", 120, "centre", "unlit"), note="button set 2 spare")
    add("btn_led_left", 200, 70, 2, _p("leds", "led_pair", 200, "left", False), note="button set 3, slider set 14")
    add("btn_led_left_cb", 200, 70, 2, _p("leds", "led_pair", 200, "left", True), note="button set 3 colour-blind, slider set 14")
    add("btn_led_left_unlit", 200, 35, 1, _p("leds", "led_single", 200, "left", "unlit"), note="button set 3 spare, slider set 14 off")
    add("btn_bypass", 60, 76, 2, _p("icons", "bypass_icon"), note="button set 5")
    add("btn_polarity", 58, 76, 2, _p("icons", "polarity_icon"), note="button set 6")
    add("btn_push_red", 64, 128, 2, _p("icons", "push_red"), note="button set 17")
    add("btn_arrow_updown", 70, 144, 2, _p("icons", "arrow_updown"), note="button set 18")
    add("btn_ab_select", 96, 76, 2, _p("icons", "ab_select"), note="button set 19")
    add("btn_ab_copy", 64, 152, 4, _p("icons", "ab_copy"), note="button set 20")
    add("btn_menu", 46, 76, 2, _p("icons", "menu_icon"), note="button set 21")
    add("btn_save", 70, 76, 2, _p("icons", "disk_icon", False), note="button set 25")
    add("btn_save_as", 70, 76, 2, _p("icons", "disk_icon", True), note="button set 26")
    add("btn_chevron_left", 22, 76, 2, _p("icons", "chevron_icon", -1), note="button sets 27, 54")
    add("btn_chevron_right", 22, 76, 2, _p("icons", "chevron_icon", 1), note="button sets 28, 55")
    add("btn_solo_s", 50, 48, 2, _p("icons", "solo_icon"), note="button set 29")
    add("btn_legend_rms_peak", 270, 130, 2, _p("icons", "legend_icon"), note="button set 30")
    add("btn_off_on", 60, 76, 2, _p("icons", "word_icon", "OFF", "ON", 60, "gold"), note="button set 31")
    add("btn_pre_post", 49, 38, 2, _p("icons", "pre_post_icon"), note="button set 32")
    add("btn_link", 66, 80, 2, _p("icons", "link_icon"), note="button set 33")
    add("btn_lmtr", 75, 76, 2, _p("icons", "word_icon", "LMTR", "LMTR", 75, "gold"), note="button set 34")
    add("btn_key_tape", 118, 186, 2, _p("keys", "lamp_key", 118, 93, "TAPE", "red"), lamp=True, note="button set 35, slider set 18")
    add("btn_key_thru", 118, 186, 2, _p("keys", "lamp_key", 118, 93, "THRU", "yellow"), lamp=True, note="button set 36, slider set 18")
    add("btn_key_900", 101, 202, 2, _p("keys", "lamp_key", 101, 101, "900", "blue"), lamp=True, note="button set 37, slider set 20")
    add("btn_key_456", 102, 202, 2, _p("keys", "lamp_key", 102, 101, "456", "amber"), lamp=True, note="button set 38, slider set 20")
    add("btn_key_15", 101, 202, 2, _p("keys", "lamp_key", 101, 101, "15", "red"), lamp=True, note="button set 39, slider set 19")
    add("btn_key_30", 102, 202, 2, _p("keys", "lamp_key", 102, 101, "30", "green"), lamp=True, note="button set 40, slider set 19")
    add("btn_key_flange", 102, 204, 2, _p("keys", "lamp_key", 102, 102, "FLANGE", "purple"), lamp=True, note="button set 51")
    add("lever_29", 29, 72, 2, _p("levers", "toggle_lever", 29), note="button set 41, slider set 21")
    add("lever_28", 28, 72, 2, _p("levers", "toggle_lever", 28), note="slider set 27")
    add("btn_delay", 80, 76, 2, _p("icons", "word_icon", "DELAY", "DELAY", 80, "gold"), note="button set 42")
    add("btn_lofi", 78, 76, 2, _p("icons", "word_icon", "LO-FI", "LO-FI", 78, "pink"), note="button set 43")
    add("btn_wf", 72, 76, 2, _p("icons", "word_icon", "W&F", "W&F", 72, "green"), note="button sets 45, 49")
    add("btn_expand_fx", 33, 52, 2, _p("icons", "expand_icon", "up"), note="button set 46")
    add("btn_expand_bar", 33, 52, 2, _p("icons", "expand_icon", "down"), note="button set 47")
    add("btn_raw_in", 50, 70, 2, _p("icons", "raw_in_icon"), note="button set 48")
    add("btn_vu_icon", 58, 76, 2, _p("icons", "vu_icon_strip", 2), note="button set 50")
    add("btn_stereo_width", 58, 76, 2, _p("icons", "stereo_icon"), note="button set 52")

    # ---- knobs, bars, screws and selectors ----
    add("knob_silver_151", 151, 22801, 151, _p("knobsets", "knob_set1"), palette=True, note="slider set 1")
    add("knob_black_silvercap", 160, 24311, 151, _p("knobsets", "knob_set2"), palette=True, note="slider set 2")
    add("knob_black_gunmetalcap", 160, 24311, 151, _p("knobsets", "knob_set3"), palette=True, note="slider set 3")
    add("bar_mix", 134, 4590, 135, _p("bars", "value_bar", "MIX", "WET", "purple"), palette=True, note="slider sets 4, 17")
    add("screw_hiss", 34, 4760, 140, _p("screws", "slot_screw_strip"), palette=True, note="slider set 9")
    add("screw_hiss_still", 34, 34, 1, _p("screws", "slot_screw_still"), note="slider set 9 rest image")
    add("knob_pointer_93", 93, 11011, 121, _p("knobsets", "knob_pointer", 93, 91, "main"), palette=True, note="slider set 10")
    add("knob_pointer_92", 92, 10890, 121, _p("knobsets", "knob_pointer", 92, 90, "main"), palette=True, note="slider set 11")
    add("bar_wow", 134, 4590, 135, _p("bars", "value_bar", "WOW", "%", "green"), palette=True, note="slider set 12")
    add("bar_flutter", 134, 4590, 135, _p("bars", "value_bar", "FLUTR", "%", "blue"), palette=True, note="slider set 13")
    add("bar_feedback", 134, 4590, 135, _p("bars", "value_bar", "FDBK", "%", "purple"), palette=True, note="slider set 15")
    add("bar_offset", 134, 4590, 135, _p("bars", "value_bar", "OFST", "ms", "purple"), palette=True, note="slider set 16")
    add("sel_wf_fx", 72, 114, 3, _p("icons", "wf_fx_icon"), note="slider set 22")
    add("knob_pointer_lofi", 91, 10890, 121, _p("knobsets", "knob_pointer", 91, 90, "lofi"), palette=True, note="slider set 23")
    add("knob_pointer_mod", 90, 10890, 121, _p("knobsets", "knob_pointer", 90, 90, "mod"), palette=True, note="slider set 24")
    add("knob_pointer_delay", 89, 10890, 121, _p("knobsets", "knob_pointer", 89, 90, "delay"), palette=True, note="slider set 25")
    add("knob_pointer_blend", 91, 10890, 121, _p("knobsets", "knob_pointer", 91, 90, "blend"), palette=True, note="slider set 26")
    add("sel_vu_icon", 58, 114, 3, _p("icons", "vu_icon_strip", 3), note="slider set 28")
    add("screw_brass", 30, 2430, 81, _p("screws", "brass_screw_strip"), palette=True, note="slider set 29")

    # ---- pages ----
    add("header_strip", 1568, 50, 1, _p("panels", "header_strip"), note="page container header")
    add("bottom_trim", 1568, 40, 1, _p("panels", "bottom_trim"), note="page container wood trim")
    add("hiss_label", 30, 13, 1, _p("panels", "hiss_label"), note="page container HISS label")
    add("main_background", 1568, 510, 1, _p("panels", "main_background"), note="main page, lit dBFS faces")
    add("main_overlay_dbfs_unlit", 1568, 510, 1, _p("panels", "main_overlay", "dbfs", False), note="main page bypass overlay, Modern")
    add("main_overlay_vu_unlit", 1568, 510, 1, _p("panels", "main_overlay", "vu", False), note="main page bypass overlay, Classic")
    add("main_overlay_vu_lit", 1568, 510, 1, _p("panels", "main_overlay", "vu", True), note="main page Classic faces")
    add("bar_background", 1568, 354, 1, _p("panels", "bar_background"), note="lower bar")

    # ---- VU meter ----
    add("vu_needle_input", 269, 17080, 140, _p("meters", "needle_strip", "input"), palette=True, note="VU meter input needle")
    add("vu_needle_output", 269, 17080, 140, _p("meters", "needle_strip", "output"), palette=True, note="VU meter output needle")
    add("vu_glow_left_a", 404, 203, 1, _p("meters", "glow_frame", 404, "deep"), palette=True, note="Modern glow, left, deep red")
    add("vu_glow_left_b", 404, 203, 1, _p("meters", "glow_frame", 404, "coral"), palette=True, note="Modern glow, left, coral")
    add("vu_glow_right_a", 403, 203, 1, _p("meters", "glow_frame", 403, "deep"), palette=True, note="Modern glow, right, deep red")
    add("vu_glow_right_b", 403, 203, 1, _p("meters", "glow_frame", 403, "coral"), palette=True, note="Modern glow, right, coral")
    add("vu_lamp_off", 42, 42, 1, _p("meters", "peak_lamp", False), note="Classic peak lamp, off")
    add("vu_lamp_on", 42, 42, 1, _p("meters", "peak_lamp", True), note="Classic peak lamp, on")
    add("gr_label", 104, 34, 1, _p("meters", "gr_label"), palette=True, note="gain-reduction label")

    # ---- tape deck ----
    add("fx_deck", 1568, 660, 1, _p("deck", "deck_background"), note="FX page background")
    add("fx_lamp_power", 136, 75, 1, _p("deck", "lamp_image", "power"), note="FX lamp POWER")
    add("fx_lamp_30ips", 99, 42, 1, _p("deck", "lamp_image", "ips30"), note="FX lamp 30 IPS")
    add("fx_lamp_load", 91, 41, 1, _p("deck", "lamp_image", "load"), note="FX lamp LOAD")
    add("fx_lamp_pre", 87, 37, 1, _p("deck", "lamp_image", "pre"), note="FX lamp PRE")
    add("fx_lamp_play", 109, 37, 1, _p("deck", "lamp_image", "play"), note="FX lamp PLAY")
    add("fx_lamp_record", 109, 37, 1, _p("deck", "lamp_image", "record"), note="FX lamp RECORD")
    add("fx_lamp_stop", 94, 37, 1, _p("deck", "lamp_image", "stop"), note="FX lamp STOP")
    add("fx_lamp_sync", 90, 42, 1, _p("deck", "lamp_image", "sync"), note="FX lamp SYNC")
    add("fx_reel_left_900", 604, 30780, 90, _p("reels", "reel_strip", "left", "900"), palette="octree", note="supply reel, blue, label 900 (formula 0 set)")
    add("fx_reel_left_456", 604, 30780, 90, _p("reels", "reel_strip", "left", "456"), palette="octree", note="supply reel, bronze, label 456 (formula 1 set)")
    add("fx_reel_right_900", 605, 20520, 60, _p("reels", "reel_strip", "right", "900"), palette="octree", note="take-up reel (formula 0 set)")
    add("fx_reel_right_456", 605, 20520, 60, _p("reels", "reel_strip", "right", "456"), palette="octree", note="take-up reel, other pack (formula 1 set)")
    add("fx_capstan", 150, 18090, 90, _p("deck", "capstan_strip"), palette=True, note="capstan")
    add("fx_head_block", 281, 265, 1, _p("deck", "head_block"), note="head block")
    add("fx_empty_deck", 1568, 660, 1, _p("deck", "empty_deck"), note="empty deck (tape bypass)")

    # ---- about window ----
    add("logo_brevandt", 512, 512, 1, _p("logo", "logo"), note="maker logo")

    return OrderedDict((x.name, x) for x in a)


ASSETS = build()
