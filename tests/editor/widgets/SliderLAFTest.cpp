/*
 * Tests the look that draws knobs, screws, selectors, lamp keys and value bars from embedded
 * picture strips, and also handles their clicks and value read-out. A look is built from a set
 * number, which picks the pictures, and a mode, which picks how a value is shown. Most checks need
 * a paint first, since painting attaches the look to its slider, creates the value label and
 * settles the geometry. Expected pictures are composed from the look's own frames, while timers,
 * hovering and modifier keys are driven by hand.
 */
#include <gtest/gtest.h>

#include "editor/widgets/EmbeddedImages.h"
#include "editor/widgets/MSlider.h"
#include "editor/widgets/SliderLAF.h"
#include "support/editor/DesktopWindow.h"
#include "support/editor/ManualTimers.h"
#include "support/editor/MouseEvents.h"
#include "support/editor/ScopedDesktopQueries.h"
#include "support/editor/Snapshot.h"

#include <memory>
#include <ostream>

namespace
{
using LAFs::SliderLAF;

// What a set must load. Without a strip the frame size is 0 and no frames are cut; zeroImage is
// null unless the set has a separate still picture for the value zero.
struct SliderCatalogueEntry
{
    int index;
    const char* strip; // null: no strip
    int frames, frameWidth, frameHeight;
    const char* zeroImage;
};

void PrintTo (const SliderCatalogueEntry& e, std::ostream* os)
{
    *os << "set " << e.index;
}

// Sets without a strip still carry a frame count: 3 for set 14, 2 for sets 18 to 20 and 100 for
// the rest. Sets 4 and 17 share one strip.
const SliderCatalogueEntry sliderCatalogue[] = {
    { 0, nullptr, 100, 0, 0, nullptr },
    { 1, "knob_silver_151_png", 151, 151, 151, nullptr },
    { 2, "knob_black_silvercap_png", 151, 160, 161, nullptr },
    { 3, "knob_black_gunmetalcap_png", 151, 160, 161, nullptr },
    { 4, "bar_mix_png", 135, 134, 34, nullptr },
    { 9, "screw_hiss_png", 140, 34, 34, "screw_hiss_still_png" },
    { 10, "knob_pointer_93_png", 121, 93, 91, nullptr },
    { 11, "knob_pointer_92_png", 121, 92, 90, nullptr },
    { 12, "bar_wow_png", 135, 134, 34, nullptr },
    { 13, "bar_flutter_png", 135, 134, 34, nullptr },
    { 14, nullptr, 3, 0, 0, nullptr },
    { 15, "bar_feedback_png", 135, 134, 34, nullptr },
    { 16, "bar_offset_png", 135, 134, 34, nullptr },
    { 17, "bar_mix_png", 135, 134, 34, nullptr },
    { 18, nullptr, 2, 0, 0, nullptr },
    { 19, nullptr, 2, 0, 0, nullptr },
    { 20, nullptr, 2, 0, 0, nullptr },
    { 21, "lever_29_png", 2, 29, 36, nullptr },
    { 22, "sel_wf_fx_png", 3, 72, 38, nullptr },
    { 23, "knob_pointer_lofi_png", 121, 91, 90, nullptr },
    { 24, "knob_pointer_mod_png", 121, 90, 90, nullptr },
    { 25, "knob_pointer_delay_png", 121, 89, 90, nullptr },
    { 26, "knob_pointer_blend_png", 121, 91, 90, nullptr },
    { 27, "lever_28_png", 2, 28, 36, nullptr },
    { 28, "sel_vu_icon_png", 3, 58, 38, nullptr },
    { 29, "screw_brass_png", 81, 30, 30, nullptr },
    { 5, nullptr, 100, 0, 0, nullptr },
    { 30, nullptr, 100, 0, 0, nullptr },
};

// Two null images do not count as the same, so a picture that failed to load on both sides cannot
// pass the check.
bool sameImage (const juce::Image& a, const juce::Image& b)
{
    return a.isValid() && b.isValid() && EditorTest::compareImages (a, b, 0).differingPixels == 0
           && a.getBounds() == b.getBounds();
}

class SliderCatalogue : public ::testing::TestWithParam<SliderCatalogueEntry>
{
};

TEST_P (SliderCatalogue, SetShowsItsStripCutIntoFrames)
{
    const auto& e = GetParam();
    SliderLAF look (e.index, 0);
    EXPECT_EQ (look.frameCount, e.frames);

    if (e.strip == nullptr)
    {
        EXPECT_TRUE (look.frames.isEmpty());
        return;
    }
    const auto strip = EmbeddedImages::load (e.strip);
    ASSERT_EQ (look.frames.size(), e.frames);
    // Integer division, as in the cut itself: 3400 rows, for instance, would give 100 frames of
    // 34, and a remainder would be dropped.
    EXPECT_EQ (strip.getHeight() / e.frames, e.frameHeight);
    // First, middle and last frame, for example 0, 60 and 120 of 121. An error in the frame height
    // adds up along the strip and so shows best at the end.
    for (int i : { 0, e.frames / 2, e.frames - 1 })
    {
        EXPECT_EQ (look.frames[i].getBounds(), juce::Rectangle<int> (e.frameWidth, e.frameHeight));
        EXPECT_TRUE (sameImage (look.frames[i], strip.getClippedImage ({ 0, i * e.frameHeight, e.frameWidth,
                                                                          e.frameHeight })))
            << "frame " << i;
    }
    EXPECT_EQ (look.zeroImage.isValid(), e.zeroImage != nullptr);
    if (e.zeroImage != nullptr)
    {
        // Equal pointers: the look holds the shared decoded picture and not a copy of its own.
        EXPECT_EQ (look.zeroImage.getPixelData(), EmbeddedImages::load (e.zeroImage).getPixelData());
    }
}

// Tests are named after the set number, not the position in the table. GoogleTest needs unique
// names, so a set may be listed only once.
INSTANTIATE_TEST_SUITE_P (EveryImageSet, SliderCatalogue, ::testing::ValuesIn (sliderCatalogue),
                          [] (const auto& param) { return "set" + std::to_string (param.param.index); });

TEST (SliderLAF, LampSelectorsAreCutFromTheLampKeysAndTheLedPair)
{
    struct Lamps
    {
        int set;
        int first, second;
        const char* firstKey;
        const char* secondKey;
    };
    const Lamps lamps[] = {
        { 18, SliderLAF::lampA, SliderLAF::lampC, "btn_key_tape_png", "btn_key_thru_png" },
        { 19, SliderLAF::lampA, SliderLAF::lampB, "btn_key_15_png", "btn_key_30_png" },
        { 20, SliderLAF::lampA, SliderLAF::lampB, "btn_key_900_png", "btn_key_456_png" },
    };
    for (const auto& l : lamps)
    {
        SCOPED_TRACE (l.set);
        SliderLAF look (l.set, 1);
        // A key picture holds two states on top of each other. Index 0 is the upper half, drawn
        // for an unlit lamp, and index 1 is the lower half, drawn for a lit one.
        for (auto [lamp, key] : { std::pair (l.first, l.firstKey), std::pair (l.second, l.secondKey) })
        {
            const auto picture = EmbeddedImages::load (key);
            const auto half = picture.getHeight() / 2;
            ASSERT_EQ (look.lampImages[(size_t) lamp].size(), 2);
            EXPECT_TRUE (sameImage (look.lampImages[(size_t) lamp][0],
                                    picture.getClippedImage ({ 0, 0, picture.getWidth(), half })));
            EXPECT_TRUE (sameImage (look.lampImages[(size_t) lamp][1],
                                    picture.getClippedImage ({ 0, half, picture.getWidth(), half })));
        }
        // The slots of lamps that the set does not use must stay empty.
        for (int unused = 0; unused < 6; ++unused)
        {
            if (unused != l.first && unused != l.second)
            {
                EXPECT_TRUE (look.lampImages[(size_t) unused].isEmpty()) << unused;
            }
        }
    }

    // Set 14 cuts its three lamps from one picture of two LEDs: rows 0 to 34 are unlit and rows 35
    // to 69 are lit.
    SliderLAF leds (14, 1);
    const auto pair = EmbeddedImages::load ("btn_led_left_png");
    for (int lamp : { SliderLAF::lampA, SliderLAF::lampC, SliderLAF::lampE })
    {
        EXPECT_TRUE (sameImage (leds.lampImages[(size_t) lamp][0], pair.getClippedImage ({ 0, 0, 200, 35 })));
        EXPECT_TRUE (sameImage (leds.lampImages[(size_t) lamp][1], pair.getClippedImage ({ 0, 35, 200, 35 })));
    }
    EXPECT_EQ (leds.lampOffImage.getPixelData(), EmbeddedImages::load ("btn_led_left_unlit_png").getPixelData());

    // The colour-blind reload replaces the LED pictures; nothing accumulates.
    const auto cbPair = EmbeddedImages::load ("btn_led_left_cb_png");
    // The variant has to be set before loadImages reads it. Rounds 0, 2 and 4 use variant 1, so
    // the loop ends on the colour-blind pictures. If loading appended, lampA would hold 12 images
    // by then instead of 2.
    for (int i = 0; i < 5; ++i)
    {
        leds.colourBlindVariant = (i % 2 == 0) ? 1 : 0;
        leds.loadImages (14);
    }
    EXPECT_EQ (leds.lampImages[SliderLAF::lampA].size(), 2);
    EXPECT_TRUE (sameImage (leds.lampImages[SliderLAF::lampE][1], cbPair.getClippedImage ({ 0, 35, 200, 35 })));
}

// A slider on a 784-wide page, as every page places them.
struct SliderFixture
{
    SliderFixture (int set, int mode, int width, int height, double maximum)
        : look (std::make_unique<SliderLAF> (set, mode)), slider ("bv_k307_test_sldr")
    {
        // The page gets its size first, because the text box is measured from the parent's width.
        page.setSize (784, 400);
        slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        // Modes 0 and 3 move without steps. The selectors of modes 1 and 2 use whole numbers, as
        // their values are indexes.
        slider.setRange (0.0, maximum, mode == 0 || mode == 3 ? 0.0 : 1.0);
        slider.setLookAndFeel (look.get());
        slider.setBounds (100, 100, width, height);
        page.addAndMakeVisible (slider);
        // The four zeros leave the drawn size and the centre unset, so they are derived from the
        // reference size when painting.
        look->setImageGeometry ((float) width, (float) height, 0, 0, 0, 0);
    }

