#include "editor/widgets/SliderLAF.h"

namespace LAFs
{
// Index -> embedded pictures. Knob strips turn clockwise from about 7 o'clock (frame 0) to about 5 o'clock;
// bar strips highlight from frame k / (frames - 1) of the track to its right end. Lamp keys and the LED pair
// are cut into a dark top and a lit bottom half. Sets 4 and 17 show the same bar; sets 0 and every index not
// listed have no pictures.
SliderLAF::ImageSet SliderLAF::imageSetFor (int index)
{
    ImageSet set;
    auto strip = [&set] (const char* name, int count)
    {
        set.strip = name;
        set.frameCount = count;
    };

    switch (index)
    {
        case 1:  strip ("knob_silver_151_png", 151); break;
        case 2:  strip ("knob_black_silvercap_png", 151); break;
        case 3:  strip ("knob_black_gunmetalcap_png", 151); break;
        case 4:
        case 17: strip ("bar_mix_png", 135); break;
        case 9:  strip ("screw_hiss_png", 140); set.zeroImage = "screw_hiss_still_png"; break;
        case 10: strip ("knob_pointer_93_png", 121); break;
        case 11: strip ("knob_pointer_92_png", 121); break;
        case 12: strip ("bar_wow_png", 135); break;
        case 13: strip ("bar_flutter_png", 135); break;
        case 14:
            set.frameCount = 3;
            set.ledPair = "btn_led_left_png";
            set.ledPairColourBlind = "btn_led_left_cb_png";
            set.ledUnlit = "btn_led_left_unlit_png";
            break;
        case 15: strip ("bar_feedback_png", 135); break;
        case 16: strip ("bar_offset_png", 135); break;
        case 18: set.frameCount = 2; set.lamps[0] = "btn_key_tape_png"; set.lamps[1] = "btn_key_thru_png"; break;
        case 19: set.frameCount = 2; set.lamps[0] = "btn_key_15_png"; set.lamps[1] = "btn_key_30_png"; break;
        case 20: set.frameCount = 2; set.lamps[0] = "btn_key_900_png"; set.lamps[1] = "btn_key_456_png"; break;
        case 21: strip ("lever_29_png", 2); break;
        case 22: strip ("sel_wf_fx_png", 3); break;
        case 23: strip ("knob_pointer_lofi_png", 121); break;
        case 24: strip ("knob_pointer_mod_png", 121); break;
        case 25: strip ("knob_pointer_delay_png", 121); break;
        case 26: strip ("knob_pointer_blend_png", 121); break;
        case 27: strip ("lever_28_png", 2); break;
        case 28: strip ("sel_vu_icon_png", 3); break;
        case 29: strip ("screw_brass_png", 81); break;
        default: break;
    }
    return set;
}
} // namespace LAFs
