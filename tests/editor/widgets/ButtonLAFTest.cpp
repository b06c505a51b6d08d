/*
 * Checks how a ButtonLAF cuts an embedded strip into frames and which of them it paints on an
 * MToggleButton. One parameterised test compares the loaded images with a table of expected sizes;
 * the others mostly put the look on a button, give it its geometry, and compare snapshots with
 * pictures composed from the look's own frames. A look gets to know its button during the first
 * paint, so tests that depend on that link take a snapshot before clicking or reloading. Timers
 * are stepped by hand through EditorTest::tick, so the tests need no real delays.
 */
#include <gtest/gtest.h>

#include "editor/widgets/ButtonLAF.h"
#include "editor/widgets/EmbeddedImages.h"
#include "editor/widgets/MToggleButton.h"
#include "support/editor/DesktopWindow.h"
#include "support/editor/EmbeddedTypeface.h"
#include "support/editor/ManualTimers.h"
#include "support/editor/MouseEvents.h"
#include "support/editor/ScopedDesktopQueries.h"
#include "support/editor/Snapshot.h"

#include <memory>
#include <ostream>

namespace
{
using LAFs::ButtonLAF;

// Expected values for one image set. Frames are stacked from top to bottom, so stripWidth equals
// frameWidth and stripHeight is frames * frameHeight: set 20 has 4 * 38 = 152 rows. A row without
// a resource still expects two frames, both of them invalid images.
struct CatalogueEntry
{
    // Also becomes the suffix of the generated test name, so an index may appear only once in the
    // table.
    int index;
    const char* resource;         // the embedded strip that shows the set (null: none)
    int stripWidth, stripHeight;
    int frames, frameWidth, frameHeight;
    const char* colourBlind;      // strip of the colour-blind variant
    // This and spare are single pictures with the size of one frame, not strips; null means the
    // look must hold no valid image for them.
    const char* overlay;
    const char* spare;
};

// Googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CatalogueEntry. Without it a failure would print the raw bytes of the row.
void PrintTo (const CatalogueEntry& e, std::ostream* os)
{
    *os << "set " << e.index;
}

// What every set index shows, in the sizes and frame layouts the owners and the artwork agree on.
const CatalogueEntry catalogue[] = {
    { 0, nullptr, 0, 0, 2, 0, 0, nullptr, nullptr, nullptr },
    { 1, "btn_close_png", 58, 76, 2, 58, 38, nullptr, nullptr, nullptr },
    { 2, "btn_led_small_png", 120, 70, 2, 120, 35, "btn_led_small_cb_png", "btn_led_small_amber_png",
      "btn_led_small_unlit_png" },
    { 3, "btn_led_left_png", 200, 70, 2, 200, 35, "btn_led_left_cb_png", nullptr, "btn_led_left_unlit_png" },
    { 5, "btn_bypass_png", 60, 76, 2, 60, 38, nullptr, nullptr, nullptr },
    { 6, "btn_polarity_png", 58, 76, 2, 58, 38, nullptr, nullptr, nullptr },
    { 17, "btn_push_red_png", 64, 128, 2, 64, 64, nullptr, nullptr, nullptr },
    { 18, "btn_arrow_updown_png", 70, 144, 2, 70, 72, nullptr, nullptr, nullptr },
    { 19, "btn_ab_select_png", 96, 76, 2, 96, 38, nullptr, nullptr, nullptr },
    { 20, "btn_ab_copy_png", 64, 152, 4, 64, 38, nullptr, nullptr, nullptr },
    { 21, "btn_menu_png", 46, 76, 2, 46, 38, nullptr, nullptr, nullptr },
    { 25, "btn_save_png", 70, 76, 2, 70, 38, nullptr, nullptr, nullptr },
    { 26, "btn_save_as_png", 70, 76, 2, 70, 38, nullptr, nullptr, nullptr },
    { 27, "btn_chevron_left_png", 22, 76, 2, 22, 38, nullptr, nullptr, nullptr },
    { 28, "btn_chevron_right_png", 22, 76, 2, 22, 38, nullptr, nullptr, nullptr },
    { 29, "btn_solo_s_png", 50, 48, 2, 50, 24, nullptr, nullptr, nullptr },
    { 30, "btn_legend_rms_peak_png", 270, 130, 2, 270, 65, nullptr, nullptr, nullptr },
    { 31, "btn_off_on_png", 60, 76, 2, 60, 38, nullptr, nullptr, nullptr },
    { 32, "btn_pre_post_png", 49, 38, 2, 49, 19, nullptr, nullptr, nullptr },
    { 33, "btn_link_png", 66, 80, 2, 66, 40, nullptr, nullptr, nullptr },
    { 34, "btn_lmtr_png", 75, 76, 2, 75, 38, nullptr, nullptr, nullptr },
    { 35, "btn_key_tape_png", 118, 186, 2, 118, 93, nullptr, nullptr, nullptr },
    { 36, "btn_key_thru_png", 118, 186, 2, 118, 93, nullptr, nullptr, nullptr },
    { 37, "btn_key_900_png", 101, 202, 2, 101, 101, nullptr, nullptr, nullptr },
    { 38, "btn_key_456_png", 102, 202, 2, 102, 101, nullptr, nullptr, nullptr },
    { 39, "btn_key_15_png", 101, 202, 2, 101, 101, nullptr, nullptr, nullptr },
    { 40, "btn_key_30_png", 102, 202, 2, 102, 101, nullptr, nullptr, nullptr },
    { 41, "lever_29_png", 29, 72, 2, 29, 36, nullptr, nullptr, nullptr },
    { 42, "btn_delay_png", 80, 76, 2, 80, 38, nullptr, nullptr, nullptr },
    { 43, "btn_lofi_png", 78, 76, 2, 78, 38, nullptr, nullptr, nullptr },
    { 45, "btn_wf_png", 72, 76, 2, 72, 38, nullptr, nullptr, nullptr },
    { 46, "btn_expand_fx_png", 33, 52, 2, 33, 26, nullptr, nullptr, nullptr },
    { 47, "btn_expand_bar_png", 33, 52, 2, 33, 26, nullptr, nullptr, nullptr },
    { 48, "btn_raw_in_png", 50, 70, 2, 50, 35, nullptr, nullptr, nullptr },
    { 49, "btn_wf_png", 72, 76, 2, 72, 38, nullptr, nullptr, nullptr },
    { 50, "btn_vu_icon_png", 58, 76, 2, 58, 38, nullptr, nullptr, nullptr },
    { 51, "btn_key_flange_png", 102, 204, 2, 102, 102, nullptr, nullptr, nullptr },
    { 52, "btn_stereo_width_png", 58, 76, 2, 58, 38, nullptr, nullptr, nullptr },
    { 53, nullptr, 0, 0, 2, 0, 0, nullptr, nullptr, nullptr },
    { 54, "btn_chevron_left_png", 22, 76, 2, 22, 38, nullptr, nullptr, nullptr },
    { 55, "btn_chevron_right_png", 22, 76, 2, 22, 38, nullptr, nullptr, nullptr },
    { 4, nullptr, 0, 0, 2, 0, 0, nullptr, nullptr, nullptr },
    { 44, nullptr, 0, 0, 2, 0, 0, nullptr, nullptr, nullptr },
    { 56, nullptr, 0, 0, 2, 0, 0, nullptr, nullptr, nullptr },
};

// Compares the identity of the pixel data, not its content: a second decoded copy of the same
// picture fails.
bool sharesPixels (const juce::Image& image, const char* resource)
{
    // The validity test comes first because two null images both have null pixel data and would
    // otherwise count as shared.
    return image.isValid() && image.getPixelData() == EmbeddedImages::load (resource).getPixelData();
}

// Gives the memory address of one pixel. A frame cut from a strip can have a pixel-data object of
// its own while it still refers to the strip's memory, so sharesPixels cannot prove sharing for
// frames, but equal addresses can. The pointer is meant for comparison only, as the BitmapData
// that produced it is gone on return.
const juce::uint8* pixelAddress (const juce::Image& image, int x, int y)
{
    // The BitmapData constructor that takes an access mode needs a non-const Image. Copying the
    // handle meets that without duplicating the pixels, which would change the address.
    auto shared = image; // the same pixels
    const juce::Image::BitmapData data (shared, x, y, 1, 1, juce::Image::BitmapData::readOnly);
    return data.data;
}

// Holds no state; it only ties the parameter type to the suite name that the instantiation below
// must repeat.
class ButtonCatalogue : public ::testing::TestWithParam<CatalogueEntry>
{
};

// Builds a fresh look for one table row and follows the images from the strip to the frames, then
// to the off and on pictures, and last to the optional extras.
TEST_P (ButtonCatalogue, SetShowsItsStripCutIntoFrames)
{
    const auto& e = GetParam();
    ButtonLAF look (e.index, 0, false);

    EXPECT_EQ (look.frameCount, e.frames);
    // Fatal, because the frame checks below index up to this count.
    ASSERT_EQ (look.frames.size(), e.frames);

    if (e.resource == nullptr)
    {
        EXPECT_FALSE (look.strip.isValid());
        // A set without artwork keeps its frame slots, so code that picks frame 0 or 1 still finds
        // an entry, though an invalid one.
        for (const auto& frame : look.frames)
            EXPECT_FALSE (frame.isValid());
        return;
    }

    // The strip is the decoded resource itself, shared with every other look that shows it.
    EXPECT_TRUE (sharesPixels (look.strip, e.resource));
    EXPECT_EQ (look.strip.getWidth(), e.stripWidth);
    EXPECT_EQ (look.strip.getHeight(), e.stripHeight);
    for (int i = 0; i < e.frames; ++i)
    {
        EXPECT_EQ (look.frames[i].getBounds(), juce::Rectangle<int> (e.frameWidth, e.frameHeight)) << "frame " << i;
        // Frame i must begin at row i * frameHeight of the strip: for set 20, frame 3 begins at
        // row 3 * 38 = 114. Comparing addresses also shows that cutting made no copy.
        EXPECT_EQ (pixelAddress (look.frames[i], 0, 0), pixelAddress (look.strip, 0, i * e.frameHeight))
            << "frame " << i << " shares the strip's pixels";
    }
    // A new look starts on the first pair, frame 0 for off and frame 1 for on, and this holds for
    // the four frames of set 20 too.
    EXPECT_TRUE (EditorTest::compareImages (look.offImage, look.frames[0], 0).differingPixels == 0);
    EXPECT_TRUE (EditorTest::compareImages (look.onImage, look.frames[1], 0).differingPixels == 0);

    // Checked in both directions, so an overlay turning up in a set that should have none fails as
    // well.
    EXPECT_EQ (look.overlayImage.isValid(), e.overlay != nullptr);
    if (e.overlay != nullptr)
    {
        EXPECT_TRUE (sharesPixels (look.overlayImage, e.overlay));
        EXPECT_EQ (look.overlayImage.getBounds(), juce::Rectangle<int> (e.frameWidth, e.frameHeight));
    }
    EXPECT_EQ (look.spareImage.isValid(), e.spare != nullptr);
    if (e.spare != nullptr)
    {
        EXPECT_TRUE (sharesPixels (look.spareImage, e.spare));
        EXPECT_EQ (look.spareImage.getBounds(), juce::Rectangle<int> (e.frameWidth, e.frameHeight));
    }

    if (e.colourBlind != nullptr)
    {
        // The variant is set before loadImages, which then chooses the strip. The replacement must
        // have the same size, so the geometry given by an owner still fits.
        look.colourBlindVariant = 1;
        look.loadImages (e.index);
        EXPECT_TRUE (sharesPixels (look.strip, e.colourBlind));
        EXPECT_EQ (look.strip.getBounds(), juce::Rectangle<int> (e.stripWidth, e.stripHeight));
    }
}

// The generator turns the index into names such as set20. Googletest requires these names to be
// unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P (EveryImageSet, ButtonCatalogue, ::testing::ValuesIn (catalogue),
                          [] (const auto& param) { return "set" + std::to_string (param.param.index); });

