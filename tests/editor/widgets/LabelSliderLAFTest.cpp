/*
 * Tests a slider look that paints a value bar from 135 frames in reverse order and prints a
 * caption and the value over its left part. The slider is painted to an image first, then the
 * frame choice, the pixels and the hidden value label are checked. A double-click through a real
 * window must open that label for typing, and cancelling must hide it with the value unchanged.
 */
#include <gtest/gtest.h>

#include "editor/widgets/LabelSliderLAF.h"
#include "editor/widgets/MSlider.h"
#include "support/editor/DesktopWindow.h"
#include "support/editor/EmbeddedTypeface.h"
#include "support/editor/Snapshot.h"

namespace
{
// The typeface is declared first, so it is in place while the look is built and is removed last.
// The destructor takes the look off the slider before either of them goes.
struct LabelSliderFixture
{
    LabelSliderFixture() : look (12, "WOW", juce::Colours::orange), slider ("bv_k307_wowperc_sldr")
    {
        slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        slider.setRange (0.0, 100.0);
        slider.setSize (134, 34);
        slider.setLookAndFeel (&look);
    }
    ~LabelSliderFixture() { slider.setLookAndFeel (nullptr); }

    EditorTest::ScopedEmbeddedTypeface typeface;
    LabelSliderLAF look;
    MSlider slider;
};

TEST (LabelSliderLAF, MaximumShowsTheFirstFrameAndMinimumTheLast)
{
    LabelSliderFixture f;
    ASSERT_EQ (f.look.frames.size(), 135);

    // The frames run backwards over 0 to 134: frame = (1 - value / 100) * 134, so 100 gives 0, 50
    // gives 67 and 0 gives 134.
    for (const auto& c : { std::pair (100.0, 0), std::pair (0.0, 134), std::pair (50.0, 67) })
    {
        const auto value = c.first;
        // This has to be a plain variable, because the lambda below captures it and C++17 allows
        // no capture of a structured binding.
        const auto frame = c.second;
        f.slider.setValue (value, juce::dontSendNotification);
        const auto shown = EditorTest::snapshot (f.slider);
        EditorTest::saveSnapshot (shown, "wow-" + juce::String (value));
        EXPECT_EQ (f.look.currentFrame, frame) << value;

        // Right of the caption nothing but the bar is drawn: compare that strip with the frame.
        const auto expected = EditorTest::composite (134, 34, [&] (juce::Graphics& g)
        { g.drawImage (f.look.frames[frame], { 0.0f, 0.0f, 134.0f, 34.0f }, juce::RectanglePlacement::stretchToFit); });
        const juce::Rectangle<int> strip (122, 0, 12, 34);
        EXPECT_TRUE (EditorTest::imagesMatch (shown.getClippedImage (strip), expected.getClippedImage (strip),
                                              "wow-right-end-" + juce::String (value)));
    }

    // The value and the caption are printed in lime green.
    f.slider.setValue (0.0, juce::dontSendNotification);
    const auto shown = EditorTest::snapshot (f.slider);
    int lime = 0;
    for (int y = 0; y < 34; ++y)
        for (int x = 0; x < 122; ++x)
        {
            const auto c = shown.getPixelAt (x, y);
            // Lime green (50, 205, 50) passes this test, while white and orange fail on their red
            // part. The threshold of 20 pixels below leaves room for blended glyph edges.
            lime += (c.getGreen() > 150 && c.getRed() < 120 && c.getBlue() < 120) ? 1 : 0;
        }
    EXPECT_GT (lime, 20);
}

TEST (LabelSliderLAF, DoubleClickOpensTheEditorOverThePrintedValue)
{
    LabelSliderFixture f;
    f.slider.setValue (42.0, juce::dontSendNotification);
    EditorTest::snapshot (f.slider);

    auto* label = f.look.valueLabel.getComponent();
    ASSERT_NE (label, nullptr);
    EXPECT_FALSE (label->isVisible());
    // The box is centred on (38, 17): half of 73 is 36 in integers and half of 34 is 17, so it
    // starts at (2, 0).
    EXPECT_EQ (f.look.valueTextArea, juce::Rectangle<int> (38 - 36, 17 - 17, 73, 34));
    EXPECT_EQ (label->getBounds(), f.look.valueTextArea);
    // JUCE's own reset on a double-click has to be off, or it would change the value when the
    // editor opens.
    EXPECT_FALSE (f.slider.isDoubleClickReturnEnabled());
    EXPECT_TRUE (f.look.isTimerRunning());
    EXPECT_EQ (f.look.getTimerInterval(), 250);

    {
        // The window lives for the double-click alone, so the checks after this block also show
        // that the open editor outlasts it. The point (30, 17) lies inside the text area.
        EditorTest::DesktopWindow window (f.slider);
        window.doubleClick ({ 30, 17 });
    }
    EXPECT_TRUE (label->isVisible());
    ASSERT_TRUE (label->isBeingEdited());
    EXPECT_EQ (label->getBounds(), f.look.valueTextArea);
    auto* editor = label->getCurrentTextEditor();
    EXPECT_EQ (editor->getJustificationType(), juce::Justification::centred);
    // 34 * 0.86 - 2 = 27.24 pixels.
    EXPECT_NEAR (editor->getFont().getHeight(), 34.0f * 0.86f - 2.0f, 0.01f);
    EXPECT_EQ (label->findColour (juce::Label::textColourId), juce::Colours::orange.withAlpha ((juce::uint8) 191));

    // Passing true discards the typed text, which is why the value stays 42.
    label->hideEditor (true);
    EXPECT_FALSE (label->isVisible());
    EXPECT_DOUBLE_EQ (f.slider.getValue(), 42.0);
}
} // namespace
