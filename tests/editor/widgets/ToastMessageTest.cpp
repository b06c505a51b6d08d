/*
 * Takes a toast through its whole cycle by firing its timers by hand, so no real time passes.
 * Showing a text starts the fade-in timer, whose last tick leads to the hold timer, whose single
 * tick leads to the fade-out timer; the checks follow that order and need it. Between the phases
 * the page is rendered to an image and single pixels are read, which ties the fade state to what
 * is drawn.
 */
#include <gtest/gtest.h>

#include "editor/widgets/ToastMessage.h"
#include "support/editor/EmbeddedTypeface.h"
#include "support/editor/ManualTimers.h"
#include "support/editor/Snapshot.h"

#include <vector>

namespace
{
TEST (ToastMessage, FadesInInFiveStepsHoldsFourSecondsFadesOutInFiveAndClearsItsText)
{
    EditorTest::ScopedEmbeddedTypeface typeface;
    juce::Component page;
    page.setSize (800, 300);
    ToastMessage toast;
    page.addChildComponent (toast);
    toast.setBounds (page.getLocalBounds());
    EXPECT_FALSE (toast.showing);
    EXPECT_FALSE (toast.isTimerRunning (ToastMessage::fadeInTimer));

    toast.show ("Preset saved");
    EXPECT_TRUE (toast.showing && toast.isVisible());
    EXPECT_EQ (toast.text, "Preset saved");
    EXPECT_TRUE (toast.isTimerRunning (ToastMessage::fadeInTimer));

    // The cap of 20 ends the loop if the timer never stops, so that case fails on the size check
    // below and does not hang.
    std::vector<float> levels;
    while (toast.isTimerRunning (ToastMessage::fadeInTimer) && levels.size() < 20)
    {
        EditorTest::tick (toast, ToastMessage::fadeInTimer);
        levels.push_back (toast.fadeLevel);
    }
    ASSERT_EQ (levels.size(), 5u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_NEAR (levels[i], 0.2f * (float) (i + 1), 1e-5f);
    EXPECT_EQ (levels[4], 1.0f);
    EXPECT_EQ (toast.getTimerInterval (ToastMessage::holdTimer), 4000);

    const auto shown = EditorTest::snapshot (page);
    EditorTest::saveSnapshot (shown, "holding");
    EXPECT_EQ (toast.bubbleArea, juce::Rectangle<int> (100, 105, 600, 90));
    EXPECT_EQ (EditorTest::pixelAt (shown, 50, 150).getAlpha(), 0) << "outside the bubble";
    // The bubble spans x 100 to 700 and y 105 to 195, so this point lies ten pixels inside its
    // bottom-right corner, away from the text. Alpha 204 is 0.8 x 255.
    const auto box = EditorTest::pixelAt (shown, 690, 185);
    EXPECT_NEAR (box.getAlpha(), 204, 2) << "black at 80 %";
    EXPECT_EQ (box.getBrightness(), 0.0f);
    // Where a glyph has its solid pixels depends on the typeface, so a region is searched for one
    // bright pixel.
    bool whiteText = false;
    for (int x = 100; x < 300 && ! whiteText; ++x)
        for (int y = 105; y < 140 && ! whiteText; ++y)
            whiteText = EditorTest::pixelAt (shown, x, y).getBrightness() > 0.9f;
    EXPECT_TRUE (whiteText) << "the text starts at the bubble's top-left corner";

    EditorTest::tick (toast, ToastMessage::holdTimer);
    EXPECT_FALSE (toast.isTimerRunning (ToastMessage::holdTimer));
    EXPECT_EQ (toast.getTimerInterval (ToastMessage::fadeOutTimer), 25);

    EXPECT_EQ (EditorTest::tickUntilStopped (toast, ToastMessage::fadeOutTimer), 5);
    EXPECT_FALSE (toast.showing);
    EXPECT_TRUE (toast.text.isEmpty());
    EXPECT_EQ (toast.fadeLevel, 0.0f);
    const auto after = EditorTest::snapshot (page);
    EXPECT_EQ (EditorTest::pixelAt (after, 400, 150).getAlpha(), 0) << "nothing drawn once hidden";
    for (int id : { 0, 1, 2 })
        EXPECT_FALSE (toast.isTimerRunning (id));
}

TEST (ToastMessage, TakesNoClicksAndOtherTimerIdsDoNothing)
{
    ToastMessage toast;
    bool self = true, children = false;
    toast.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_TRUE (children);
    EXPECT_FALSE (toast.isVisible());

    // 7 is none of the ids 0, 1 and 2 that the toast's timers use.
    toast.timerCallback (7);
    EXPECT_FALSE (toast.showing);
    EXPECT_EQ (toast.fadeLevel, 0.0f);
}
} // namespace
