/*
 * Runs an overlay that darkens its parent to black, calls back while the picture is black, and
 * clears again. Timers are ticked by hand in the order fade-in, dark point, fade-out, and
 * snapshots of the parent are compared with one taken before the start. Further tests place the
 * parent off its own parent's corner, look up components under the overlay, leave the callback
 * unset, and start a second cycle at four stages of the first.
 */
#include <gtest/gtest.h>

#include "editor/widgets/TransitionComponent.h"
#include "support/editor/ManualTimers.h"
#include "support/editor/Snapshot.h"

namespace
{
// A parent with something to darken: a coloured child covering its left half.
struct Page
{
    // The content covers x 0 to 100 of a 200-pixel editor. The right half stays transparent, so a
    // probe there, such as (150, 50), reads the overlay's own colour with nothing mixed in.
    Page()
    {
        editor.setSize (200, 100);
        editor.setVisible (true);
        content.setBounds (0, 0, 100, 100);
        editor.addAndMakeVisible (content);
    }

    struct Filled : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::cornflowerblue); }
    };

    juce::Component editor;
    Filled content;
};

TEST (TransitionComponent, OneCycleIsTenTicksToBlackOneAtTheDarkPointAndTenBack)
{
    Page page;
    const auto before = EditorTest::snapshot (page.editor);

    TransitionComponent overlay;
    int darkCalls = 0;
    // No darkness is negative, so -1 tells a callback that never ran from one that ran at darkness
    // 0.
    float darknessAtCall = -1.0f;
    overlay.start (page.editor);
    overlay.onDark = [&]
    {
        ++darkCalls;
        darknessAtCall = overlay.darkness;
    };

    EXPECT_EQ (overlay.getParentComponent(), &page.editor);
    EXPECT_TRUE (overlay.isVisible());
    // The overlay is 300 high while the editor is 100, so the part below the editor's edge is
    // clipped away in the snapshots.
    EXPECT_EQ (overlay.getBounds(), juce::Rectangle<int> (0, 0, 200, 300));
    EXPECT_EQ (overlay.getTimerInterval (TransitionComponent::fadeInTimer), 5);
    EXPECT_TRUE (EditorTest::imagesMatch (EditorTest::snapshot (page.editor), before, "darkness-0", 0))
        << "nothing is painted at darkness 0";

    EditorTest::tick (overlay, TransitionComponent::fadeInTimer, 5);
    const auto half = EditorTest::snapshot (page.editor);
    // Five of the ten ticks give darkness 0.5, and 0.5 x 255 = 127.5 rounds to alpha 128.
    EXPECT_EQ (half.getPixelAt (150, 50), juce::Colour ((juce::uint8) 0, (juce::uint8) 0, (juce::uint8) 0, (juce::uint8) 128)) << "darkness 0.5";
    EditorTest::saveSnapshot (half, "darkness-0.5");

    // The helper counts the ticks it fires itself, so the five already spent are added to reach
    // ten.
    EXPECT_EQ (5 + EditorTest::tickUntilStopped (overlay, TransitionComponent::fadeInTimer), 10);
    EXPECT_EQ (overlay.darkness, 1.0f);
    EXPECT_EQ (darkCalls, 0);
    ASSERT_TRUE (overlay.isTimerRunning (TransitionComponent::darkTimer));
    const auto black = EditorTest::snapshot (page.editor);
    EXPECT_TRUE (EditorTest::imagesMatch (black, EditorTest::composite (200, 100, [] (juce::Graphics& g)
                                                                       { g.fillAll (juce::Colours::black); }),
                                          "darkness-1", 0));

    EXPECT_EQ (EditorTest::tickUntilStopped (overlay, TransitionComponent::darkTimer), 1);
    EXPECT_EQ (darkCalls, 1);
    EXPECT_EQ (darknessAtCall, 1.0f);

    EXPECT_EQ (EditorTest::tickUntilStopped (overlay, TransitionComponent::fadeOutTimer), 10);
    EXPECT_EQ (overlay.darkness, 0.0f);
    EXPECT_EQ (darkCalls, 1);
    for (int id : { 0, 1, 2 })
        EXPECT_FALSE (overlay.isTimerRunning (id));
    EXPECT_TRUE (EditorTest::imagesMatch (EditorTest::snapshot (page.editor), before, "after-cycle", 0));
}

