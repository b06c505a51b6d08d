// Checks the embedded editor images and fonts as the editor will see them: decoded from BinaryData
// through JUCE's image loading.  The editor cuts film strips by fixed numbers (frame height = height /
// frame count) and composes lamp selectors from the top (dark) and bottom (lit) halves, so sizes, frame
// order and transparency are part of the contract with the editor code.

#include <gtest/gtest.h>

#include <juce_graphics/juce_graphics.h>

#include "BinaryData.h"

#include <cmath>
#include <map>
#include <ostream>
#include <set>

namespace
{
// Selects the extra check an image gets in the switch of hasItsExactSizeAndWholeFrames. The size,
// frame count and blank-frame checks run for each kind, plain included.
enum class Kind
{
    plain,       // size and frame count only
    lamp,        // top half dark, bottom half lit
    background,  // fully opaque page picture
    needle,      // VU needle sweeping from lower left (frame 0) to lower right (last frame)
    pointer      // knob whose white pointer sweeps from about 7 o'clock to about 5 o'clock
};

// One row of the manifest. The height is that of the whole strip, with the frames stacked from top
// to bottom: 22801 pixels in 151 frames makes frames 151 pixels high.
struct Expected
{
    const char* file;
    int width, height, frames;
    Kind kind;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Expected. Without it a failing parameter would be printed as raw bytes.
void PrintTo (const Expected& e, std::ostream* os)
{
    *os << e.file;
}

// Sizes and frame counts as the editor's look-and-feels, pages, meters and animation cut them.
const Expected expectedImages[] = {
    // on/off switches (frame 0 off, frame 1 on)
    { "btn_close.png", 58, 76, 2, Kind::plain },
    { "btn_led_small.png", 120, 70, 2, Kind::plain },
    { "btn_led_small_cb.png", 120, 70, 2, Kind::plain },
    { "btn_led_small_amber.png", 120, 35, 1, Kind::plain },
    { "btn_led_small_unlit.png", 120, 35, 1, Kind::plain },
    { "btn_led_left.png", 200, 70, 2, Kind::lamp },
    { "btn_led_left_cb.png", 200, 70, 2, Kind::lamp },
    { "btn_led_left_unlit.png", 200, 35, 1, Kind::plain },
    { "btn_bypass.png", 60, 76, 2, Kind::plain },
    { "btn_polarity.png", 58, 76, 2, Kind::plain },
    { "btn_push_red.png", 64, 128, 2, Kind::lamp },
    { "btn_arrow_updown.png", 70, 144, 2, Kind::plain },
    { "btn_ab_select.png", 96, 76, 2, Kind::plain },
    { "btn_ab_copy.png", 64, 152, 4, Kind::plain },
    { "btn_menu.png", 46, 76, 2, Kind::plain },
    { "btn_save.png", 70, 76, 2, Kind::plain },
    { "btn_save_as.png", 70, 76, 2, Kind::plain },
    { "btn_chevron_left.png", 22, 76, 2, Kind::plain },
    { "btn_chevron_right.png", 22, 76, 2, Kind::plain },
    { "btn_solo_s.png", 50, 48, 2, Kind::plain },
    { "btn_legend_rms_peak.png", 270, 130, 2, Kind::plain },
    { "btn_off_on.png", 60, 76, 2, Kind::plain },
    { "btn_pre_post.png", 49, 38, 2, Kind::plain },
    { "btn_link.png", 66, 80, 2, Kind::lamp },
    { "btn_lmtr.png", 75, 76, 2, Kind::plain },
    { "btn_key_tape.png", 118, 186, 2, Kind::lamp },
    { "btn_key_thru.png", 118, 186, 2, Kind::lamp },
    { "btn_key_900.png", 101, 202, 2, Kind::lamp },
    { "btn_key_456.png", 102, 202, 2, Kind::lamp },
    { "btn_key_15.png", 101, 202, 2, Kind::lamp },
    { "btn_key_30.png", 102, 202, 2, Kind::lamp },
    { "btn_key_flange.png", 102, 204, 2, Kind::lamp },
    { "lever_29.png", 29, 72, 2, Kind::plain },
    { "lever_28.png", 28, 72, 2, Kind::plain },
    { "btn_delay.png", 80, 76, 2, Kind::plain },
    { "btn_lofi.png", 78, 76, 2, Kind::plain },
    { "btn_wf.png", 72, 76, 2, Kind::plain },
    { "btn_expand_fx.png", 33, 52, 2, Kind::plain },
    { "btn_expand_bar.png", 33, 52, 2, Kind::plain },
    { "btn_raw_in.png", 50, 70, 2, Kind::plain },
    { "btn_vu_icon.png", 58, 76, 2, Kind::plain },
    { "btn_stereo_width.png", 58, 76, 2, Kind::plain },

    // knobs, bars, screws and selectors
    { "knob_silver_151.png", 151, 22801, 151, Kind::plain },
    { "knob_black_silvercap.png", 160, 24311, 151, Kind::plain },
    { "knob_black_gunmetalcap.png", 160, 24311, 151, Kind::plain },
    { "bar_mix.png", 134, 4590, 135, Kind::plain },
    { "screw_hiss.png", 34, 4760, 140, Kind::plain },
    { "screw_hiss_still.png", 34, 34, 1, Kind::plain },
    { "knob_pointer_93.png", 93, 11011, 121, Kind::pointer },
    { "knob_pointer_92.png", 92, 10890, 121, Kind::pointer },
    { "bar_wow.png", 134, 4590, 135, Kind::plain },
    { "bar_flutter.png", 134, 4590, 135, Kind::plain },
    { "bar_feedback.png", 134, 4590, 135, Kind::plain },
    { "bar_offset.png", 134, 4590, 135, Kind::plain },
    { "sel_wf_fx.png", 72, 114, 3, Kind::plain },
    { "knob_pointer_lofi.png", 91, 10890, 121, Kind::pointer },
    { "knob_pointer_mod.png", 90, 10890, 121, Kind::pointer },
    { "knob_pointer_delay.png", 89, 10890, 121, Kind::pointer },
    { "knob_pointer_blend.png", 91, 10890, 121, Kind::pointer },
    { "sel_vu_icon.png", 58, 114, 3, Kind::plain },
    { "screw_brass.png", 30, 2430, 81, Kind::plain },

    // pages
    { "header_strip.png", 1568, 50, 1, Kind::background },
    { "bottom_trim.png", 1568, 40, 1, Kind::background },
    { "hiss_label.png", 30, 13, 1, Kind::plain },
    { "main_background.png", 1568, 510, 1, Kind::background },
    { "main_overlay_dbfs_unlit.png", 1568, 510, 1, Kind::plain },
    { "main_overlay_vu_unlit.png", 1568, 510, 1, Kind::plain },
    { "main_overlay_vu_lit.png", 1568, 510, 1, Kind::plain },
    { "bar_background.png", 1568, 354, 1, Kind::background },

    // VU meter and gain-reduction label
    { "vu_needle_input.png", 269, 17080, 140, Kind::needle },
    { "vu_needle_output.png", 269, 17080, 140, Kind::needle },
    { "vu_glow_left_a.png", 404, 203, 1, Kind::plain },
    { "vu_glow_left_b.png", 404, 203, 1, Kind::plain },
    { "vu_glow_right_a.png", 403, 203, 1, Kind::plain },
    { "vu_glow_right_b.png", 403, 203, 1, Kind::plain },
    { "vu_lamp_off.png", 42, 42, 1, Kind::plain },
    { "vu_lamp_on.png", 42, 42, 1, Kind::plain },
    { "gr_label.png", 104, 34, 1, Kind::plain },

    // tape deck
    { "fx_deck.png", 1568, 660, 1, Kind::background },
    { "fx_lamp_power.png", 136, 75, 1, Kind::plain },
    { "fx_lamp_30ips.png", 99, 42, 1, Kind::plain },
    { "fx_lamp_load.png", 91, 41, 1, Kind::plain },
    { "fx_lamp_pre.png", 87, 37, 1, Kind::plain },
    { "fx_lamp_play.png", 109, 37, 1, Kind::plain },
    { "fx_lamp_record.png", 109, 37, 1, Kind::plain },
    { "fx_lamp_stop.png", 94, 37, 1, Kind::plain },
    { "fx_lamp_sync.png", 90, 42, 1, Kind::plain },
    { "fx_reel_left_900.png", 604, 30780, 90, Kind::plain },
    { "fx_reel_left_456.png", 604, 30780, 90, Kind::plain },
    { "fx_reel_right_900.png", 605, 20520, 60, Kind::plain },
    { "fx_reel_right_456.png", 605, 20520, 60, Kind::plain },
    { "fx_capstan.png", 150, 18090, 90, Kind::plain },
    { "fx_head_block.png", 281, 265, 1, Kind::plain },
    { "fx_empty_deck.png", 1568, 660, 1, Kind::plain },

    // about window
    { "logo_brevandt.png", 512, 512, 1, Kind::plain },
};

// Matched against the original file names, like the images. A font added to the resources must be
// listed here too, or containExactlyTheListedImagesAndFonts fails.
const char* const expectedFonts[] = { "DejaVuSansCondensed.ttf", "DejaVuSansCondensed-Bold.ttf", "DejaVuSans.ttf" };

// A view of bytes that BinaryData holds for the life of the program; nothing here owns or frees
// them.
struct Resource
{
    const char* data = nullptr;
    int size = 0;
};

// Keys the resources by original file name, since BinaryData lists them under names turned into
// C++ identifiers. Two resources with the same file name would share one entry, and the later one
// would win.
std::map<juce::String, Resource> resourcesByFile()
{
    std::map<juce::String, Resource> out;
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        const char* name = BinaryData::namedResourceList[i];
        Resource r;
        // The call fills r.size through its reference parameter, so data and size are set
        // together.
        r.data = BinaryData::getNamedResource (name, r.size);
        out[juce::String (BinaryData::getNamedResourceOriginalFilename (name))] = r;
    }
    return out;
}

// Decodes the picture anew on each call. A missing resource and undecodable data both give an
// invalid image, so callers assert isValid() before they measure anything.
juce::Image loadImage (const juce::String& file)
{
    // Built on the first call and kept, so the many image tests don't rebuild the map each time.
    static const auto all = resourcesByFile();
    auto it = all.find (file);
    if (it == all.end() || it->second.data == nullptr)
        return {};
    return juce::ImageFileFormat::loadFrom (it->second.data, (size_t) it->second.size);
}

// Weights the colour components as they are stored, without converting them to linear light. The
// weights add up to 1, so white gives 1, while pure green reaches only 0.7152 and pure red 0.2126.
float luminance (juce::Colour c)
{
    return 0.2126f * c.getFloatRed() + 0.7152f * c.getFloatGreen() + 0.0722f * c.getFloatBlue();
}

// Alpha-weighted mean luminance of an area: what the eye sees of the picture where it is drawn.
float meanLuminance (const juce::Image& img, juce::Rectangle<int> area)
{
    // Weighting by alpha keeps hidden colours out of the mean: an opaque white pixel beside a
    // half-transparent black one gives 1 / 1.5, about 0.67, and a fully transparent pixel counts
    // for nothing.
    double sum = 0.0, weight = 0.0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            auto c = img.getPixelAt (x, y);
            sum += luminance (c) * c.getFloatAlpha();
            weight += c.getFloatAlpha();
        }
    // A fully transparent area has no weight; it returns 0 rather than dividing by zero.
    return weight > 0.0 ? (float) (sum / weight) : 0.0f;
}