// The hue (degrees) of the most saturated bright pixels of an image: tells red, green, magenta and cyan LEDs apart.
float dominantHue (const juce::Image& image)
{
    // Starting below zero lets the first pixel win even with a score of 0, so -1 comes back only
    // for an image without pixels. The score is a product: an opaque, fully saturated pixel at
    // half brightness gets 0.5, while a white highlight gets 0 because it has no saturation.
    float best = -1.0f, hue = -1.0f;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            const auto score = c.getSaturation() * c.getBrightness() * c.getFloatAlpha();
            // The strict comparison keeps the earliest pixel, in row order, when scores tie.
            if (score > best)
            {
                best = score;
                // JUCE gives the hue as a fraction of the circle, so a cyan of 0.5 becomes 180
                // degrees.
                hue = c.getHue() * 360.0f;
            }
        }
    return hue;
}

// Red lies around the point where the hue wraps, so 350 and 10 both count and the two limits are
// joined with "or". The four bands leave gaps between them: a hue of 160 matches none, so an
// in-between colour fails instead of passing as a neighbour.
bool isRed (float hue) { return hue < 20.0f || hue > 340.0f; }
bool isGreen (float hue) { return hue > 90.0f && hue < 150.0f; }
bool isMagenta (float hue) { return hue > 280.0f && hue < 330.0f; }
bool isCyan (float hue) { return hue > 170.0f && hue < 200.0f; }

