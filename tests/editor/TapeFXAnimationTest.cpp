/*
 * Drives the tape deck animation by hand: a test writes switches and transport state into the
 * processor, fires chosen timer callbacks, then checks the animation's fields, the recorded
 * repaint areas or the rendered pixels. Transport ticks turn those inputs into a speed and start
 * or stop the reels, reel ticks advance the positions, and fade ticks move the levels that blend
 * the reel sets and the empty deck. A new animation takes its levels straight from the switches,
 * so a test that needs a given starting state calls set() and then build(). Changes made after
 * build() show up through ticks.
 */
#include <gtest/gtest.h>

#include "editor/DeckGeometry.h"
#include "editor/TapeFXAnimation.h"
#include "editor/widgets/EmbeddedImages.h"
#include "processor/PluginProcessor.h"
#include "support/editor/DesktopWindow.h"
#include "support/editor/ManualTimers.h"
#include "support/editor/Snapshot.h"

#include <memory>
#include <vector>

namespace
{
using Timers = TapeFXAnimation::Timers;

/** An animation at design size on a processor whose switches and transport the test sets directly, as the
    parameter handler and the audio thread would. Every repaint the animation asks for is recorded. */
class Deck : public ::testing::Test
{
protected:
    void SetUp() override { build(); }

    // Replaces the animation, so fade levels start at the current switches instead of fading
    // towards them. The observer is attached after setSize() and the list is emptied after the
    // first snapshot, which leaves a test with an empty record that holds nothing from the setup.
    void build()
    {
        animation = std::make_unique<TapeFXAnimation> (processor);
        animation->setSize (DeckGeometry::designWidth, DeckGeometry::designHeight);
        animation->repaintObserver = [this] (juce::Rectangle<int> area) { repaints.push_back (area); };
        // The first paint stores the areas that the reel timers repaint.
        EditorTest::snapshot (*animation);
        repaints.clear();
    }

    // An ips of 1 selects 30 ips and 0 selects 15; a tapeMode of 1 brings up the empty deck;
    // formula picks the reel set. This writes the processor alone: an existing animation follows
    // at its next transport or fade tick, a new one at build().
    void set (float bypass, float tapeMode, float ips, float formula, bool playing)
    {
        processor.params.bypass.store (bypass);
        processor.params.tapeSw.store (tapeMode);
        processor.params.ipsSw.store (ips);
        processor.params.formulaSw.store (formula);
        processor.isPlaying.store (playing);
    }

    // The transport timer's interval is 10 ms, so transport (100) stands for one second on screen.
    void transport (int ticks = 1) { EditorTest::tick (*animation, Timers::transportTimer, ticks); }
    void fades (int ticks = 1) { EditorTest::tick (*animation, Timers::fadeTimer, ticks); }

    /** One 50 ms stretch of every timer, as often as each would fire. */
    void run50ms()
    {
        // The intervals of 10, 25, 17 and 40 ms give 5, 2, 3 and 1 ticks, that is 50, 50, 51 and
        // 40 ms. Transport goes first because it may start or stop the reels, and the check below
        // must see the result: on screen the reel timers do not run while the reels stand still.
        transport (5);
        if (animation->reelsTurning)
        {
            EditorTest::tick (*animation, Timers::leftReelTimer, 2);
            EditorTest::tick (*animation, Timers::rightReelTimer, 3);
        }
        EditorTest::tick (*animation, Timers::fadeTimer);
    }

    // Scales a design rectangle to the component and rounds it outwards, so that partly covered
    // pixels count as inside. Tests compare it with repaint areas for exact equality, so the
    // animation has to round its areas the same way.
    juce::Rectangle<int> pixelsOf (juce::Rectangle<int> picture) const
    {
        return DeckGeometry::toPage (picture, animation->getWidth(), animation->getHeight())
            .getSmallestIntegerContainer();
    }