// A result of 0 means that nothing in the area is drawn. getPixelAt returns transparent black
// outside the image, so parts of the area beyond the edge cannot raise the maximum.
float maxAlpha (const juce::Image& img, juce::Rectangle<int> area)
{
    float m = 0.0f;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            m = std::max (m, img.getPixelAt (x, y).getFloatAlpha());
    return m;
}

// A result of 1 means that each pixel in the area is opaque. An area reaching past the image edge
// gives 0, because getPixelAt returns transparent black there; an empty area keeps the start value
// 1.
float minAlpha (const juce::Image& img, juce::Rectangle<int> area)
{
    float m = 1.0f;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            m = std::min (m, img.getPixelAt (x, y).getFloatAlpha());
    return m;
}

// Centroid, relative to the frame centre, of the pixels accepted by `accept`.
template <typename Accept>
juce::Point<float> centroid (const juce::Image& img, juce::Rectangle<int> frame, Accept accept)
{
    // Accepted pixels count equally, whatever their alpha or brightness. Image y grows downwards,
    // so a negative y in the result lies above the frame centre.
    double sx = 0.0, sy = 0.0;
    int n = 0;
    for (int y = frame.getY(); y < frame.getBottom(); ++y)
        for (int x = frame.getX(); x < frame.getRight(); ++x)
            if (accept (img.getPixelAt (x, y)))
            {
                sx += x;
                sy += y;
                ++n;
            }
    // NaN makes the callers fail instead of passing by chance: it satisfies neither EXPECT_LT nor
    // EXPECT_GT nor EXPECT_NEAR.
    if (n == 0)
        return { std::nanf (""), std::nanf ("") };
    // The centre is taken in strip coordinates like the sums, so the frame's offset in the strip
    // cancels out. Pixels count by their top-left corner: in a frame 93 wide, a symmetrical shape
    // averages x = 46 against a centre of 46.5 and gives -0.5, far inside the tolerances used
    // below.
    auto c = frame.toFloat().getCentre();
    return { (float) (sx / n) - c.x, (float) (sy / n) - c.y };
}