TEST (ButtonLAF, ColourBlindReloadReplacesTheFramesAndTheLedColours)
{
    ButtonLAF look (3, 0, false);
    EXPECT_TRUE (isRed (dominantHue (look.offImage))) << dominantHue (look.offImage);
    EXPECT_TRUE (isGreen (dominantHue (look.onImage))) << dominantHue (look.onImage);

    // The variant runs 1, 0, 1, 0, 1 and so ends on the colour-blind strip. If a reload appended
    // its two frames instead of replacing the old ones, the count would be 2 + 5 * 2 = 12.
    for (int i = 0; i < 5; ++i)
    {
        look.colourBlindVariant = (i % 2 == 0) ? 1 : 0;
        look.loadImages (3);
    }
    EXPECT_EQ (look.frames.size(), 2) << "a reload must not add frames";
    EXPECT_TRUE (isMagenta (dominantHue (look.offImage))) << dominantHue (look.offImage);
    EXPECT_TRUE (isCyan (dominantHue (look.onImage))) << dominantHue (look.onImage);
}

// After the first paint only the variant and the images change. The button must show the new
// picture without being given its look or geometry again.
TEST (ButtonLAF, ColourBlindReloadRepaintsTheAttachedButtonAtOnce)
{
    auto look = std::make_unique<ButtonLAF> (2, 0, false);
    MToggleButton button;
    button.setSize (120, 35);
    button.setLookAndFeel (look.get());
    look->setImageGeometry (120, 35, 0, 0, 0, 0);
    button.setToggleState (true, juce::dontSendNotification);
    // Keeps the overlay out of the picture, so the hue measured below is that of the LED frame.
    look->overlaySuppressed = 1;
    EditorTest::snapshot (button); // attaches

    look->colourBlindVariant = 1;
    look->loadImages (2);
    const auto shown = EditorTest::snapshot (button);
    EXPECT_TRUE (isCyan (dominantHue (shown))) << dominantHue (shown);
    EditorTest::saveSnapshot (shown, "colour-blind-on");
    button.setLookAndFeel (nullptr);
}

