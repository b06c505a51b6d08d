/*
 * Tests which points of a slider or toggle button count as hits. The slider has three modes: its
 * whole bounds, a rectangle given in fractions of the bounds, or a circle joined with a label band
 * below it. A table drives the modes through one parameterised test, and further tests check what
 * applies before a page sets any fractions. The toggle button uses a fractional rectangle as well.
 */
#include <gtest/gtest.h>

#include "editor/widgets/MSlider.h"
#include "editor/widgets/MToggleButton.h"

#include <ostream>

namespace
{
struct HitCase
{
    const char* what;
    int mode;
    juce::Rectangle<float> hitRect; // mode 1
    int width, height;
    int x, y;
    bool hits;
};

// GoogleTest finds this function by argument-dependent lookup and prints the description for a
// failing case instead of the raw bytes of the struct.
void PrintTo (const HitCase& c, std::ostream* os)
{
    *os << c.what;
}

class MSliderHitTest : public ::testing::TestWithParam<HitCase>
{
};

TEST_P (MSliderHitTest, HitsOnlyItsArea)
{
    const auto& c = GetParam();
    MSlider slider ("bv_k307_widener_sldr");
    slider.setSize (c.width, c.height);
    slider.hitMode = c.mode;
    if (c.mode == 1)
        slider.hitRect = c.hitRect;
    // The fractions count half sides. At 60 x 80 the centre is (1.0 * 30, 0.816 * 40) = (30,
    // 32.64) and the radius is 1.0 * 30 = 30.
    if (c.mode == 2)
    {
        // The band page's knobs: centre at half the width and 0.408 of the height, radius the smaller half side.
        slider.knobCentreX = 1.0f;
        slider.knobCentreY = 0.816f;
        slider.knobRadius = 1.0f;
    }
    EXPECT_EQ (slider.hitTest (c.x, c.y), c.hits);
}

// Left and top edges belong to a rectangle, right and bottom edges do not: 0.35 * 100 = 35, so x
// 34 hits and x 35 misses. In mode 2 the band spans x 6 to 54 from y 64 down, so (10, 70) hits
// although it is about 42 from the centre, outside the circle.
const HitCase hitCases[] = {
    { "mode 0: a corner", 0, {}, 60, 80, 59, 79, true },
    { "mode 0: the origin", 0, {}, 60, 80, 0, 0, true },
    { "mode 1: x 34 in a 0.35 wide rectangle", 1, { 0.0f, 0.0f, 0.35f, 1.0f }, 100, 40, 34, 20, true },
    { "mode 1: x 35 is its right edge", 1, { 0.0f, 0.0f, 0.35f, 1.0f }, 100, 40, 35, 20, false },
    { "mode 1: bottom edge excluded", 1, { 0.0f, 0.0f, 0.35f, 0.5f }, 100, 40, 10, 20, false },
    { "mode 1: offset rectangle, left edge included", 1, { 0.5f, 0.25f, 0.5f, 0.5f }, 100, 40, 50, 10, true },
    { "mode 1: offset rectangle, above it", 1, { 0.5f, 0.25f, 0.5f, 0.5f }, 100, 40, 60, 9, false },
    { "mode 2: (30, 5) 27.64 from the centre", 2, {}, 60, 80, 30, 5, true },
    { "mode 2: (2, 5) 39.3 from the centre, above the band", 2, {}, 60, 80, 2, 5, false },
    { "mode 2: (10, 70) in the label band", 2, {}, 60, 80, 10, 70, true },
    { "mode 2: (55, 70) right of the band", 2, {}, 60, 80, 55, 70, false },
    { "mode 2: (30, 62.64) on the circle", 2, {}, 60, 80, 30, 62, true },
};

INSTANTIATE_TEST_SUITE_P (EveryHitMode, MSliderHitTest, ::testing::ValuesIn (hitCases));

TEST (MSlider, ModeTwoStoresTheLabelBandAndHasSensibleFractionsBeforeAnyPageSetsThem)
{
    MSlider slider ("bv_k307_lsgain_sldr");
    EXPECT_EQ (slider.getName(), "bv_k307_lsgain_sldr");
    slider.setSize (60, 80);
    slider.hitMode = 2;

    // Unset fractions: the circle fills the middle of the bounds.
    EXPECT_TRUE (slider.hitTest (30, 40));
    // Row 11 is 29 above the centre (30, 40) and still inside the circle, while (1, 1) is about
    // 48.6 away.
    EXPECT_TRUE (slider.hitTest (30, 11));
    EXPECT_FALSE (slider.hitTest (1, 1));
    // The band leaves a tenth of the width free on either side and takes the lowest fifth of the
    // height: 0.1 * 60 = 6 and 0.8 * 80 = 64. It is read after mode 2 hit tests have run.
    EXPECT_EQ (slider.lastLabelBounds, juce::Rectangle<float> (6.0f, 64.0f, 48.0f, 16.0f));

    MSlider selector ("bv_k307_delayips_sldr");
    selector.setSize (50, 50);
    selector.hitMode = 1;
    EXPECT_TRUE (selector.hitTest (49, 49)) << "an unset rectangle is the whole bounds";
}

TEST (MToggleButton, HitAreaIsAFractionOfTheBounds)
{
    MToggleButton narrowed ("bv_k307_lofi_btn");
    EXPECT_EQ (narrowed.getName(), "bv_k307_lofi_btn");
    // JUCE buttons do not toggle by default, so the constructor has to switch this on.
    EXPECT_TRUE (narrowed.getClickingTogglesState());
    narrowed.setSize (100, 30);
    narrowed.hitArea = { 0.0f, 0.0f, 0.5f, 1.0f };
    // The right edge is at 0.5 * 100 = 50 and is excluded, so x 49 is the last column that hits.
    EXPECT_TRUE (narrowed.hitTest (49, 15));
    EXPECT_FALSE (narrowed.hitTest (50, 15));
    EXPECT_TRUE (narrowed.hitTest (0, 29));

    MToggleButton whole;
    EXPECT_TRUE (whole.getName().isEmpty());
    whole.setSize (100, 30);
    for (auto p : { juce::Point<int> (0, 0), juce::Point<int> (99, 29), juce::Point<int> (50, 15) })
        EXPECT_TRUE (whole.hitTest (p.x, p.y)) << p.toString();
}
} // namespace