// Frames must be above zero. The division drops a remainder, so the rectangles fit the strip only
// if the height is a multiple of the frame count: 24311 / 151 = 161, and frame 2 starts at y =
// 322.
juce::Rectangle<int> frameRect (const juce::Image& img, int frames, int index)
{
    const int fh = img.getHeight() / frames;
    return { 0, index * fh, img.getWidth(), fh };
}

// Mean hue (degrees) of the strongly coloured, visible pixels of an area.
float dominantHue (const juce::Image& img, juce::Rectangle<int> area)
{
    // Hue is an angle, so unit vectors are summed instead of degrees. Hues of 350 and 10 degrees
    // then average to 0, where a plain mean would give 180, the opposite colour.
    double hx = 0.0, hy = 0.0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            auto c = img.getPixelAt (x, y);
            // Greys, dark areas and soft edges have an unreliable hue and would pull the mean away
            // from the colour of the light.
            if (c.getFloatAlpha() < 0.8f || c.getSaturation() < 0.5f || c.getBrightness() < 0.4f)
                continue;
            const double a = c.getHue() * juce::MathConstants<double>::twoPi;
            hx += std::cos (a);
            hy += std::sin (a);
        }
    // atan2 gives -180 to 180 degrees, and negative results move up by 360, so -30 becomes 330. If
    // no pixel was accepted, both sums are 0 and the result is 0, the same as for red.
    double deg = std::atan2 (hy, hx) * 180.0 / juce::MathConstants<double>::pi;
    return (float) (deg < 0.0 ? deg + 360.0 : deg);
}