    ~SliderFixture()
    {
        // The slider must let go of the look before the members are destroyed. The look is
        // declared first and is therefore the last to go.
        slider.setLookAndFeel (nullptr);
    }

    juce::Image paint() { return EditorTest::snapshot (slider); }

    std::unique_ptr<SliderLAF> look;
    juce::Component page;
    MSlider slider;
};

TEST (SliderLAF, KnobShowsTheFrameOfItsPosition)
{
    SliderFixture f (10, 0, 90, 90, 1.0);
    const auto frames = f.look->frames;
    // The width fills the slider and the height keeps the proportions of the 93 x 91 frame: 90 *
    // 91 / 93 is about 88.06.
    const juce::Rectangle<float> area (0.0f, 0.0f, 90.0f, 90.0f * 91.0f / 93.0f);

    // The frame is the position times 120, rounded to the nearest: 0.004 gives 0.48 and so 0, and
    // 0.996 gives 119.52 and so 120.
    for (const auto& c : { std::pair (0.0, 0), std::pair (0.5, 60), std::pair (1.0, 120), std::pair (0.2, 24),
                           std::pair (0.004, 0), std::pair (0.996, 120) })
    {
        const auto position = c.first;
        const auto frame = c.second;
        f.slider.setValue (position, juce::dontSendNotification);
        const auto shown = f.paint();
        EXPECT_EQ (f.look->currentFrame, frame) << position;
        EXPECT_EQ (f.look->drawArea, area);
        const auto expected = EditorTest::composite (90, 90, [&] (juce::Graphics& g)
        { g.drawImage (frames[frame], area, juce::RectanglePlacement::stretchToFit); });
        EXPECT_TRUE (EditorTest::imagesMatch (shown, expected, "pointer-knob-" + juce::String (position)));
    }

    // The slider still stands at 0.996 from the loop, which would show frame 120. The fixed frame
    // has to win over the value.
    f.look->useFixedFrame = true;
    f.look->fixedFrame = 7;
    const auto fixed = EditorTest::composite (90, 90, [&] (juce::Graphics& g)
    { g.drawImage (frames[7], area, juce::RectanglePlacement::stretchToFit); });
    EXPECT_TRUE (EditorTest::imagesMatch (f.paint(), fixed, "pointer-knob-fixed-frame"));
}

TEST (SliderLAF, DrawGeometryPlacesTheFrame)
{
    // A drawn width of 60 centred at x 0.5 of a 100-wide reference, and centre y given in drawn frame heights.
    SliderFixture f (29, 0, 100, 80, 1.0);
    f.look->setImageGeometry (100, 80, 60, 0, 0.5f, 0.75f);
    f.slider.setValue (1.0, juce::dontSendNotification);
    const auto shown = f.paint();
    // The frames are square, so a width of 60 gives a height of 60. The centre is (0.5 * 100, 0.75
    // * 60) = (50, 45), and taking off half the size puts the corner at (20, 15).
    EXPECT_EQ (f.look->drawArea, juce::Rectangle<float> (20.0f, 15.0f, 60.0f, 60.0f));
    const auto expected = EditorTest::composite (100, 80, [&] (juce::Graphics& g)
    { g.drawImage (f.look->frames[80], { 20.0f, 15.0f, 60.0f, 60.0f }, juce::RectanglePlacement::stretchToFit); });
    EXPECT_TRUE (EditorTest::imagesMatch (shown, expected, "brass-screw-placed"));

    // Unset centres are derived once from the drawn size and stored.
    SliderFixture g (29, 0, 100, 80, 1.0);
    g.look->setImageGeometry (100, 80, 40, 40, 0, 0);
    g.paint();
    // The derived centre puts the picture in the top left corner: 20 of the reference width 100 is
    // 0.2, and 20 of the drawn height 40 is 0.5. The two fractions have different bases.
    EXPECT_FLOAT_EQ (g.look->centreX, 0.2f);
    EXPECT_FLOAT_EQ (g.look->centreY, 0.5f);
    EXPECT_EQ (g.look->drawArea, juce::Rectangle<float> (0.0f, 0.0f, 40.0f, 40.0f));
}

TEST (SliderLAF, ScrewShowsItsStillImageAtZero)
{
    SliderFixture f (9, 0, 34, 34, 1.0);
    const juce::Rectangle<float> area (0.0f, 0.0f, 34.0f, 34.0f);
    const auto frames = f.look->frames;
    const auto still = f.look->zeroImage;

    // The still image covers values that are practically zero, not just exact zero: 0.00004 still
    // shows it and 0.0001 does not.
    for (const auto& c : { std::pair (0.0, true), std::pair (0.00004, true), std::pair (0.0001, false) })
    {
        const auto value = c.first;
        const auto withStill = c.second;
        f.slider.setValue (value, juce::dontSendNotification);
        const auto expected = EditorTest::composite (34, 34, [&] (juce::Graphics& g)
        {
            // Frame 0 stays underneath and the still image is drawn over it. At 0.0001 the rounded
            // frame is still 0, so the still image is the whole difference.
            g.drawImage (frames[0], area, juce::RectanglePlacement::stretchToFit);
            if (withStill)
                g.drawImage (still, area, juce::RectanglePlacement::stretchToFit);
        });
        // Five decimals keep 0.00004 and 0 apart in the picture names.
        EXPECT_TRUE (EditorTest::imagesMatch (f.paint(), expected, "hiss-screw-" + juce::String (value, 5)));
    }
}

TEST (SliderLAF, SelectorShowsTheFrameOfItsValue)
{
    SliderFixture f (28, 2, 29, 19, 2.0);
    const auto frames = f.look->frames;
    // Here the value is the frame index itself and no proportion of the range. The height is 29 *
    // 38 / 58 = 19.
    const juce::Rectangle<float> area (0.0f, 0.0f, 29.0f, 29.0f * 38.0f / 58.0f);
    for (int value = 0; value < 3; ++value)
    {
        f.slider.setValue (value, juce::dontSendNotification);
        const auto expected = EditorTest::composite (29, 19, [&] (juce::Graphics& g)
        { g.drawImage (frames[value], area, juce::RectanglePlacement::stretchToFit); });
        EXPECT_TRUE (EditorTest::imagesMatch (f.paint(), expected, "stage-focus-" + juce::String (value)));
    }

    // A value beyond the frames draws nothing.
    f.slider.setRange (0.0, 5.0, 1.0);
    // The set has frames 0 to 2, so index 4 must be caught before the array is used.
    f.slider.setValue (4.0, juce::dontSendNotification);
    EXPECT_TRUE (EditorTest::imagesMatch (f.paint(), EditorTest::composite (29, 19, nullptr), "stage-focus-4"));
}

TEST (SliderLAF, ValueBarCountsItsFramesFromEitherEnd)
{
    SliderFixture f (4, 3, 134, 34, 1.0);
    const auto frames = f.look->frames;
    const juce::Rectangle<float> area (0.0f, 0.0f, 134.0f, 34.0f);
    // The label is expected after this first paint, so the paint has to come before the checks on
    // it.
    f.paint();
    ASSERT_TRUE (f.look->hasValueLabel());
    EXPECT_FALSE (f.look->valueLabel->isVisible()) << "the bar's text box opens on a double-click only";

    // The frame is the position times 134, rounded: 0.25 gives 33.5 and so 34. Inverted, 0.75 *
    // 134 = 100.5 gives 101.
    for (const auto& c : { std::tuple (0.25, false, 34), std::tuple (0.25, true, 101), std::tuple (1.0, false, 134),
                           std::tuple (1.0, true, 0) })
    {
        const auto position = std::get<0> (c);
        const auto inverted = std::get<1> (c);
        const auto frame = std::get<2> (c);
        f.look->inverted = inverted;
        f.slider.setValue (position, juce::dontSendNotification);
        const auto expected = EditorTest::composite (134, 34, [&] (juce::Graphics& g)
        { g.drawImage (frames[frame], area, juce::RectanglePlacement::stretchToFit); });
        EXPECT_TRUE (EditorTest::imagesMatch (f.paint(), expected,
                                              "mix-bar-" + juce::String (position) + (inverted ? "-inverted" : "")));
    }

    // Without a value label the bar draws nothing.
    SliderFixture bare (4, 3, 134, 34, 1.0);
    // Switched off before the first paint. The second paint is the one compared, so a bar that
    // appeared only after the look was attached would be caught.
    bare.look->showValueLabel = false;
    bare.paint();
    EXPECT_TRUE (EditorTest::imagesMatch (bare.paint(), EditorTest::composite (134, 34, nullptr), "mix-bar-no-label"));
}

TEST (SliderLAF, ValueBarOpensItsTextBoxOnADoubleClick)
{
    SliderFixture f (4, 3, 134, 34, 1.0);
    f.paint();
    auto* label = f.look->valueLabel.getComponent();
    ASSERT_NE (label, nullptr);

    // The event goes straight to the look without a window. The last argument is the click count
    // of a double-click.
    f.look->mouseDoubleClick (EditorTest::mouseEvent (f.slider, { 60.0f, 17.0f }, EditorTest::leftButton, 2));
    EXPECT_TRUE (label->isVisible());
    EXPECT_TRUE (label->isBeingEdited());

    // Passing true drops the typed text, and closing the editor has to hide the label again.
    label->hideEditor (true);
    EXPECT_FALSE (label->isVisible());
}

// An empty lamp list means that nothing at all is drawn.
struct LampCase
{
    int set;
    int width, height;
    int value;
    bool inactive;
    std::vector<std::pair<int, bool>> lamps; // lamp, lit: drawn in this order into the lamp rectangles
};

// Where a lamp belongs in a selector of size w x h. Set 14 stacks three rows, with lamp / 2
// turning lampA, lampC and lampE into rows 0, 1 and 2. Set 18 stacks two halves, and sets 19 and
// 20 put their keys side by side.
juce::Rectangle<float> lampRectangle (int set, int lamp, float w, float h)
{
    if (set == 14)
        return { 0.0f, (float) (lamp / 2) * h / 3.0f, w, h / 3.0f };
    if (set == 18)
        return { 0.0f, lamp == SliderLAF::lampA ? 0.0f : h / 2.0f, w, h / 2.0f };
    return { lamp == SliderLAF::lampA ? 0.0f : w / 2.0f, 0.0f, w / 2.0f, h };
}

TEST (SliderLAF, LampSelectorsLightTheLampOfTheirValue)
{
    using L = SliderLAF;
    // An active selector first draws its lamps unlit and then the chosen one lit on top. Inactive
    // key selectors stop after the unlit ones. A value past the last lamp, such as 2 for set 18 or
    // 3 for set 14, draws nothing.
    const LampCase cases[] = {
        { 18, 118, 186, 0, false, { { L::lampA, false }, { L::lampC, false }, { L::lampA, true } } },
        { 18, 118, 186, 1, false, { { L::lampA, false }, { L::lampC, false }, { L::lampC, true } } },
        { 18, 118, 186, 1, true, { { L::lampA, false }, { L::lampC, false } } },
        { 18, 118, 186, 2, false, {} },
        { 19, 203, 101, 0, false, { { L::lampA, false }, { L::lampB, false }, { L::lampA, true } } },
        { 20, 203, 101, 1, false, { { L::lampA, false }, { L::lampB, false }, { L::lampB, true } } },
        { 14, 200, 105, 0, false, { { L::lampA, false }, { L::lampC, false }, { L::lampE, false }, { L::lampA, true } } },
        { 14, 200, 105, 1, false, { { L::lampA, false }, { L::lampC, false }, { L::lampE, false }, { L::lampC, true } } },
        { 14, 200, 105, 2, false, { { L::lampA, false }, { L::lampC, false }, { L::lampE, false }, { L::lampE, true } } },
        { 14, 200, 105, 3, false, {} },
    };

    for (const auto& c : cases)
    {
        const juce::String name = "lamps-set" + juce::String (c.set) + "-value" + juce::String (c.value)
                                  + (c.inactive ? "-inactive" : "");
        SCOPED_TRACE (name);
        // The maximum of 3 lets the slider take values beyond its lamps; a tighter range would
        // clamp them.
        SliderFixture f (c.set, 1, c.width, c.height, 3.0);
        f.slider.setValue (c.value, juce::dontSendNotification);
        f.look->setInactive (c.inactive);
        const auto expected = EditorTest::composite (c.width, c.height, [&] (juce::Graphics& g)
        {
            // The order matters where a picture is partly transparent, since the unlit half can
            // then show through the lit one.
            for (auto [lamp, lit] : c.lamps)
                g.drawImage (f.look->lampImages[(size_t) lamp][lit ? 1 : 0],
                             lampRectangle (c.set, lamp, (float) c.width, (float) c.height),
                             juce::RectanglePlacement::stretchToFit);
        });
        EXPECT_TRUE (EditorTest::imagesMatch (f.paint(), expected, name));
    }

    // An inactive LED selector shows three unlit LEDs whatever its value.
    for (int value : { 1, 7 })
    {
        // Value 7 lies beyond the three LEDs. An active selector would draw nothing there, but an
        // inactive one must still show its unlit LEDs.
        SliderFixture f (14, 1, 200, 105, 7.0);
        f.slider.setValue (value, juce::dontSendNotification);
        f.look->setInactive (true);
        const auto expected = EditorTest::composite (200, 105, [&] (juce::Graphics& g)
        {
            for (int lamp : { L::lampA, L::lampC, L::lampE })
                g.drawImage (f.look->lampOffImage, lampRectangle (14, lamp, 200.0f, 105.0f),
                             juce::RectanglePlacement::stretchToFit);
        });
        EXPECT_TRUE (EditorTest::imagesMatch (f.paint(), expected, "leds-inactive-" + juce::String (value)));
    }
}

TEST (SliderLAF, ClicksStepTheStageFocusSelector)
{
    juce::Component page;
    page.setSize (200, 60);
    SliderLAF look (28, 2);
    MSlider stageFocus ("bv_k307_widener_sldr");
    stageFocus.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    stageFocus.setRange (0.0, 2.0, 1.0);
    stageFocus.setLookAndFeel (&look);
    stageFocus.setBounds (66, 4, 29, 19);
    page.addAndMakeVisible (stageFocus);
    look.setImageGeometry (29, 19, 0, 0, 0, 0);
    EditorTest::snapshot (page); // attaches the look

    EditorTest::DesktopWindow window (page);
    // Inside the selector, which covers x 66 to 94 and y 4 to 22 of the page.
    const juce::Point<int> onSelector (80, 12);
    std::vector<int> seen;
    for (int i = 0; i < 4; ++i)
    {
        window.click (onSelector);
        seen.push_back ((int) stageFocus.getValue());
    }
    // From 0 a left click steps up and wraps from 2 back to 0.
    EXPECT_EQ (seen, (std::vector<int> { 1, 2, 0, 1 }));
    EXPECT_FALSE (stageFocus.isEnabled()) << "the first press leaves JUCE's dragging out";
    // These differ from JUCE's defaults of 1.0 for the sensitivity, 0 for the offset and 1 for the
    // threshold, so the look must have set them.
    EXPECT_DOUBLE_EQ (stageFocus.getVelocitySensitivity(), 0.01);
    EXPECT_DOUBLE_EQ (stageFocus.getVelocityOffset(), 0.1);
    EXPECT_EQ (stageFocus.getVelocityThreshold(), 0);

    stageFocus.setValue (0.0, juce::dontSendNotification);
    seen.clear();
    for (int i = 0; i < 4; ++i)
    {
        window.click (onSelector, EditorTest::rightButton);
        seen.push_back ((int) stageFocus.getValue());
    }
    // The right button steps down, and 0 wraps to 2.
    EXPECT_EQ (seen, (std::vector<int> { 2, 1, 0, 2 }));

    // A drag does not move the value: only clicks do.
    stageFocus.setValue (1.0, juce::dontSendNotification);
    window.press (onSelector, EditorTest::leftButton);
    // The press itself may step the value, so the reference is read after it. The drag must then
    // add nothing, even when it runs out above the selector.
    const auto afterPress = stageFocus.getValue();
    for (int y = 12; y > -40; y -= 4)
        window.moveTo ({ 80, y }, EditorTest::leftButton);
    window.release ({ 80, -40 });
    EXPECT_EQ (stageFocus.getValue(), afterPress);

    // Shift-click goes to the reset value when there is one.
    look.resetValue = 1;
    stageFocus.setValue (2.0, juce::dontSendNotification);
    window.click (onSelector, EditorTest::leftButton, juce::ModifierKeys::shiftModifier);
    EXPECT_EQ (stageFocus.getValue(), 1.0);
    // -1 means there is no reset value. The shift-click then steps like a plain click, here from 1
    // to 2.
    look.resetValue = -1;
    window.click (onSelector, EditorTest::leftButton, juce::ModifierKeys::shiftModifier);
    EXPECT_EQ (stageFocus.getValue(), 2.0);

    // Not clickable: clicks leave the value alone.
    look.clickable = false;
    window.click (onSelector);
    EXPECT_EQ (stageFocus.getValue(), 2.0);
    stageFocus.setLookAndFeel (nullptr);
}

TEST (SliderLAF, ClicksOnTheLampsSelect)
{
    // Replaces the desktop's answers about modifier keys, so the result does not depend on the
    // real keyboard.
    EditorTest::ScopedDesktopQueries desktop;
    SliderFixture tape (18, 1, 60, 94, 1.0);
    // Attaches the look to the slider; the presses below go to the look directly and need its
    // slider and geometry.
    tape.paint();

    auto press = [&desktop] (SliderFixture& f, juce::Point<float> at, juce::ModifierKeys buttons,
                             juce::ModifierKeys keys = {})
    {
        // The modifiers go into both the faked desktop and the event, so code that asks either of
        // them sees the same buttons and keys.
        desktop.modifiers = keys.withFlags (buttons.getRawFlags());
        f.look->mouseDown (EditorTest::mouseEvent (f.slider, at, desktop.modifiers));
        return (int) f.slider.getValue();
    };

    // The selector is 94 high, so the two keys meet at y 47.
    EXPECT_EQ (press (tape, { 30.0f, 70.0f }, EditorTest::leftButton), 1) << "lower half: THRU";
    EXPECT_EQ (press (tape, { 30.0f, 10.0f }, EditorTest::leftButton), 0) << "upper half: TAPE";
    EXPECT_EQ (press (tape, { 30.0f, 46.6f }, EditorTest::leftButton), 1) << "rounded to 47: lower half";
    EXPECT_EQ (press (tape, { 30.0f, 10.0f }, EditorTest::rightButton), 0) << "right click toggles, wherever";
    EXPECT_EQ (press (tape, { 30.0f, 10.0f }, EditorTest::rightButton), 1);
    // A plain click here would select 0. The value staying 1 shows that the press was ignored.
    EXPECT_EQ (press (tape, { 30.0f, 10.0f }, EditorTest::leftButton, juce::ModifierKeys::ctrlModifier), 1)
        << "no keyboard modifier may be held";
    EXPECT_EQ (press (tape, { 30.0f, 10.0f }, EditorTest::rightButton, juce::ModifierKeys::shiftModifier), 1);

    SliderFixture ips (19, 1, 60, 30, 1.0);
    ips.paint();
    // These keys lie side by side in a width of 60 and meet at x 30.
    EXPECT_EQ (press (ips, { 45.0f, 15.0f }, EditorTest::leftButton), 1) << "right key: 30";
    EXPECT_EQ (press (ips, { 10.0f, 15.0f }, EditorTest::leftButton), 0) << "left key: 15";

    SliderFixture leds (14, 1, 30, 60, 2.0);
    leds.paint();
    // Each LED is 60 / 3 = 20 high, so y 30 falls in the second and y 50 in the third.
    EXPECT_EQ (press (leds, { 15.0f, 30.0f }, EditorTest::leftButton), 1);
    EXPECT_EQ (press (leds, { 15.0f, 50.0f }, EditorTest::leftButton), 2);
    EXPECT_EQ (press (leds, { 15.0f, 5.0f }, EditorTest::leftButton), 0);
    // The value is 0 from the press before, and a point below the last LED leaves it there.
    EXPECT_EQ (press (leds, { 15.0f, 65.0f }, EditorTest::leftButton), 0) << "outside the three LEDs";
    std::vector<int> cycle;
    for (int i = 0; i < 4; ++i)
        cycle.push_back (press (leds, { 15.0f, 5.0f }, EditorTest::rightButton));
    // The right button ignores the position: the same point on the first LED steps through the
    // values and wraps after 2.
    EXPECT_EQ (cycle, (std::vector<int> { 1, 2, 0, 1 }));
}

TEST (SliderLAF, TextBoxOfAKnobOnADesignSizePage)
{
    SliderFixture f (10, 0, 90, 90, 1.0);
    const auto layout = f.look->getSliderLayout (f.slider);
    // The box is centred under the knob and ends at its lower edge: (90 - 125) / 2 gives -17 in
    // integers, and 90 - 17 = 73. It may be wider than the slider, so x can be negative.
    EXPECT_EQ (layout.textBoxBounds, juce::Rectangle<int> (-17, 73, 125, 17));
    EXPECT_TRUE (layout.sliderBounds.isEmpty());
    // Four fifths of the box height: 17 * 0.8 = 13.6.
    EXPECT_FLOAT_EQ (f.look->font.getHeight(), 13.6f);

    f.paint();
    ASSERT_TRUE (f.look->hasValueLabel());
    auto* label = f.look->valueLabel.getComponent();
    EXPECT_EQ (label->getBounds(), juce::Rectangle<int> (-17, 73, 125, 17));
    EXPECT_FLOAT_EQ (label->getFont().getHeight(), 13.6f);
    EXPECT_EQ (label->findColour (juce::Label::textColourId), juce::Colour (0xffffffff));
    // Black at 0x99 / 0xff = 60 percent behind the read-out, and opaque black while a value is
    // typed.
    EXPECT_EQ (label->findColour (juce::Label::backgroundColourId), juce::Colour (0x99000000));
    EXPECT_EQ (label->findColour (juce::Label::backgroundWhenEditingColourId), juce::Colour (0xff000000));
    EXPECT_EQ (label->findColour (juce::Label::outlineColourId), juce::Colour (0x00000000));
    EXPECT_EQ (label->getJustificationType(), juce::Justification::centred);

    // Without a parent the display's user area gives the width.
    EditorTest::ScopedDesktopQueries desktop;
    // Twice the page width of 784, so the box doubles to 250 wide. The corner follows as (90 -
    // 250) / 2 = -80 and 90 - 35 = 55.
    desktop.displayArea = { 0, 0, 1568, 900 };
    MSlider alone ("bv_k307_alone_sldr");
    alone.setSize (90, 90);
    EXPECT_EQ (f.look->getSliderLayout (alone).textBoxBounds, juce::Rectangle<int> (-80, 55, 250, 35));
}

TEST (SliderLAF, ReadOutFadesInOnHoverAndOutASecondAfterLeaving)
{
    // Hovering is answered from a list kept by the test and timers are ticked by hand, so no real
    // time passes and the real mouse has no influence.
    EditorTest::ScopedDesktopQueries desktop;
    SliderFixture f (10, 0, 90, 90, 1.0);
    f.paint();
    auto& look = *f.look;
    ASSERT_TRUE (look.hasValueLabel());
    auto& label = *look.valueLabel;
    EXPECT_EQ (label.getAlpha(), 0.0f) << "invisible after the first paint";

    // Enter: fade in by 0.2 every 25 ms, fully visible after 5 ticks (125 ms).
    desktop.hovered.insert (&f.slider);
    look.mouseEnter (EditorTest::mouseEvent (f.slider, { 45.0f, 45.0f }, {}));
    ASSERT_TRUE (look.isTimerRunning (SliderLAF::fadeInTimer));
    EXPECT_EQ (look.getTimerInterval (SliderLAF::fadeInTimer), 25);
    EXPECT_EQ (EditorTest::tickUntilStopped (look, SliderLAF::fadeInTimer), 5);
    EXPECT_EQ (label.getAlpha(), 1.0f);

    // A click opens the read-out's editor only once it shows: editability follows the alpha of the last tick.
    EXPECT_TRUE (label.isEditableOnSingleClick());

    // Leave: a hold of 1000 ms, re-checked while the mouse is back or a value is typed.
    look.mouseExit (EditorTest::mouseEvent (f.slider, { 95.0f, 45.0f }, {}));
    ASSERT_TRUE (look.isTimerRunning (SliderLAF::holdTimer));
    EXPECT_EQ (look.getTimerInterval (SliderLAF::holdTimer), 1000);
    // The exit event has arrived, but the slider is still listed as hovered. The hold must go on
    // through three ticks without starting the fade-out.
    EditorTest::tick (look, SliderLAF::holdTimer, 3); // still hovered
    EXPECT_TRUE (look.isTimerRunning (SliderLAF::holdTimer));
    EXPECT_FALSE (look.isTimerRunning (SliderLAF::fadeOutTimer));

    // Now the mouse is gone, and the open editor alone has to keep the hold running.
    desktop.hovered.clear();
    label.showEditor();
    EditorTest::tick (look, SliderLAF::holdTimer);
    EXPECT_TRUE (look.isTimerRunning (SliderLAF::holdTimer)) << "a value is being typed";
    label.hideEditor (true);

    // Neither hovered nor edited: this tick ends the hold and hands over to the fade-out.
    EditorTest::tick (look, SliderLAF::holdTimer);
    EXPECT_FALSE (look.isTimerRunning (SliderLAF::holdTimer));
    ASSERT_TRUE (look.isTimerRunning (SliderLAF::fadeOutTimer));
    EXPECT_EQ (look.getTimerInterval (SliderLAF::fadeOutTimer), 50);

    // Fade out by 0.1 every 50 ms. A component keeps its alpha in steps of 1/255, so ten steps leave 5/255
    // and an eleventh ends the fade: 550 ms.
    label.showEditor();
    EXPECT_EQ (EditorTest::tickUntilStopped (look, SliderLAF::fadeOutTimer), 11);
    EXPECT_EQ (label.getAlpha(), 0.0f);
    EXPECT_FALSE (label.isBeingEdited()) << "the editor closes when the read-out has gone";

    // An extra tick given by hand after the timer has stopped. The alpha is 0 by now, so the label
    // must end up closed to clicks.
    EditorTest::tick (look, SliderLAF::fadeOutTimer);
    EXPECT_FALSE (label.isEditableOnSingleClick()) << "an invisible read-out opens no editor";

    // Moving over the slider fades in again, unless the fade-in already runs.
    look.mouseMove (EditorTest::mouseEvent (f.slider, { 45.0f, 45.0f }, {}));
    EXPECT_TRUE (look.isTimerRunning (SliderLAF::fadeInTimer));
    // Two ticks before the second move and three after it make the usual five, so a move during
    // the fade does not restart it.
    EditorTest::tick (look, SliderLAF::fadeInTimer, 2);
    look.mouseMove (EditorTest::mouseEvent (f.slider, { 46.0f, 45.0f }, {}));
    EXPECT_EQ (EditorTest::tickUntilStopped (look, SliderLAF::fadeInTimer), 3);

    // A new geometry hides the read-out again on the next paint.
    look.setImageGeometry (90, 90, 0, 0, 0, 0);
    f.paint();
    // The label is fetched through valueLabel again; the earlier reference would dangle if the
    // paint had replaced the label.
    EXPECT_EQ (look.valueLabel->getAlpha(), 0.0f);
}

TEST (SliderLAF, ValueEditorIsFormattedOnceWhenItOpens)
{
    SliderFixture f (10, 0, 90, 90, 1.0);
    f.paint();
    auto& label = *f.look->valueLabel;
    label.showEditor();
    auto* editor = label.getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);