// A 60 x 38 button whose look draws a 40 x 25 picture centred at (25, 20): the drawn rectangle is (5, 7.5, 40, 25).
struct ButtonFixture
{
    explicit ButtonFixture (int set) : look (set, 0, false)
    {
        button.setSize (60, 38);
        button.setLookAndFeel (&look);
        // The arguments are the reference size, the drawn size and the centre: 25 - 40 / 2 = 5 for
        // the left edge and 20 - 25 / 2 = 7.5 for the top. The half pixel makes the result depend
        // on resampling, so expected() has to draw into exactly the same rectangle.
        look.setImageGeometry (60, 38, 40, 25, 25, 20);
    }
    // Runs before the members are destroyed, so the button lets go of the look while both still
    // exist.
    ~ButtonFixture() { button.setLookAndFeel (nullptr); }

    // Builds the reference picture by drawing the layers in list order, the later ones on top.
    // Drawing the frames with the same scaling makes a difference point to the wrong frame or the
    // wrong place.
    juce::Image expected (std::initializer_list<juce::Image> layers) const
    {
        return EditorTest::composite (60, 38, [&] (juce::Graphics& g)
        {
            for (const auto& layer : layers)
                g.drawImage (layer, { 5.0f, 7.5f, 40.0f, 25.0f }, juce::RectanglePlacement::stretchToFit);
        });
    }