// Takes the shorter way round the colour circle: 350 and 10 differ by 340 directly but by 20
// across zero. Both hues must lie within 0 to 360; the largest possible distance is then 180.
float hueDistance (float a, float b)
{
    float d = std::fabs (a - b);
    return std::min (d, 360.0f - d);
}
} // namespace

// Holds no state; it only lets each row of expectedImages run as a test of its own, so one bad
// picture doesn't hide the results of the others.
class ImageManifest : public ::testing::TestWithParam<Expected>
{
};

TEST_P (ImageManifest, hasItsExactSizeAndWholeFrames)
{
    const auto& e = GetParam();
    auto img = loadImage (e.file);
    // Ends the test for this image, because the measurements below mean nothing on an invalid one.
    ASSERT_TRUE (img.isValid()) << e.file << " is missing or not decodable";
    EXPECT_EQ (img.getWidth(), e.width) << e.file;
    EXPECT_EQ (img.getHeight(), e.height) << e.file;
    // Has to stop the test: the modulo below and frameRect both divide by the frame count.
    ASSERT_GT (e.frames, 0);
    EXPECT_EQ (img.getHeight() % e.frames, 0) << e.file << ": frame count does not divide the height";

    // no frame is empty: every frame of a strip shows something
    for (int i = 0; i < e.frames; ++i)
        EXPECT_GT (maxAlpha (img, frameRect (img, e.frames, i)), 0.5f) << e.file << " frame " << i << " is blank";

    // turning strips really turn: the first and the middle frame differ
    if (e.frames > 4)
    {
        // Strips of up to four frames, such as switches and three-way selectors, are not compared.
        // For 151 frames the middle one is 75.
        auto a = frameRect (img, e.frames, 0);
        auto b = frameRect (img, e.frames, e.frames / 2);
        int differing = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (img.getPixelAt (x, a.getY() + y) != img.getPixelAt (x, b.getY() + y))
                    ++differing;
        // More than about 0.5 % of the frame's pixels must differ. For a 151 x 151 knob the limit
        // is 22801 / 200 = 114, so at least 115 pixels have to change.
        EXPECT_GT (differing, a.getWidth() * a.getHeight() / 200) << e.file << ": frames 0 and " << e.frames / 2 << " look the same";
    }

    switch (e.kind)
    {
        case Kind::lamp:
        {
            // The lamp rows all have two frames, so each half is exactly one frame.
            const int half = img.getHeight() / 2;
            const float dark = meanLuminance (img, { 0, 0, img.getWidth(), half });
            const float lit = meanLuminance (img, { 0, half, img.getWidth(), half });
            // The margin of 0.05 on a scale of 0 to 1 rejects halves that are nearly equal as well
            // as halves in the wrong order.
            EXPECT_LT (dark + 0.05f, lit) << e.file << ": top half (dark) is not darker than bottom half (lit)";
            break;
        }
        case Kind::background:
            EXPECT_EQ (minAlpha (img, img.getBounds()), 1.0f) << e.file << " must be opaque";
            break;
        case Kind::needle:
        {
            // Only opacity decides here, so the needle's colour doesn't matter and faint edges or
            // shadows stay out of the centroid.
            auto needle = [] (juce::Colour c) { return c.getFloatAlpha() > 0.6f; };
            auto first = centroid (img, frameRect (img, e.frames, 0), needle);
            auto middle = centroid (img, frameRect (img, e.frames, e.frames / 2), needle);
            auto last = centroid (img, frameRect (img, e.frames, e.frames - 1), needle);
            // Frames are 269 wide with their centre at 134.5, so the centroid of the resting
            // needle must lie left of x = 94.5. The opposite limit for the last frame also catches
            // a strip stored in reverse order.
            EXPECT_LT (first.x, -40.0f) << e.file << ": frame 0 should rest on the left";
            EXPECT_GT (last.x, 40.0f) << e.file << ": the last frame should be at full scale on the right";
            EXPECT_NEAR (middle.x, 0.0f, 25.0f) << e.file;
            // The larger y is the lower position, since y grows downwards.
            EXPECT_GT (first.y, middle.y) << e.file << ": the needle at rest lies lower than at mid scale";
            break;
        }
        case Kind::pointer:
        {
            // Both limits are needed: opacity drops the blended edge of the knob, and luminance
            // drops its darker body, so that the pointer's mark decides the centroid.
            auto white = [] (juce::Colour c) { return c.getFloatAlpha() > 0.9f && luminance (c) > 0.75f; };
            auto first = centroid (img, frameRect (img, e.frames, 0), white);
            auto middle = centroid (img, frameRect (img, e.frames, e.frames / 2), white);
            auto last = centroid (img, frameRect (img, e.frames, e.frames - 1), white);
            // Seven o'clock is left of and below the centre, hence a negative x and a positive y;
            // five o'clock mirrors only the x. With 121 frames the middle one is 60, exactly
            // halfway between 0 and 120, which is why it must point straight up.
            EXPECT_LT (first.x, -3.0f) << e.file << ": frame 0 points to about 7 o'clock";
            EXPECT_GT (first.y, 3.0f) << e.file;
            EXPECT_GT (last.x, 3.0f) << e.file << ": the last frame points to about 5 o'clock";
            EXPECT_GT (last.y, 3.0f) << e.file;
            EXPECT_LT (middle.y, -3.0f) << e.file << ": the middle frame points up";
            EXPECT_NEAR (middle.x, 0.0f, 2.0f) << e.file;
            break;
        }
        case Kind::plain:
            break;
    }
}