    // Declared before the animation, because members are destroyed in reverse order and the
    // processor has to outlive the animation built on it.
    PluginProcessor processor;
    std::unique_ptr<TapeFXAnimation> animation;
    std::vector<juce::Rectangle<int>> repaints;
};

TEST_F (Deck, SpinsUpToThirtyIpsInThirtyFourTicksAndFifteenIpsInTen)
{
    // The tick counts follow from a start at 0.6 and steps of 0.042: reaching 2.0 takes 1.4 /
    // 0.042 = 33.3, so 34 ticks, and reaching 1.0 takes 0.4 / 0.042 = 9.5, so 10.
    struct Case
    {
        float ips;
        int ticks;
        float target;
    };
    for (const auto c : { Case { 1.0f, 34, 2.0f }, Case { 0.0f, 10, 1.0f } })
    {
        SCOPED_TRACE (c.ips);
        set (0, 0, c.ips, 0, false);
        build();
        EXPECT_FLOAT_EQ (animation->speed, 0.6f);
        EXPECT_FALSE (animation->reelsTurning);

        processor.isPlaying.store (true);
        transport();
        EXPECT_TRUE (animation->reelsTurning) << "the reels start on the first tick";
        // With the tick above this stops one short of the target: for 30 ips 0.6 + 33 * 0.042 =
        // 1.986, still accelerating. The tick after it gives 2.028, past the target by less than
        // one step.
        transport (c.ticks - 2);
        EXPECT_TRUE (animation->accelerating);
        EXPECT_LT (animation->speed, c.target);
        transport();
        EXPECT_FALSE (animation->accelerating);
        EXPECT_GE (animation->speed, c.target);
        EXPECT_LT (animation->speed, c.target + 0.042f);

        const auto reached = animation->speed;
        transport (100);
        EXPECT_EQ (animation->speed, reached) << "running at the target";
        EXPECT_TRUE (animation->reelsTurning);
    }
}

TEST_F (Deck, RunsDownAndFreezesOnItsFrameWhenPlaybackStopsOrBypassIsSwitchedOn)
{
    struct Case
    {
        const char* name;
        float ips;
        float bypassAfter;
        bool playingAfter;
    };
    // The bypass case leaves playback on, which shows that bypass stops the reels by itself.
    for (const auto c : { Case { "stop at 30 ips", 1, 0, false }, Case { "stop at 15 ips", 0, 0, false },
                          Case { "bypass at 30 ips", 1, 1, true } })
    {
        SCOPED_TRACE (c.name);
        set (0, 0, c.ips, 0, false);
        build();
        processor.isPlaying.store (true);
        // Fifty ticks are more than the 34 needed for 30 ips, so both speeds are reached before
        // the stop.
        transport (50);
        ASSERT_TRUE (animation->reelsTurning);

        processor.params.bypass.store (c.bypassAfter);
        processor.isPlaying.store (c.playingAfter);
        int ticks = 0;
        // The cap of 100 makes a run-down that does not end fail the expectation below instead of
        // hanging the test.
        while (animation->reelsTurning && ticks < 100)
        {
            transport();
            ++ticks;
        }
        EXPECT_FALSE (animation->reelsTurning);
        // At 0.084 a tick, a run-down from about 1.02 (15 ips) stands at 0.60 after five ticks and
        // at 0.516 after six, so even the slower speed needs more than five.
        EXPECT_GT (ticks, 5) << "slows down first";
        // Compared in double precision: the float 0.55f lies slightly above 0.55 and would not
        // pass.
        EXPECT_LE ((double) animation->speed, 0.55);
        EXPECT_GT (animation->speed, 0.55f - 2 * 0.084f) << "one step below the stop speed";

        // Frozen: the speed stays, and nothing moves or repaints while the other timers keep ticking.
        const auto frozenSpeed = animation->speed;
        const auto left = animation->leftPosition, right = animation->rightPosition;
        repaints.clear();
        for (int i = 0; i < 20; ++i)
            run50ms();
        EXPECT_EQ (animation->speed, frozenSpeed);
        EXPECT_EQ (animation->leftPosition, left);
        EXPECT_EQ (animation->rightPosition, right);
        EXPECT_TRUE (repaints.empty());
    }
}

TEST_F (Deck, RestartAcceleratesFromTheSpeedWhereTheReelsStopped)
{
    set (0, 0, 1, 0, true);
    build();
    transport (50);
    processor.isPlaying.store (false);
    transport (50);
    ASSERT_FALSE (animation->reelsTurning);
    // The stopped speed is kept, not reset to the 0.6 of a new animation, so the first tick after
    // a restart adds 0.042 to whatever the run-down left.
    const auto stopped = animation->speed;

    processor.isPlaying.store (true);
    transport();
    EXPECT_TRUE (animation->reelsTurning);
    EXPECT_FLOAT_EQ (animation->speed, stopped + 0.042f);
}

TEST_F (Deck, ThirtyToFifteenIpsWhilePlayingSettlesJustBelowOne)
{
    set (0, 0, 1, 0, true);
    build();
    transport (50);
    ASSERT_GE (animation->speed, 2.0f);

    processor.params.ipsSw.store (0.0f);
    // Slowing down ends on the first step below 1, and the reels go on because that is still above
    // the stop speed of 0.55. The speed at 15 ips therefore depends on the direction it was
    // reached from: just above 1 when accelerating, just below 1 here.
    transport (100);
    EXPECT_TRUE (animation->reelsTurning) << "the reels keep turning";
    EXPECT_FALSE (animation->decelerating);
    EXPECT_FALSE (animation->slowingToNewSpeed);
    EXPECT_LT (animation->speed, 1.0f);
    EXPECT_GT (animation->speed, 1.0f - 2 * 0.084f) << "one step past 1";
    const auto settled = animation->speed;
    transport (100);
    EXPECT_EQ (animation->speed, settled) << "and is not raised again";

    // Back to 30 ips: up to 2 again.
    processor.params.ipsSw.store (1.0f);
    transport (100);
    EXPECT_GE (animation->speed, 2.0f);
}

TEST_F (Deck, ReelPositionsWrapToZeroWithoutCarryingTheRemainder)
{
    struct Case
    {
        int timer;
        float start, speed, expected;
    };
    const Case cases[] = {
        { Timers::leftReelTimer, 89.9f, 2.0f, 0.0f },  // 92.4 >= 90
        { Timers::leftReelTimer, 88.0f, 0.6f, 89.1f }, // below 90: kept
        { Timers::rightReelTimer, 59.9f, 2.0f, 0.0f }, // 62.4 >= 60
        { Timers::rightReelTimer, 58.0f, 1.0f, 59.5f },
    };
    for (const auto& c : cases)
    {
        // A reference to the animation's own field, so the start value goes into the animation and
        // the tick's result is read back through it.
        auto& position = c.timer == Timers::leftReelTimer ? animation->leftPosition : animation->rightPosition;
        position = c.start;
        // No transport tick follows, so the speed stays as set here while the reel timer adds 0.5
        // + speed to the position.
        animation->speed = c.speed;
        EditorTest::tick (*animation, c.timer);
        EXPECT_FLOAT_EQ (position, c.expected) << c.start << " + 0.5 + " << c.speed;
    }
}

TEST_F (Deck, WhilePlayingOnlyTheReelAndCapstanRectanglesChange)
{
    set (0, 0, 1, 0, true);
    build();
    for (int i = 0; i < 10; ++i)
        run50ms();
    const auto before = EditorTest::snapshot (*animation);
    repaints.clear();
    // 200 ms at a speed of about 2.03 move the left reel 8 * 2.53 = 20 of its 90 frames and the
    // right reel 12 * 2.53 = 30 of its 60, so neither is back on its first frame in the second
    // snapshot.
    for (int i = 0; i < 4; ++i)
        run50ms();
    const auto after = EditorTest::snapshot (*animation);
    EditorTest::saveSnapshot (before, "before");
    EditorTest::saveSnapshot (after, "after");

    juce::RectangleList<int> moving;
    for (const auto& picture : { TapeFXAnimation::leftReelPicture, TapeFXAnimation::rightReelPicture,
                                 TapeFXAnimation::capstanPicture })
        moving.add (pixelsOf (picture));

    int changedInside = 0, changedOutside = 0;
    for (int y = 0; y < before.getHeight(); ++y)
        for (int x = 0; x < before.getWidth(); ++x)
            if (before.getPixelAt (x, y) != after.getPixelAt (x, y))
                ++(moving.containsPoint ({ x, y }) ? changedInside : changedOutside);
    EXPECT_GT (changedInside, 1000) << "the reels turned";
    EXPECT_EQ (changedOutside, 0);

    // Without this the loop below would pass on an empty list and prove nothing about the areas.
    ASSERT_FALSE (repaints.empty());
    for (const auto& area : repaints)
        EXPECT_TRUE (area == pixelsOf (TapeFXAnimation::leftReelPicture)
                     || area == pixelsOf (TapeFXAnimation::rightReelPicture)
                     || area == pixelsOf (TapeFXAnimation::capstanPicture))
            << area.toString();
}

TEST_F (Deck, StoppedAndRunDownTwoSnapshotsAreIdenticalAndNothingIsRepainted)
{
    set (0, 0, 1, 0, true);
    build();
    for (int i = 0; i < 10; ++i)
        run50ms();
    processor.isPlaying.store (false);
    for (int i = 0; i < 20; ++i)
        run50ms();
    ASSERT_FALSE (animation->reelsTurning);

    const auto first = EditorTest::snapshot (*animation);
    repaints.clear();
    for (int i = 0; i < 20; ++i)
        run50ms();
    EXPECT_TRUE (EditorTest::imagesMatch (EditorTest::snapshot (*animation), first, "run-down", 0));
    EXPECT_TRUE (repaints.empty());
}

TEST_F (Deck, FormulaCrossFadeRaisesTheIncomingSetUnseenThenFadesTheOutgoingOneWithRepaints)
{
    set (0, 0, 1, 0, false);
    build();
    ASSERT_EQ (animation->formulaLevel[0], 1.0f);
    ASSERT_EQ (animation->formulaLevel[1], 0.0f);

    processor.params.formulaSw.store (1.0f);
    // The incoming level climbs to exactly 1 while the outgoing one stays at 1, so the reels
    // remain fully covered by the old set until the new one is complete.
    for (int i = 1; i <= 5; ++i)
    {
        fades();
        EXPECT_NEAR (animation->formulaLevel[1], 0.2f * (float) i, 1e-6f) << "tick " << i;
        EXPECT_EQ (animation->formulaLevel[0], 1.0f) << "tick " << i;
    }
    EXPECT_EQ (animation->formulaLevel[1], 1.0f);
    EXPECT_TRUE (repaints.empty()) << "the incoming set comes up without a repaint";

    int fadeOutTicks = 0;
    while (animation->formulaLevel[0] > 0.0f && fadeOutTicks < 10)
    {
        fades();
        ++fadeOutTicks;
        EXPECT_EQ (animation->formulaLevel[1], 1.0f);
    }
    // Five steps of 0.2 can leave a small rounding remainder above zero, which takes a sixth step
    // to clear.
    EXPECT_LE (fadeOutTicks, 6);
    EXPECT_EQ (animation->formulaLevel[0], 0.0f);
    EXPECT_EQ ((int) repaints.size(), 2 * fadeOutTicks) << "both reel areas on every step of the fade-out";
    for (const auto& area : repaints)
        EXPECT_TRUE (area == pixelsOf (TapeFXAnimation::leftReelPicture)
                     || area == pixelsOf (TapeFXAnimation::rightReelPicture));

    repaints.clear();
    fades (10);
    EXPECT_TRUE (repaints.empty()) << "done";

    // Formula 1 shows the reels printed 456, on frame 0.
    const auto w = animation->getWidth(), h = animation->getHeight();
    // Builds the expected deck from the embedded pictures in painting order: reels, head block,
    // then capstan. A later picture covers an earlier one where they overlap, so the order
    // matters.
    const auto expected = EditorTest::composite (w, h, [&] (juce::Graphics& g)
    {
        auto draw = [&g, w, h] (const char* strip, int frames, juce::Rectangle<int> picture)
        {
            const auto frame = EmbeddedImages::cutStrip (EmbeddedImages::load (strip), frames)[0];
            g.drawImage (frame, DeckGeometry::toPage (picture, w, h), juce::RectanglePlacement::stretchToFit);
        };
        draw ("fx_reel_left_456_png", 90, TapeFXAnimation::leftReelPicture);
        draw ("fx_reel_right_456_png", 60, TapeFXAnimation::rightReelPicture);
        g.drawImage (EmbeddedImages::load ("fx_head_block_png"),
                     DeckGeometry::toPage (TapeFXAnimation::headBlockPicture, w, h),
                     juce::RectanglePlacement::stretchToFit);
        draw ("fx_capstan_png", 90, TapeFXAnimation::capstanPicture);
    });
    EXPECT_TRUE (EditorTest::imagesMatch (EditorTest::snapshot (*animation), expected, "formula1"));
}

TEST_F (Deck, EmptyDeckFadesOverTheReelsInFiveStepsAndHidesTheirMovement)
{
    set (0, 0, 1, 0, true);
    build();
    transport (40);

    processor.params.tapeSw.store (1.0f);
    for (int i = 1; i <= 5; ++i)
    {
        repaints.clear();
        fades();
        EXPECT_NEAR (animation->emptyDeckLevel, 0.2f * (float) i, 1e-6f);
        // The list is cleared before the tick, so this counts the repaints of a single fade step.
        ASSERT_EQ (repaints.size(), 1u);
        EXPECT_EQ (repaints[0], animation->getLocalBounds()) << "the whole deck changes";
    }
    EXPECT_EQ (animation->emptyDeckLevel, 1.0f);

    // The empty deck covers the reels: they keep turning underneath, unseen and without repaints.
    const auto covered = EditorTest::snapshot (*animation);
    const auto expected = EditorTest::composite (animation->getWidth(), animation->getHeight(), [&] (juce::Graphics& g)
    {
        g.drawImage (EmbeddedImages::load ("fx_empty_deck_png"), animation->getLocalBounds().toFloat(),
                     juce::RectanglePlacement::stretchToFit);
    });
    // The comparison is limited to the smallest rectangle that holds both reels; it says nothing
    // about the rest of the deck.
    const auto reels = pixelsOf (TapeFXAnimation::leftReelPicture).getUnion (pixelsOf (TapeFXAnimation::rightReelPicture));
    EXPECT_TRUE (EditorTest::imagesMatch (covered.getClippedImage (reels), expected.getClippedImage (reels),
                                          "covered-reels", 2));
    repaints.clear();
    const auto left = animation->leftPosition;
    // Twenty left reel ticks of about 2.5 add up to some 50 frames, less than a full turn of 90,
    // so the position cannot come back to its old value by chance.
    for (int i = 0; i < 10; ++i)
        run50ms();
    EXPECT_TRUE (animation->reelsTurning);
    EXPECT_NE (animation->leftPosition, left);
    EXPECT_TRUE (repaints.empty());
    EXPECT_TRUE (EditorTest::imagesMatch (EditorTest::snapshot (*animation), covered, "covered-later", 0));

    // Tape SW back to 0: the deck fades out (the last step of 0.2 leaves a trace too small to see).
    processor.params.tapeSw.store (0.0f);
    fades (5);
    // Half of one 8-bit level, about 0.002: a remainder below this does not change a pixel's
    // rounded alpha. The sixth tick then brings the level to exactly 0, which ends the repaints.
    EXPECT_LT (animation->emptyDeckLevel, 0.5f / 255.0f);
    fades();
    EXPECT_EQ (animation->emptyDeckLevel, 0.0f);
    repaints.clear();
    fades (10);
    EXPECT_EQ (animation->emptyDeckLevel, 0.0f);
    EXPECT_TRUE (repaints.empty()) << "no repaint once the fade is over";
}

TEST_F (Deck, AnEditorThatOpensShowsTheCurrentSwitchesWithoutAFade)
{
    // Both fading switches are on before the animation exists, and no timer is ticked, so the
    // levels checked here come from opening alone.
    set (0, 1, 1, 1, false);
    build();
    EXPECT_EQ (animation->emptyDeckLevel, 1.0f);
    EXPECT_EQ (animation->formulaLevel[0], 0.0f);
    EXPECT_EQ (animation->formulaLevel[1], 1.0f);
    EXPECT_EQ (animation->lastSpeedSetting, 1);
}

TEST_F (Deck, TimersRunOnlyOnScreenAndTheReelTimersOnlyWhileTheReelsTurn)
{
    // Collects the running timer ids in ascending order, so the expected lists below must be
    // ascending too. Ids 0 and 1 are the reel timers.
    auto running = [this]
    {
        std::vector<int> ids;
        for (int id : { 0, 1, 2, 3 })
            if (animation->isTimerRunning (id))
                ids.push_back (id);
        return ids;
    };
    EXPECT_TRUE (running().empty()) << "off screen";

    {
        EditorTest::DesktopWindow window (*animation);
        EXPECT_EQ (running(), (std::vector<int> { 2, 3 }));
        EXPECT_EQ (animation->getTimerInterval (2), 10);
        EXPECT_EQ (animation->getTimerInterval (3), 40);

        // This test does not call set(), so it relies on the processor's default switches letting
        // the reels turn.
        processor.isPlaying.store (true);
        transport();
        EXPECT_EQ (running(), (std::vector<int> { 0, 1, 2, 3 }));
        EXPECT_EQ (animation->getTimerInterval (0), 25);
        EXPECT_EQ (animation->getTimerInterval (1), 17);

        animation->setVisible (false);
        EXPECT_TRUE (running().empty()) << "hidden";
        EXPECT_TRUE (animation->reelsTurning) << "the state is kept";
        // All four timers come back without a transport tick, because reelsTurning survived the
        // hiding and tells which timers to resume.
        animation->setVisible (true);
        EXPECT_EQ (running(), (std::vector<int> { 0, 1, 2, 3 }));

        processor.isPlaying.store (false);
        transport (100);
        EXPECT_EQ (running(), (std::vector<int> { 2, 3 }));
    }
}
} // namespace