    // Declared before the button, so it is destroyed after it.
    ButtonLAF look;
    MToggleButton button;
};

TEST (ButtonLAF, SnapshotsShowTheFrameOfTheState)
{
    ButtonFixture f (5);
    const auto off = f.look.frames[0];
    const auto on = f.look.frames[1];

    EXPECT_TRUE (EditorTest::imagesMatch (EditorTest::snapshot (f.button), f.expected ({ off }), "bypass-off"));
    EXPECT_EQ (f.look.drawArea, juce::Rectangle<float> (5.0f, 7.5f, 40.0f, 25.0f));

    f.button.setToggleState (true, juce::dontSendNotification);
    EXPECT_TRUE (EditorTest::imagesMatch (EditorTest::snapshot (f.button), f.expected ({ on }), "bypass-on"));

    // The inactive state overrides the toggle without changing it: the off frame shows although
    // the button is on, and the on frame returns below without another setToggleState.
    f.look.setInactive (true);
    EXPECT_TRUE (EditorTest::imagesMatch (EditorTest::snapshot (f.button), f.expected ({ off }), "bypass-inactive-on"));

    f.look.setInactive (false);
    EXPECT_TRUE (EditorTest::imagesMatch (EditorTest::snapshot (f.button), f.expected ({ on }), "bypass-active-again"));

    // Disabled, hovered or pressed, an image button looks the same.
    f.button.setEnabled (false);
    EXPECT_TRUE (EditorTest::imagesMatch (EditorTest::snapshot (f.button), f.expected ({ on }), "bypass-disabled-on"));
}

