"""The knob film strips of the pages (see knobs.py for the common sweep)."""

from .canvas import rgb
from .knobs import KnobStyle, render_knob_frames
from .pngout import stack_frames


class KnobSpec:
    """Frame size, knob centre and skirt radius (frame px), frame count and style of a strip."""

    def __init__(self, w, h, cx, cy, R, n, style, seed):
        self.w, self.h, self.cx, self.cy, self.R, self.n, self.style, self.seed = w, h, cx, cy, R, n, style, seed

    def strip(self):
        return stack_frames(render_knob_frames(self.w, self.h, self.cx, self.cy, self.R, self.n, self.style, ss=4,
                                               seed=self.seed))


def spec_set1():
    """Silver knob with a black cap and a dot marker (band pages)."""
    st = KnobStyle(body=rgb(0xb8bbbf), metal_body=True, knurl=44, knurl_depth=1.0, cap="gloss",
                   cap_colour=rgb(0x151517), cap_ratio=0.70, marker="dot", marker_colour=rgb(0xf2efe6))
    return KnobSpec(151, 151, 75.5, 75.5, 54.0, 151, st, 101)


def spec_set2():
    """Black knob with a brushed silver cap and a white dot on the black top face (OUTPUT):
    on the bright cap a white dot would vanish in the highlight."""
    st = KnobStyle(body=rgb(0x151517), knurl=40, cap="spun", cap_colour=rgb(0xc6c9cd), cap_ratio=0.66,
                   marker="dot", marker_on="top", marker_colour=rgb(0xf6f3ea))
    return KnobSpec(160, 161, 80.0, 80.5, 54.0, 151, st, 102)


def spec_set3():
    """The same knob with a gunmetal cap (INPUT)."""
    st = KnobStyle(body=rgb(0x151517), knurl=40, cap="spun", cap_colour=rgb(0x7d8288), cap_ratio=0.66,
                   marker="dot", marker_on="top", marker_colour=rgb(0xf6f3ea))
    return KnobSpec(160, 161, 80.0, 80.5, 54.0, 151, st, 103)


# section rings of the lower-bar knobs: deep enough that the white pointer reads where it crosses them
ACCENTS = {
    "main": None,
    "lofi": rgb(0xc23c74),
    "mod": rgb(0x3a9a50),
    "delay": rgb(0x7a48c8),
    "blend": rgb(0x9a6ad0),
}


def spec_pointer(w, h, section):
    """Black knob with a white pointer line; the lower-bar knobs carry a thin
    coloured ring of their section."""
    st = KnobStyle(body=rgb(0x161618), knurl=28, knurl_depth=0.8, cap="gloss", cap_colour=rgb(0x1b1b1e),
                   cap_ratio=0.55, marker="line", marker_colour=rgb(0xf4f1e8), ring=ACCENTS[section])
    return KnobSpec(w, h, w / 2.0, h / 2.0, 30.0, 121, st, 110 + w)


def knob_set1():
    return spec_set1().strip()


def knob_set2():
    return spec_set2().strip()


def knob_set3():
    return spec_set3().strip()


def knob_pointer(w, h, section):
    return spec_pointer(w, h, section).strip()


def spec_of(painter, *args):
    """The KnobSpec (style, centre, radius, frames) a painter of this module draws, by the painter's name."""
    return {"knob_set1": spec_set1, "knob_set2": spec_set2, "knob_set3": spec_set3,
            "knob_pointer": spec_pointer}[painter](*args)