INSTANTIATE_TEST_SUITE_P (EmbeddedImages, ImageManifest, ::testing::ValuesIn (expectedImages),
                          [] (const ::testing::TestParamInfo<Expected>& paramInfo)
                          {
                              // GoogleTest allows only letters, digits and underscores in a
                              // parameter name and needs each to be unique. Dots and hyphens
                              // become underscores, so btn_close.png runs as btn_close_png; two
                              // files differing only in those characters would clash.
                              return juce::File::createLegalFileName (juce::String (paramInfo.param.file))
                                  .replaceCharacters (".-", "__")
                                  .toStdString();
                          });

TEST (EmbeddedResources, containExactlyTheListedImagesAndFonts)
{
    // Compares the sets in both directions: the first loop below reports files embedded without
    // being listed, the last one files listed without being embedded. One direction alone would
    // miss half of the mistakes.
    std::set<juce::String> expected;
    for (const auto& e : expectedImages)
        expected.insert (e.file);
    for (auto* f : expectedFonts)
        expected.insert (f);

    std::set<juce::String> embedded;
    for (const auto& [file, resource] : resourcesByFile())
    {
        // The structured binding has to name both parts of the entry; this keeps the unneeded one
        // from raising a warning.
        juce::ignoreUnused (resource);
        embedded.insert (file);
        EXPECT_TRUE (expected.count (file) == 1) << file << " is embedded but not expected";
    }
    for (const auto& file : expected)
        EXPECT_TRUE (embedded.count (file) == 1) << file << " is expected but not embedded";
}

