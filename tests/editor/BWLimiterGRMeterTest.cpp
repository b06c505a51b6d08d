/*
 * Drives the gain reduction meter by hand and checks its number, its timer and its picture.
 * MeterFixture supplies the meter's three callbacks from plain fields; a test sets a field, calls
 * poll and looks at the result. The timer test instead moves the meter through parent and window
 * states, since polling depends on whether it can be seen.
 */
#include <gtest/gtest.h>

#include "editor/BWLimiterGRMeter.h"
#include "support/editor/EmbeddedTypeface.h"
#include "support/editor/DesktopWindow.h"
#include "support/editor/ManualTimers.h"
#include "support/editor/Snapshot.h"

namespace
{
// The callbacks capture this, so a fixture must stay where it was built. The fields stand before
// the meter so that they are initialised before it and outlive it.
struct MeterFixture
{
    float reduction = 0.0f;
    float activity = 0.0f;
    int secondCalls = 0;
    meters::BWLimiterGRMeter meter { [this] { return reduction; }, [this] { ++secondCalls; return reduction; },
                                     [this] { return activity; } };

    void poll() { EditorTest::tick (meter, meters::BWLimiterGRMeter::pollTimer); }
};
} // namespace

TEST (BWLimiterGRMeter, Timeline)
{
    MeterFixture f;
    // One poll: reduction is set before it, shown is expected after it.
    struct Step
    {
        float reduction;
        float shown;
        const char* what;
    };
    // 102 of the 220 ramp steps per poll: a new reading is reached on the third poll; one that stays exactly
    // the same for more than ten polls is taken as stale and the display falls to 0.
    const Step steps[] = {
        { 0.0f, 0.0f, "nothing: 0.001, shown as 0.0" },
        { 6.0f, 2.78f, "jump to 6 dB" },
        { 6.0f, 5.56f, "" },
        { 6.0f, 6.0f, "reached" },
        { 6.0f, 6.0f, "" }, { 6.0f, 6.0f, "" }, { 6.0f, 6.0f, "" }, { 6.0f, 6.0f, "" }, { 6.0f, 6.0f, "" },
        { 6.0f, 6.0f, "" }, { 6.0f, 6.0f, "" }, { 6.0f, 6.0f, "tenth unchanged poll" },
        { 6.0f, 6.0f - 6.0f * 102.0f / 220.0f, "eleventh unchanged poll: falling" },
        { 6.0f, 6.0f - 6.0f * 204.0f / 220.0f, "" },
        { 6.0f, 0.0f, "stale reading shown as 0" },
        { 4.0f, 4.0f * 102.0f / 220.0f, "any change brings it back" },
        { -3.0f, 0.001f + (4.0f * 102.0f / 220.0f - 0.001f) * (1.0f - 102.0f / 220.0f), "below 0 reads 0.001" },
    };
    // All steps act on one meter, so each ramp starts where the last poll left the display. From 0
    // to 6 dB the polls show 6 * 102 / 220 = 2.78, then 5.56, and the third, at 306 steps, is past
    // the end and stops at 6.
    for (const auto& s : steps)
    {
        f.reduction = s.reduction;
        f.poll();
        // The tolerance of 0.01 also covers the floor of 0.001 in the rows that expect 0.
        EXPECT_NEAR (f.meter.getShownValue(), s.shown, 0.01f) << s.what;
    }
    // The second callback must not be polled at all during the timeline.
    EXPECT_EQ (f.secondCalls, 0);

    // A changing activity counter keeps an unchanged reading on display.
    MeterFixture g;
    g.reduction = 3.0f;
    // Thirty polls are well past the ten after which an unchanged reading would otherwise fall to
    // 0.
    for (int i = 0; i < 30; ++i)
    {
        g.activity = (float) i;
        g.poll();
    }
    EXPECT_FLOAT_EQ (g.meter.getShownValue(), 3.0f);
}

TEST (BWLimiterGRMeter, RunsItsTimerOnlyWhileItCanBeSeen)
{
    MeterFixture f;
    EXPECT_FALSE (f.meter.isTimerRunning (meters::BWLimiterGRMeter::pollTimer));

    juce::Component parent;
    parent.setSize (200, 100);
    // addChildComponent leaves the visibility alone, so being added and being visible can be
    // tested separately.
    parent.addChildComponent (f.meter);
    EXPECT_FALSE (f.meter.isTimerRunning (meters::BWLimiterGRMeter::pollTimer)); // added but invisible
    f.meter.setVisible (true);
    EXPECT_FALSE (f.meter.isTimerRunning (meters::BWLimiterGRMeter::pollTimer)) << "in no window";

    // Declared after parent, so the window goes first at the end of the test, while its content
    // still exists.
    EditorTest::DesktopWindow window (parent);
    EXPECT_TRUE (f.meter.isTimerRunning (meters::BWLimiterGRMeter::pollTimer));
    // 40 ms means 25 polls a second; the ramp and the stale count are measured in polls, so their
    // duration depends on this interval.
    EXPECT_EQ (f.meter.getTimerInterval (meters::BWLimiterGRMeter::pollTimer), 40);
    parent.setVisible (false);
    EXPECT_FALSE (f.meter.isTimerRunning (meters::BWLimiterGRMeter::pollTimer)) << "its window hidden";
    parent.setVisible (true);
    EXPECT_TRUE (f.meter.isTimerRunning (meters::BWLimiterGRMeter::pollTimer));
    parent.removeChildComponent (&f.meter);
    EXPECT_FALSE (f.meter.isTimerRunning (meters::BWLimiterGRMeter::pollTimer));
}

TEST (BWLimiterGRMeter, DrawsTheReadingBetweenItsLabels)
{
    EditorTest::ScopedEmbeddedTypeface typeface;
    MeterFixture f;
    f.meter.setSize (104, 34);
    f.reduction = 6.0f;
    // Three polls bring the ramp to its end, as in the timeline; with fewer the picture would show
    // a value on its way to 6.
    for (int i = 0; i < 3; ++i)
        f.poll();
    const auto picture = EditorTest::snapshot (f.meter);
    EXPECT_TRUE (EditorTest::matchesGolden (picture, "BWLimiterGRMeter-6dB"));

    // Green digits in the middle of the label.
    int green = 0;
    // Scans columns 35 to 74 of the 104, between the labels. Unlike the golden picture, this count
    // still proves that digits were drawn when the reference image is replaced.
    for (int y = 0; y < 34; ++y)
        for (int x = 35; x < 75; ++x)
        {
            const auto c = EditorTest::pixelAt (picture, x, y);
            green += (c.getGreen() > 150 && c.getRed() < 120 && c.getBlue() < 120) ? 1 : 0;
        }
    EXPECT_GT (green, 20);
}