    EXPECT_EQ (editor->getJustificationType(), juce::Justification::centred);
    // The editor takes over the font height of the label instead of JUCE's default.
    EXPECT_FLOAT_EQ (editor->getFont().getHeight(), 13.6f);

    // Painting the editor must not touch its text: re-applying the font repaints it, for ever.
    editor->applyFontToAllText (juce::Font (30.0f), true);
    EditorTest::snapshot (*editor);
    juce::Image canvas (juce::Image::ARGB, 4, 4, true);
    juce::Graphics g (canvas);
    // Called directly as well, so the check holds for the background routine itself and not just
    // for a normal paint of the editor.
    f.look->fillTextEditorBackground (g, 4, 4, *editor);
    EXPECT_FLOAT_EQ (editor->getFont().getHeight(), 30.0f);
    label.hideEditor (true);
}

TEST (SliderLAF, LookDestroyedBeforeItsSliderLeavesNothingBehind)
{
    juce::Component page;
    page.setSize (200, 200);
    MSlider knob ("bv_k307_lsgain_sldr");
    knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob.setBounds (50, 50, 90, 90);
    page.addAndMakeVisible (knob);

    // Mode 0 is a knob with a read-out and mode 2 a selector that reacts to clicks, so both kinds
    // of attachment are taken down.
    for (int mode : { 0, 2 })
    {
        auto look = std::make_unique<SliderLAF> (mode == 0 ? 10 : 28, mode);
        knob.setLookAndFeel (look.get());
        look->setImageGeometry (90, 90, 0, 0, 0, 0);
        EditorTest::snapshot (page);
        // Makes sure the look was really attached; otherwise destroying it would prove nothing.
        ASSERT_EQ (look->slider.getComponent(), &knob);
        look.reset(); // while the knob still uses it
        // A JUCE component refers to its look weakly, so the knob falls back to another look once
        // this one is gone.
        EXPECT_EQ (dynamic_cast<SliderLAF*> (&knob.getLookAndFeel()), nullptr);

        // Hover, click, drag, leave and repaint all run after the look is gone. If it were still
        // registered with the knob as a mouse listener, these events would call into freed memory.
        EditorTest::DesktopWindow window (page);
        window.moveTo ({ 90, 90 });
        window.click ({ 95, 95 });
        window.press ({ 95, 95 }, EditorTest::leftButton);
        window.moveTo ({ 95, 60 }, EditorTest::leftButton);
        window.release ({ 95, 60 });
        window.leave();
        EditorTest::snapshot (page);
        // The selector look can leave the slider disabled, so it is enabled again for the next
        // round.
        knob.setEnabled (true);
    }
}
} // namespace