TEST (EmbeddedResources, colourBlindLedsUseHuesFarFromTheNormalOnes)
{
    for (auto [normal, variant] : { std::pair<const char*, const char*> { "btn_led_small.png", "btn_led_small_cb.png" },
                                    std::pair<const char*, const char*> { "btn_led_left.png", "btn_led_left_cb.png" } })
    {
        auto a = loadImage (normal);
        auto b = loadImage (variant);
        ASSERT_TRUE (a.isValid() && b.isValid());
        // Compares the same state in both strips, frame 0 with frame 0 and frame 1 with frame 1,
        // since the user tells the two colour sets apart state by state.
        for (int frame = 0; frame < 2; ++frame)
        {
            const float ha = dominantHue (a, frameRect (a, 2, frame));
            const float hb = dominantHue (b, frameRect (b, 2, frame));
            EXPECT_GT (hueDistance (ha, hb), 40.0f) << variant << " frame " << frame << ": hue " << hb
                                                    << " too close to " << ha;
        }
        // within one strip, off and on must differ clearly too
        EXPECT_GT (hueDistance (dominantHue (b, frameRect (b, 2, 0)), dominantHue (b, frameRect (b, 2, 1))), 90.0f) << variant;
    }
}

TEST (EmbeddedResources, emptyDeckLeavesTheTransportLampsVisible)
{
    // The animation (drawn after the lamps) shows this picture in tape bypass; it must be transparent over
    // every lamp of the FX page.
    auto deck = loadImage ("fx_empty_deck.png");
    ASSERT_TRUE (deck.isValid());
    // Positions on the 1568 x 660 page, which is also the size of the deck picture, so no
    // conversion is needed. The sizes are those of the fx_lamp images in the manifest, in the same
    // order; a lamp that is moved or resized needs its rectangle changed here.
    const juce::Rectangle<int> lamps[] = { { 211, 521, 136, 75 }, { 339, 520, 99, 42 }, { 1132, 521, 91, 41 },
                                           { 431, 559, 87, 37 }, { 1227, 559, 109, 37 }, { 1029, 559, 109, 37 },
                                           { 1135, 559, 94, 37 }, { 434, 522, 90, 42 } };
    // Allows for traces of 8-bit alpha: 5 / 255 = 0.0196 still passes, 6 / 255 = 0.0235 does not.
    for (auto r : lamps)
        EXPECT_LT (maxAlpha (deck, r), 0.02f) << "empty deck covers the lamp at " << r.toString();
    // ... and it hides the reels
    EXPECT_EQ (minAlpha (deck, { 97, 110, 604, 342 }), 1.0f);
    // Each rectangle has the size of one reel frame: 30780 / 90 and 20520 / 60 both give a height
    // of 342, with widths of 604 on the left and 605 on the right.
    EXPECT_EQ (minAlpha (deck, { 868, 110, 605, 342 }), 1.0f);
}