TEST (TransitionComponent, CoversAParentThatSitsAwayFromItsOwnParentsCorner)
{
    // As in the Standalone, where the editor sits below the notification bar of its window.
    juce::Component window;
    window.setSize (200, 200);
    Page page;
    // The offset separates the parent's local coordinates from those of the window. An overlay
    // placed by the editor's position in the window would start at y = 40 and leave the editor's
    // top 40 pixels bright, which the probe at (50, 10) would show.
    page.editor.setTopLeftPosition (0, 40);
    window.addAndMakeVisible (page.editor);

    TransitionComponent overlay;
    overlay.start (page.editor);
    EXPECT_EQ (overlay.getBounds(), juce::Rectangle<int> (0, 0, 200, 300));

    EditorTest::tickUntilStopped (overlay, TransitionComponent::fadeInTimer);
    const auto black = EditorTest::snapshot (page.editor);
    EXPECT_EQ (black.getPixelAt (0, 0), juce::Colours::black);
    EXPECT_EQ (black.getPixelAt (50, 10), juce::Colours::black) << "the top strip is darkened too";
    window.removeChildComponent (&page.editor);
}

TEST (TransitionComponent, ClicksAlwaysReachTheComponentsBelow)
{
    Page page;
    TransitionComponent overlay;
    overlay.start (page.editor);
    // Ten ticks bring the overlay to full black, when it hides the page completely. The lookup
    // must still find the content on the left and the editor itself on the right, where it has no
    // other child.
    EditorTest::tick (overlay, TransitionComponent::fadeInTimer, 10);
    EXPECT_EQ (page.editor.getComponentAt (50, 50), &page.content);
    EXPECT_EQ (page.editor.getComponentAt (150, 50), &page.editor);
}

TEST (TransitionComponent, EmptyCallbackIsSkipped)
{
    Page page;
    TransitionComponent overlay;
    // With onDark left unset, the dark tick must neither throw nor stall the cycle: the fade-out
    // still has to start and take its ten ticks.
    overlay.start (page.editor);
    EditorTest::tickUntilStopped (overlay, TransitionComponent::fadeInTimer);
    EXPECT_NO_THROW (EditorTest::tickUntilStopped (overlay, TransitionComponent::darkTimer));
    EXPECT_EQ (EditorTest::tickUntilStopped (overlay, TransitionComponent::fadeOutTimer), 10);
}

// Ticks whichever timers run, in id order, the way they would interleave, until all have stopped; tells
// whether the two fades ever ran at once.
bool runToIdle (TransitionComponent& overlay)
{
    bool bothFadesRan = false;
    // The limit of 1000 rounds keeps a cycle that restarts itself forever from hanging the test.
    for (int rounds = 0; rounds < 1000 && (overlay.isTimerRunning (0) || overlay.isTimerRunning (1)
                                           || overlay.isTimerRunning (2));
         ++rounds)
    {
        // The fades are compared before the round's ticks. Within a round a timer started by a
        // lower id can already fire, so the last fade-in tick, the dark point and the first
        // fade-out tick may share one round.
        bothFadesRan = bothFadesRan || (overlay.isTimerRunning (0) && overlay.isTimerRunning (2));
        for (int id : { 0, 1, 2 })
            if (overlay.isTimerRunning (id))
                overlay.timerCallback (id);
    }
    return bothFadesRan;
}

TEST (TransitionComponent, SecondStartNeverRunsTwoFadesAndGetsItsDarkPointOnce)
{
    struct Case
    {
        const char* when;
        int fadeInTicks, darkTicks, fadeOutTicks; // how far the first cycle got
        int darkCalls;                             // over both starts
    };
    // A restart before the dark tick drops the first cycle's callback, leaving one call in total.
    // Once that tick has fired, the second cycle adds its own, which makes two.
    const Case cases[] = {
        { "while fading in", 3, 0, 0, 1 },
        { "while waiting at the dark point", 10, 0, 0, 1 },
        { "while fading back", 10, 1, 4, 2 },
        { "after the cycle", 10, 1, 10, 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.when);
        Page page;
        TransitionComponent overlay;
        int darkCalls = 0;
        // The callback is set once, before the first start, and has to survive the second.
        overlay.onDark = [&] { ++darkCalls; };

        overlay.start (page.editor);
        EditorTest::tick (overlay, TransitionComponent::fadeInTimer, c.fadeInTicks);
        EditorTest::tick (overlay, TransitionComponent::darkTimer, c.darkTicks);
        EditorTest::tick (overlay, TransitionComponent::fadeOutTimer, c.fadeOutTicks);

        overlay.start (page.editor);
        // In the third case four of ten fade-out ticks are done here. Unless the restart stops
        // that timer, it would pull the darkness down while the new fade-in pushes it up.
        EXPECT_FALSE (overlay.isTimerRunning (TransitionComponent::fadeOutTimer));
        EXPECT_FALSE (runToIdle (overlay));
        EXPECT_EQ (darkCalls, c.darkCalls);
        EXPECT_EQ (overlay.darkness, 0.0f);
    }
}
} // namespace