// The overlay needs three things at once: the button on, the linked knob at zero to two decimals,
// and no suppression. The cases break these conditions one at a time.
TEST (ButtonLAF, KnobOverlayShowsOnlyWhileTheLinkedKnobIsAtZero)
{
    ButtonFixture f (2);
    const auto on = f.look.frames[1];
    const auto overlay = f.look.overlayImage;
    juce::Slider knob;
    // The default slider range starts at 0 and would clamp the negative case to 0. No interval is
    // given, so 0.009 is not snapped to a step.
    knob.setRange (-1.0, 1.0);

    struct Case
    {
        bool toggle;
        double knobValue;
        int suppressed;
        bool overlayShown;
        const char* name;
    };
    // Truncation to hundredths makes 0.009 * 100 = 0.9 into 0, but 0.01 into 1. The float cases
    // are the delicate ones: 0.01f widened to double is about 0.0099999998, so truncating 100
    // times that in double precision would give 0 and show the overlay wrongly.
    const Case cases[] = {
        { true, 0.0, 0, true, "led-on-knob-0" },
        { true, 0.009, 0, true, "led-on-knob-0.009" }, // truncated to hundredths: still 0
        { true, 0.01, 0, false, "led-on-knob-0.01" },
        // A knob bound to a float parameter standing at 0.01 or -0.01 is not at 0.
        { true, (double) 0.01f, 0, false, "led-on-knob-float-0.01" },
        { true, (double) -0.01f, 0, false, "led-on-knob-float-minus-0.01" },
        { true, 0.5, 0, false, "led-on-knob-0.5" },
        { true, 0.0, 1, false, "led-on-overlay-suppressed" },
        { false, 0.0, 0, false, "led-off-knob-0" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        f.button.setToggleState (c.toggle, juce::dontSendNotification);
        knob.setValue (c.knobValue, juce::dontSendNotification);
        // Comes after setValue, so the look is handed the knob with the value of this case already
        // in it.
        f.look.setLinkedValue (knob);
        f.look.overlaySuppressed = c.suppressed;

        const auto base = c.toggle ? on : f.look.frames[0];
        const auto expected = c.overlayShown ? f.expected ({ base, overlay }) : f.expected ({ base });
        EXPECT_TRUE (EditorTest::imagesMatch (EditorTest::snapshot (f.button), expected, c.name));
    }
}

// Covers three geometries: none set, a drawn width of 0, and a set without artwork.
TEST (ButtonLAF, GeometryDefaultsAndNoImageSets)
{
    // Before any geometry the drawn size is 0: nothing shows.
    ButtonLAF look (6, 0, false);
    MToggleButton button;
    button.setSize (58, 38);
    button.setLookAndFeel (&look);
    button.setToggleState (true, juce::dontSendNotification);
    // Nothing is painted into this picture, so it stands for a button that draws nothing.
    const auto blank = EditorTest::composite (58, 38, nullptr);
    EXPECT_TRUE (EditorTest::imagesMatch (EditorTest::snapshot (button), blank, "no-geometry"));

    // A zero drawn width: the frame fills the whole reference size, centred, whatever the drawn height says.
    look.setImageGeometry (58, 38, 0, 17, 0, 0);
    const auto full = EditorTest::composite (58, 38, [&] (juce::Graphics& g)
    { g.drawImage (look.frames[1], { 0.0f, 0.0f, 58.0f, 38.0f }, juce::RectanglePlacement::stretchToFit); });
    EXPECT_TRUE (EditorTest::imagesMatch (EditorTest::snapshot (button), full, "full-size"));
    button.setLookAndFeel (nullptr);

    // Set 0 draws nothing in any state, but still attaches itself on the first paint.
    ButtonLAF hidden (0, 0, false);
    MToggleButton hitArea;
    hitArea.setSize (40, 40);
    hitArea.setLookAndFeel (&hidden);
    hidden.setImageGeometry (40, 40, 0, 0, 0, 0);
    for (bool state : { false, true })
    {
        hitArea.setToggleState (state, juce::dontSendNotification);
        EXPECT_TRUE (EditorTest::imagesMatch (EditorTest::snapshot (hitArea), EditorTest::composite (40, 40, nullptr),
                                              state ? "set0-on" : "set0-off"));
    }
    // Painting records the button even when there is no picture to draw. isAttached() stays false
    // here, so it cannot be used to tell whether the look knows its button.
    EXPECT_EQ (hidden.button.getComponent(), &hitArea);
    EXPECT_FALSE (hidden.isAttached());
    hitArea.setLookAndFeel (nullptr);
}

// Set 20 holds two off/on pairs: frames 0 and 1 for false, frames 2 and 3 for true. Selecting a
// pair changes only which frames serve as the off and on images; the four frames stay loaded.
TEST (ButtonLAF, CopyButtonPicksItsFramePair)
{
    ButtonLAF look (20, 0, true);
    // Cut separately from the same resource, so the expected frames do not depend on the look's
    // own array.
    const auto pairs = EmbeddedImages::cutStrip (EmbeddedImages::load ("btn_ab_copy_png"), 4);

    look.selectFramePair (true);
    EXPECT_EQ (EditorTest::compareImages (look.offImage, pairs[2], 0).differingPixels, 0);
    EXPECT_EQ (EditorTest::compareImages (look.onImage, pairs[3], 0).differingPixels, 0);

    look.selectFramePair (false);
    EXPECT_EQ (EditorTest::compareImages (look.offImage, pairs[0], 0).differingPixels, 0);
    EXPECT_EQ (EditorTest::compareImages (look.onImage, pairs[1], 0).differingPixels, 0);
    EXPECT_EQ (look.frames.size(), 4);

    // A set with two frames has no second pair, so asking for it must leave the pictures as they
    // were.
    ButtonLAF other (21, 0, true);
    // Holding this copy keeps the old pixel data alive, so an equal pointer below cannot come from
    // a new object placed at a freed address.
    const auto before = other.onImage;
    other.selectFramePair (true);
    EXPECT_EQ (other.onImage.getPixelData(), before.getPixelData());
    EXPECT_EQ (other.onImage.getBounds(), before.getBounds());
}

// Counts clicks and state changes apart. JUCE also reports hovering and pressing as state changes,
// so tests should compare that count before and after a step and not expect a fixed total.
struct ClickCounter : juce::Button::Listener
{
    void buttonClicked (juce::Button*) override { ++clicks; }
    void buttonStateChanged (juce::Button*) override { ++stateChanges; }
    int clicks = 0;
    int stateChanges = 0;
};

// A real click turns the button on and its release starts a one-off timer of 300 ms; when that
// fires, the button goes off silently. Listeners therefore see one click per press and never a
// second one for the return.
TEST (ButtonLAF, MomentaryButtonSwitchesItselfOffWithoutNotifying)
{
    // The third argument is true here; the look in the blink test is built with false and starts
    // no momentary timer on release.
    ButtonLAF look (21, 0, true);
    MToggleButton menu;
    menu.setSize (31, 19);
    menu.setClickingTogglesState (true);
    menu.setLookAndFeel (&look);
    look.setImageGeometry (31, 19, 0, 0, 0, 0);
    EditorTest::snapshot (menu); // the first paint attaches the look

    ClickCounter counter;
    menu.addListener (&counter);
    int toggleCallbacks = 0;
    menu.onStateChange = [&] { ++toggleCallbacks; };

    {
        // The window exists only for the click. The counts used as a baseline are read after it
        // has closed, so a state change caused by closing is not blamed on the timer.
        EditorTest::DesktopWindow window (menu);
        window.click ({ 15, 9 });
    }
    EXPECT_TRUE (menu.getToggleState());
    EXPECT_EQ (counter.clicks, 1);
    ASSERT_TRUE (look.isTimerRunning (ButtonLAF::momentaryTimer)) << "the release reaches the look";
    EXPECT_EQ (look.getTimerInterval (ButtonLAF::momentaryTimer), 300);

    const auto clicksBefore = counter.clicks;
    const auto statesBefore = counter.stateChanges;
    const auto toggleBefore = toggleCallbacks;
    EditorTest::tick (look, ButtonLAF::momentaryTimer);

    // The toggle has changed, yet the listener and the onStateChange callback must both have
    // stayed quiet, and the timer must have stopped itself.
    EXPECT_FALSE (menu.getToggleState());
    EXPECT_FALSE (look.isTimerRunning (ButtonLAF::momentaryTimer));
    EXPECT_EQ (counter.clicks, clicksBefore);
    EXPECT_EQ (counter.stateChanges, statesBefore);
    EXPECT_EQ (toggleCallbacks, toggleBefore);

    menu.removeListener (&counter);
    menu.setLookAndFeel (nullptr);
}

// The toggle is set opposite to the mouse in both halves, so a look that still followed the toggle
// would fail twice.
TEST (ButtonLAF, ShowWhilePressedFollowsTheMouseButtonNotTheToggle)
{
    EditorTest::ScopedDesktopQueries desktop;
    ButtonFixture f (54);
    f.look.setShowWhilePressed();

    f.button.setToggleState (true, juce::dontSendNotification);
    EXPECT_TRUE (EditorTest::imagesMatch (EditorTest::snapshot (f.button), f.expected ({ f.look.frames[0] }),
                                          "chevron-on-released"));

    // Makes the desktop query report the button as held down, without sending it any mouse event.
    desktop.pressed.insert (&f.button);
    f.button.setToggleState (false, juce::dontSendNotification);
    EXPECT_TRUE (EditorTest::imagesMatch (EditorTest::snapshot (f.button), f.expected ({ f.look.frames[1] }),
                                          "chevron-off-pressed"));
}

TEST (ButtonLAF, BlinkAlternatesTheOnPictureAfterARelease)
{
    ButtonFixture f (31);
    f.look.blinkOnRelease = true;
    f.look.blinkPhase = false;
    // The first paint introduces the button to the look before the release is delivered.
    EditorTest::snapshot (f.button);

    // Called directly on the look, so the button's own click handling does not run and its toggle
    // stays untouched.
    f.look.mouseUp (EditorTest::mouseEvent (f.button, { 5.0f, 5.0f }, {}));
    EXPECT_TRUE (f.look.blinkPhase);
    ASSERT_TRUE (f.look.isTimerRunning (ButtonLAF::blinkTimer));
    EXPECT_EQ (f.look.getTimerInterval (ButtonLAF::blinkTimer), 500);
    EXPECT_FALSE (f.look.isTimerRunning (ButtonLAF::momentaryTimer));

    f.button.setToggleState (true, juce::dontSendNotification);
    const auto frame0 = f.look.frames[0];
    const auto frame1 = f.look.frames[1];
    // The release leaves the phase true, so the first tick brings the off picture: ticks 0 and 2
    // show frame 0, ticks 1 and 3 show frame 1. The toggle stays on throughout.
    for (int i = 0; i < 4; ++i)
    {
        EditorTest::tick (f.look, ButtonLAF::blinkTimer);
        const auto& shown = (i % 2 == 0) ? frame0 : frame1;
        EXPECT_TRUE (EditorTest::imagesMatch (EditorTest::snapshot (f.button), f.expected ({ shown }),
                                              "blink-" + juce::String (i)));
    }
    // Blinking goes on after the ticks, unlike the momentary timer, which stops after one.
    EXPECT_TRUE (f.look.isTimerRunning (ButtonLAF::blinkTimer));
}

TEST (ButtonLAF, TextButtonDrawsItsCaptionOnALightPanel)
{
    // Installed before anything is drawn, so the caption does not depend on the fonts of the
    // machine and can match the stored picture.
    EditorTest::ScopedEmbeddedTypeface typeface;
    ButtonLAF look (53, 0, false);
    MToggleButton save;
    save.setButtonText ("Save As");
    save.setSize (80, 20);
    save.setLookAndFeel (&look);
    look.setImageGeometry (80, 20, 0, 0, 0, 0);

    const auto enabled = EditorTest::snapshot (save);
    EXPECT_TRUE (EditorTest::matchesGolden (enabled, "ButtonLAF-text-button"));

    save.setEnabled (false);
    const auto disabled = EditorTest::snapshot (save);
    EditorTest::saveSnapshot (disabled, "disabled");

    // Scans only columns 4 to 75 and rows 3 to 16 of the 80 x 20 button, which leaves out the
    // black outline that would otherwise always be the darkest.
    auto darkestInText = [] (const juce::Image& image)
    {
        float darkest = 1.0f;
        for (int y = 3; y < 17; ++y)
            for (int x = 4; x < 76; ++x)
                darkest = std::min (darkest, image.getPixelAt (x, y).getBrightness());
        return darkest;
    };
    // Grey 211 at alpha 230, a brightness of about 0.83. Black at alpha 102 over it gives about
    // 0.48, which lies between the limits 0.4 and 0.63 used for the disabled text.
    const auto panel = juce::Colour (0xe6d3d3d3);
    EXPECT_LT (darkestInText (enabled), 0.15f);
    // Black at alpha 102 over the light panel: clearly lighter than the enabled text, darker than the panel.
    EXPECT_GT (darkestInText (disabled), 0.4f);
    EXPECT_LT (darkestInText (disabled), panel.getBrightness() - 0.2f);

    for (const auto& image : { enabled, disabled })
    {
        EXPECT_EQ (image.getPixelAt (0, 10), juce::Colours::black) << "outline";
        // Just inside the top outline and above the rows scanned for text, so only the panel shows
        // here.
        const auto shown = image.getPixelAt (40, 1);
        EXPECT_EQ (shown.getAlpha(), panel.getAlpha()) << "panel";
        // Pixels are stored multiplied by their alpha, so converting 211 at alpha 230 there and
        // back can lose one step.
        EXPECT_NEAR (shown.getRed(), panel.getRed(), 1) << "panel";
    }
    save.setLookAndFeel (nullptr);
}

// Reverses the usual order of destruction: the look goes first while the button keeps its listener
// and is then clicked and painted again.
TEST (ButtonLAF, LookDestroyedBeforeItsButtonLeavesNothingBehind)
{
    MToggleButton button;
    button.setSize (60, 38);
    // Declared after the button and so destroyed before it, which is why it has to be removed at
    // the end.
    ClickCounter counter;
    button.addListener (&counter);

    {
        ButtonLAF look (5, 0, true); // destroyed first, while the button still uses it
        button.setLookAndFeel (&look);
        look.setImageGeometry (60, 38, 0, 0, 0, 0);
        EditorTest::snapshot (button);
        // Makes sure the look really was linked to the button; otherwise its destruction would
        // have nothing to undo and the test would prove nothing.
        ASSERT_EQ (look.button.getComponent(), &button);
    }
    EXPECT_EQ (dynamic_cast<ButtonLAF*> (&button.getLookAndFeel()), nullptr) << "the button draws with the default look";

    // Mouse events and clicks on the button must not reach the destroyed look.
    EditorTest::DesktopWindow window (button);
    window.click ({ 10, 10 });
    window.leave();
    // The button's own listener still gets the click, so the look has taken only itself away.
    EXPECT_EQ (counter.clicks, 1);
    EditorTest::snapshot (button);
    button.removeListener (&counter);
}
} // namespace