TEST (EmbeddedResources, meterOverlaysCoverOnlyTheMeterBridge)
{
    auto modern = loadImage ("main_overlay_dbfs_unlit.png");
    auto classic = loadImage ("main_overlay_vu_unlit.png");
    auto faces = loadImage ("main_overlay_vu_lit.png");
    ASSERT_TRUE (modern.isValid() && classic.isValid() && faces.isValid());
    // Spans x 392 to 1200 and y 50 to 253 on the 1568 x 510 page. The overlays have the size of
    // the page, so page coordinates apply to them directly.
    const juce::Rectangle<int> bridge { 392, 50, 808, 203 };
    for (auto* img : { &modern, &classic })
    {
        // Leaves out a border of 4 pixels, so the edge of the overlay may be soft; x 396 to 1196
        // and y 54 to 249 must be opaque.
        EXPECT_EQ (minAlpha (*img, bridge.reduced (4)), 1.0f);
        EXPECT_EQ (maxAlpha (*img, { 0, 300, 380, 200 }), 0.0f);    // shelf and bias controls
        EXPECT_EQ (maxAlpha (*img, { 1210, 60, 358, 440 }), 0.0f);  // formula and speed keys
    }
    // the lit Classic faces: opaque in the middle of each face, nothing over the bridge frame or the panel
    EXPECT_EQ (minAlpha (faces, { 392 + 150, 50 + 60, 100, 60 }), 1.0f);
    // The right face starts 404 pixels after the left one, 796 = 392 + 404, and is probed at the
    // same offset within the face.
    EXPECT_EQ (minAlpha (faces, { 796 + 150, 50 + 60, 100, 60 }), 1.0f);
    EXPECT_EQ (maxAlpha (faces, { 780, 200, 32, 45 }), 0.0f);  // calibration screw between the faces
    // The full page width from 7 pixels below the bridge, which ends at y = 253, down to the
    // bottom edge at 510.
    EXPECT_EQ (maxAlpha (faces, { 0, 260, 1568, 250 }), 0.0f);
}

TEST (EmbeddedResources, fontsLoadAndCoverThePresetBrowserSymbols)
{
    static const auto all = resourcesByFile();
    for (auto* file : expectedFonts)
    {
        auto it = all.find (file);
        // Must stop the test, because the next line dereferences the iterator.
        ASSERT_TRUE (it != all.end()) << file;
        auto face = juce::Typeface::createSystemTypefaceFor (it->second.data, (size_t) it->second.size);
        ASSERT_TRUE (face != nullptr) << file;
        // A typeface that loads is not enough; the name shows that it came from the embedded data
        // and not from a substitute.
        EXPECT_TRUE (face->getName().startsWith ("DejaVu")) << file << ": " << face->getName();
    }

    // The editor's default face must draw the favourite stars and the check marks itself: JUCE 7 takes no
    // glyphs from a fallback font.  A missing glyph would come out as the font's "missing" box.
    auto it = all.find ("DejaVuSansCondensed.ttf");
    ASSERT_TRUE (it != all.end());
    auto face = juce::Typeface::createSystemTypefaceFor (it->second.data, (size_t) it->second.size);
    ASSERT_TRUE (face != nullptr);
    // Built from the typeface object and not from a name, so the glyphs measured below come from
    // the embedded font even where the system has one of the same name.
    juce::Font font (face);
    font.setHeight (40.0f);

    // Turns one character into its outline, placed at the same origin and height each time. Only
    // that makes the bounds of two characters comparable.
    auto outlineOf = [&font] (juce::juce_wchar c)
    {
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (font, juce::String::charToString (c), 0.0f, 0.0f);
        juce::Path p;
        glyphs.createPath (p);
        return p;
    };
    // The reference for a character without a glyph: whatever the font draws for it is what a
    // missing symbol would look like.
    const auto missing = outlineOf (0xE000);  // private use: not in the font
    for (juce::juce_wchar c : { (juce::juce_wchar) 0x2605, (juce::juce_wchar) 0x2606, (juce::juce_wchar) 0x2714,
                                (juce::juce_wchar) 0x2718 })
    {
        auto p = outlineOf (c);
        // Needed beside the comparison below, since a font may also draw nothing at all for a
        // symbol.
        EXPECT_FALSE (p.isEmpty()) << "U+" << juce::String::toHexString ((int) c);
        // Two missing characters would give the same box in the same place, so different bounds
        // show that the symbol has a glyph of its own.
        EXPECT_NE (p.getBounds(), missing.getBounds()) << "U+" << juce::String::toHexString ((int) c) << " is missing";
    }
    // a filled star and an outlined star are different glyphs
    EXPECT_NE (outlineOf (0x2605).toString(), outlineOf (0x2606).toString());
}
