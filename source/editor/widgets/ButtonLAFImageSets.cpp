/*
 * Maps a button's image-set index to the resource names of its pictures and its frame count. The
 * result depends on the index alone, so equal indexes give equal sets. The values are positional:
 * up to four picture names, then the number of frames in the strip.
 */
#include "editor/widgets/ButtonLAF.h"

namespace LAFs
{
// Index -> embedded pictures. Frame 0 is the off picture, frame 1 the on picture; set 20 holds two pairs
// (arrow to B, arrow to A). Sets 27/54, 28/55 and 45/49 show the same pictures. Sets 0, 53 (text button) and
// every index not listed have no strip.
ButtonLAF::ImageSet ButtonLAF::imageSetFor (int index)
{
    // The names are plain strings, so the compiler does not catch a misspelling;
    // EmbeddedImages::load answers a name that has no resource with a null image.
    switch (index)
    {
        case 1:  return { "btn_close_png", nullptr, nullptr, nullptr, 2 };
        // The one set that fills all four picture slots.
        case 2:  return { "btn_led_small_png", "btn_led_small_cb_png", "btn_led_small_amber_png",
                          "btn_led_small_unlit_png", 2 };
        // The third slot has no picture here, but its nullptr has to stay: without it the unlit
        // picture would move from the fourth slot to the third.
        case 3:  return { "btn_led_left_png", "btn_led_left_cb_png", nullptr, "btn_led_left_unlit_png", 2 };
        case 5:  return { "btn_bypass_png", nullptr, nullptr, nullptr, 2 };
        case 6:  return { "btn_polarity_png", nullptr, nullptr, nullptr, 2 };
        case 17: return { "btn_push_red_png", nullptr, nullptr, nullptr, 2 };
        case 18: return { "btn_arrow_updown_png", nullptr, nullptr, nullptr, 2 };
        case 19: return { "btn_ab_select_png", nullptr, nullptr, nullptr, 2 };
        // The count must match the strip. Cut by EmbeddedImages::cutStrip, a strip 80 rows high
        // with 4 frames gives frames starting at rows 0, 20, 40 and 60; with a count of 2 each
        // frame would show two pictures.
        case 20: return { "btn_ab_copy_png", nullptr, nullptr, nullptr, 4 };
        case 21: return { "btn_menu_png", nullptr, nullptr, nullptr, 2 };
        case 25: return { "btn_save_png", nullptr, nullptr, nullptr, 2 };
        case 26: return { "btn_save_as_png", nullptr, nullptr, nullptr, 2 };
        case 27:
        case 54: return { "btn_chevron_left_png", nullptr, nullptr, nullptr, 2 };
        case 28:
        case 55: return { "btn_chevron_right_png", nullptr, nullptr, nullptr, 2 };
        case 29: return { "btn_solo_s_png", nullptr, nullptr, nullptr, 2 };
        // A picture with a frame count of 0, so it is not a strip to be cut:
        // EmbeddedImages::cutStrip returns no frames for a count below 1.
        case 30: return { "btn_legend_rms_peak_png", nullptr, nullptr, nullptr, 0 };
        case 31: return { "btn_off_on_png", nullptr, nullptr, nullptr, 2 };
        case 32: return { "btn_pre_post_png", nullptr, nullptr, nullptr, 2 };
        case 33: return { "btn_link_png", nullptr, nullptr, nullptr, 2 };
        case 34: return { "btn_lmtr_png", nullptr, nullptr, nullptr, 2 };
        case 35: return { "btn_key_tape_png", nullptr, nullptr, nullptr, 2 };
        case 36: return { "btn_key_thru_png", nullptr, nullptr, nullptr, 2 };
        case 37: return { "btn_key_900_png", nullptr, nullptr, nullptr, 2 };
        case 38: return { "btn_key_456_png", nullptr, nullptr, nullptr, 2 };
        case 39: return { "btn_key_15_png", nullptr, nullptr, nullptr, 2 };
        case 40: return { "btn_key_30_png", nullptr, nullptr, nullptr, 2 };
        case 41: return { "lever_29_png", nullptr, nullptr, nullptr, 2 };
        case 42: return { "btn_delay_png", nullptr, nullptr, nullptr, 2 };
        case 43: return { "btn_lofi_png", nullptr, nullptr, nullptr, 2 };
        case 45:
        case 49: return { "btn_wf_png", nullptr, nullptr, nullptr, 2 };
        case 46: return { "btn_expand_fx_png", nullptr, nullptr, nullptr, 2 };
        case 47: return { "btn_expand_bar_png", nullptr, nullptr, nullptr, 2 };
        case 48: return { "btn_raw_in_png", nullptr, nullptr, nullptr, 2 };
        case 50: return { "btn_vu_icon_png", nullptr, nullptr, nullptr, 2 };
        case 51: return { "btn_key_flange_png", nullptr, nullptr, nullptr, 2 };
        case 52: return { "btn_stereo_width_png", nullptr, nullptr, nullptr, 2 };
        // Reached by the gaps in the numbering too (4, 7 to 16, 22 to 24 and 44), as well as by
        // negative indexes and those above 55.
        default: return {};
    }
}
} // namespace LAFs
