/*
 * Feeds an IOMeter with levels in dB and checks its needles, hold readouts, peak lamp, glow and
 * raw input switch. Time is under the tests' control: a level written to the fixture reaches the
 * meter at the next hand-made tick of its poll timer, and hold and lamp timers run out when a test
 * ticks them. State is then read from the meter's own members or from painted snapshots, compared
 * with pictures composed from the embedded needle strips. The switch tests build their own host
 * and preset folder, because the switch takes its first state from the Default preset while the
 * meter is constructed.
 */
#include <gtest/gtest.h>

#include "common/Identifiers.h"
#include "common/ProcessWideValues.h"
#include "editor/IOMeter.h"
#include "editor/widgets/EmbeddedImages.h"
#include "platform/HostLayer.h"
#include "presets/PresetOptionStore.h"
#include "processor/PluginProcessor.h"
#include "support/TemporaryDocumentsFolder.h"
#include "support/editor/EmbeddedTypeface.h"
#include "support/editor/ManualTimers.h"
#include "support/editor/Snapshot.h"

#include <cmath>
#include <memory>
#include <vector>

namespace
{
/** A meter of channel 0 fed by four values the test sets, at the size it has on the page at design size. */
struct MeterFixture
{
    // The four getters capture this and read the floats on every call, so a test changes what the
    // meter sees by assigning a member; nothing has to be pushed into the meter.
    explicit MeterFixture (int channel = 0)
        : meter (processor, [this] { return inputRms; }, [this] { return inputPeak; }, [this] { return outputRms; },
                 [this] { return outputPeak; }, channel)
    {
        // The same size that the page's layout test expects of both meters at 784 by 255, so pixel
        // positions found here also hold on the front panel.
        meter.setSize (202, 101);
    }

    /** Constant levels as the needles see them (the RMS getters' values are shown 3 dB higher). */
    void setNeedleLevels (float inputDb, float outputDb)
    {
        // The meter adds 3 dB to an RMS reading, so the fixture takes 3 off first: for a needle at
        // -10 dB the getter returns -13.
        inputRms = inputDb - 3.0f;
        outputRms = outputDb - 3.0f;
    }

    // Ticks the poll timer alone. Hold and lamp timers do not advance with it, so however many
    // polls a test makes, a hold lasts until the test ticks that hold's own timer.
    void poll (int times = 1) { EditorTest::tick (meter, IOMeter::pollTimer, times); }

    // The order of the members matters: the documents folder exists before the host creates the
    // processor, and the meter comes last because it needs the processor and its getters read the
    // floats. Destruction runs backwards, so the meter goes before everything it refers to.
    TemporaryDocumentsFolder documents; // a preset library of its own
    HostLayer host;
    PluginProcessor& processor = dynamic_cast<PluginProcessor&> (host.getProcessor());
    float inputRms = -100.0f, inputPeak = -100.0f, outputRms = -100.0f, outputPeak = -100.0f;
    IOMeter meter;
};

// Cuts the whole strip on each call and picks one frame, so frame must lie between 0 and
// numNeedleFrames - 1, that is 0 to 139.
juce::Image needleFrame (const char* strip, int frame)
{
    return EmbeddedImages::cutStrip (EmbeddedImages::load (strip), IOMeter::numNeedleFrames)[frame];
}

/** Pixels of the part of the needle area above the readouts and right of the input switch. */
juce::Image needleRegion (const juce::Image& image, const IOMeter& meter)
{
    // The cut keeps the readouts' text and the switch out of the comparison, as the expected
    // picture contains neither. At a height of 101 the bottom edge is 101 * 185 / 255 = 73.
    const auto area = meter.needleArea.toNearestInt()
                          .withBottom ((int) (meter.getHeight() * 185.0f / 255.0f))
                          .withLeft (meter.rawInputSwitch.getRight());
    // A clipped image still refers to the pixels of the image it was cut from; the copy has pixels
    // of its own, starting at 0, 0.
    return image.getClippedImage (area).createCopy();
}
} // namespace

// Settles the input needle at nine levels and checks the frame number and the painted picture on
// both faces. The scales differ: -20 dB is frame 40 on Modern and 72 on Classic, and Classic
// already stands at its last mark, frame 131, for -10 dB, because its +3 VU lies at -15 dB.
TEST (IOMeter, SteadyStateNeedleFramesOnBothFaces)
{
    struct Case
    {
        float levelDb;
        int modern, classic;
    };
    // The scale marks of the two faces: Modern dBFS (40 ... 0) and Classic VU (-20 ... +3 VU = -38 ... -15 dB).
    const Case cases[] = { { -100.0f, 0, 0 }, { -60.0f, 0, 0 }, { -40.0f, 5, 10 }, { -30.0f, 16, 28 },
                           { -20.0f, 40, 72 }, { -10.0f, 79, 131 }, { -3.0f, 119, 131 }, { 0.0f, 139, 131 },
                           { 12.0f, 139, 131 } };

    EditorTest::ScopedEmbeddedTypeface typeface;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.levelDb);
        MeterFixture f;
        // The output stays silent, so its needle must remain in frame 0 while the input needle
        // moves; a mix-up of the two channels would show here.
        f.setNeedleLevels (c.levelDb, -100.0f);
        // Far more polls than the needle needs to come to rest, so the ballistics have no
        // influence on the frames in the table.
        f.poll (400);

        // The theme is switched without another poll: the frame is worked out from the settled
        // level for whichever face is set when it is asked for.
        f.meter.meterTheme = 0;
        EXPECT_EQ (f.meter.getInputNeedleFrame(), c.modern);
        EXPECT_EQ (f.meter.getOutputNeedleFrame(), 0);
        f.meter.meterTheme = 1;
        EXPECT_EQ (f.meter.getInputNeedleFrame(), c.classic);

        // What is painted is that frame of the dark strip over frame 0 of the red one.
        for (int theme : { 0, 1 })
        {
            f.meter.meterTheme = theme;
            const auto expected = EditorTest::composite (f.meter.getWidth(), f.meter.getHeight(), [&] (juce::Graphics& g)
            {
                // The order of drawing counts: the output needle goes down first and the input
                // needle covers it where they overlap.
                g.drawImage (needleFrame ("vu_needle_output_png", 0), f.meter.needleArea, juce::RectanglePlacement::stretchToFit);
                g.drawImage (needleFrame ("vu_needle_input_png", theme == 0 ? c.modern : c.classic), f.meter.needleArea,
                             juce::RectanglePlacement::stretchToFit);
                if (theme == 1) // the unlit peak lamp of the Classic face
                    g.drawImage (EmbeddedImages::load ("vu_lamp_off_png"),
                                 { 0.83f * 202.0f, 0.13f * 101.0f, 0.1f * 202.0f, 0.1f * 202.0f },
                                 juce::RectanglePlacement::stretchToFit);
            });
            const auto name = juce::String (theme == 0 ? "modern" : "classic") + juce::String (c.levelDb, 0);
            EXPECT_TRUE (EditorTest::imagesMatch (needleRegion (EditorTest::snapshot (f.meter), f.meter),
                                                  needleRegion (expected, f.meter), name));
        }
    }
}

TEST (IOMeter, NeedlesMoveWithThePollNotWithThePaints)
{
    // Two meters see the same step from silence to -10 dB; one is painted five times between polls.
    MeterFixture quiet, busy;
    // Both meters get the same levels, so painting is the one difference between them.
    quiet.setNeedleLevels (-10.0f, -20.0f);
    busy.setNeedleLevels (-10.0f, -20.0f);

    juce::Array<int> quietFrames, busyFrames;
    for (int poll = 0; poll < 30; ++poll)
    {
        quiet.poll();
        busy.poll();
        const int before = busy.meter.getInputNeedleFrame();
        for (int paint = 0; paint < 5; ++paint)
            EditorTest::snapshot (busy.meter);
        // Painting must not advance the ballistics. If it did, the needle's speed would depend on
        // how often the window is redrawn.
        EXPECT_EQ (busy.meter.getInputNeedleFrame(), before);
        quietFrames.add (quiet.meter.getInputNeedleFrame());
        busyFrames.add (busy.meter.getInputNeedleFrame());
    }
    EXPECT_EQ (quietFrames, busyFrames);
    // The needle is still on its way after the first polls (the ballistics are those of the 30 ms poll).
    EXPECT_LT (quietFrames[0], 79);
    // Together with the line above this shows a needle in motion after one poll: it has left frame
    // 0 but has not jumped to 79, the Modern frame for -10 dB.
    EXPECT_GT (quietFrames[0], 0);
    EXPECT_EQ (quietFrames.getLast(), 79);
}

TEST (IOMeter, NothingChangesNothingIsRepainted)
{
    // At rest (silence, host stopped) a poll finds the same picture and asks for no paint: checked through the
    // needle and hold state staying put while the poll keeps running.
    MeterFixture f;
    // The first polls let the meter settle at silence, so the reference picture is one of rest and
    // not of a needle on its way.
    f.poll (50);
    const auto picture = EditorTest::snapshot (f.meter);
    f.poll (50);
    EXPECT_TRUE (EditorTest::imagesMatch (EditorTest::snapshot (f.meter), picture, "rest", 0));
    // The meter finds out about new levels only by polling, so the timer has to go on running at
    // rest.
    EXPECT_TRUE (f.meter.isTimerRunning (IOMeter::pollTimer));
    EXPECT_EQ (f.meter.getTimerInterval (IOMeter::pollTimer), 30);
}

TEST (IOMeter, APollRepaintsOnlyWhatChanged)
{
    MeterFixture f;
    std::vector<juce::Rectangle<int>> areas;
    // The observer collects the areas the meter asks to repaint, which makes it possible to count
    // them and to compare them with the pixels that really changed.
    f.meter.repaintObserver = [&] (juce::Rectangle<int> area) { areas.push_back (area); };
    f.setNeedleLevels (-10.0f, -100.0f);
    f.poll (60); // the input needle has settled; its hold shows -10.00
    areas.clear();
    f.poll (5);
    EXPECT_TRUE (areas.empty()) << "nothing changed";

    // One change of level and the number of areas the next single poll may repaint. The steps
    // build on each other: each starts from the settled state the one before left behind.
    struct Step
    {
        const char* what;
        float input, output;
        int areas;
    };
    // The output steps stay at the bottom of the scale, where -60 dB is still needle frame 0, so
    // only the readout can change. With two decimals -59.999 is written as -60.00, the same text
    // as before, while -59.98 is a new one.
    const Step steps[] = {
        { "the input falls while its hold holds: where its needle was and is", -20.0f, -100.0f, 1 },
        { "it falls further, below the output needle", -55.0f, -100.0f, 1 },
        { "the output's hold rises by less than a written hundredth", -55.0f, -59.999f, 0 },
        { "the output's hold rises to the next hundredths: that readout", -55.0f, -59.98f, 1 },
    };
    // The needle area has fractional edges; the smallest whole rectangle around it also contains
    // the pixels it covers only partly.
    const auto needles = f.meter.needleArea.getSmallestIntegerContainer();
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        f.setNeedleLevels (step.input, step.output);
        areas.clear();
        // Taken after the new levels are set but before the poll, so the difference between the
        // two pictures is the work of that one poll.
        const auto before = EditorTest::snapshot (f.meter);
        f.poll();
        const auto after = EditorTest::snapshot (f.meter);
        // An assertion and not an expectation, since the pixel checks below make sense only with
        // the right set of areas.
        ASSERT_EQ ((int) areas.size(), step.areas);

        // Every pixel that changed lies in what was repainted, and nothing else was repainted.
        juce::RectangleList<int> repainted;
        for (const auto& area : areas)
            repainted.add (area);
        int changed = 0;
        for (int y = 0; y < after.getHeight(); ++y)
            for (int x = 0; x < after.getWidth(); ++x)
                if (before.getPixelAt (x, y) != after.getPixelAt (x, y))
                {
                    ++changed;
                    EXPECT_TRUE (repainted.containsPoint ({ x, y })) << x << ", " << y;
                }
        // Guards both directions: a step with an area must really change pixels, and a step
        // without one must leave the picture as it was.
        EXPECT_EQ (changed > 0, step.areas > 0);
        for (const auto& area : areas)
        {
            // A needle's repaint has to stay below half of the needle area, so repainting the
            // whole area for a small movement does not pass.
            const bool readout = area == f.meter.getReadoutArea (IOMeter::outputReadoutX);
            EXPECT_TRUE (readout || (needles.contains (area) && area.getWidth() * area.getHeight()
                                                                 < needles.getWidth() * needles.getHeight() / 2))
                << area.toString() << ": a readout, or a part of the needle area";
        }
        // Lets the needle arrive before the next step. A needle still moving would add an area of
        // its own, for instance to the step that expects none.
        f.poll (60);
    }

    // Another face: the whole meter.
    f.meter.meterTheme = 1;
    // No level changes here: the poll itself has to notice the new theme and ask for the full
    // bounds in a single area.
    areas.clear();
    f.poll();
    EXPECT_EQ (areas, std::vector<juce::Rectangle<int>> { f.meter.getLocalBounds() });
}

// Follows one hold through its cycle of jump, hold, release and new jump, with the output's hold
// beside it to show that the two timers are independent.
TEST (IOMeter, HoldRisesAtOnceHoldsThenFalls)
{
    MeterFixture f;
    f.inputRms = -13.0f; // shown as -10
    f.outputRms = -23.0f; // shown as -20
    f.poll();
    EXPECT_FLOAT_EQ (f.meter.inputHold.getCurrentValue(), -10.0f);
    EXPECT_FLOAT_EQ (f.meter.outputHold.getCurrentValue(), -20.0f);
    EXPECT_EQ (f.meter.getTimerInterval (IOMeter::inputHoldTimer), 1000);
    EXPECT_EQ (f.meter.getTimerInterval (IOMeter::outputHoldTimer), 800);

    // The level drops: the readouts hold until their timers run out.
    f.inputRms = -43.0f;
    f.outputRms = -53.0f;
    f.poll (20);
    EXPECT_FLOAT_EQ (f.meter.inputHold.getCurrentValue(), -10.0f);
    EXPECT_FLOAT_EQ (f.meter.outputHold.getCurrentValue(), -20.0f);

    // Runs the hold out by hand. It does not move the value yet, it only releases it; the polls
    // that follow do the falling.
    EditorTest::tick (f.meter, IOMeter::inputHoldTimer);
    EXPECT_FALSE (f.meter.isTimerRunning (IOMeter::inputHoldTimer));
    // Released: 20 of the 220 steps per poll toward the level, so a constant level is reached in 11 polls.
    for (int k = 1; k <= 11; ++k)
    {
        f.poll();
        // From -10 to -40 is 30 dB, so the first poll gives -10 - 30 * 20 / 220 = -12.73 and the
        // eleventh, at 220 of 220 steps, exactly -40.
        EXPECT_NEAR (f.meter.inputHold.getCurrentValue(), -10.0f - 30.0f * (float) juce::jmin (220, 20 * k) / 220.0f, 1.0e-4f) << k;
        EXPECT_FLOAT_EQ (f.meter.outputHold.getCurrentValue(), -20.0f); // its own timer has not run out
    }
    EXPECT_FLOAT_EQ (f.meter.inputHold.getCurrentValue(), -40.0f);

    // A level that keeps falling is followed by 1/11 of the remaining distance per poll.
    f.inputRms = -53.0f; // -50
    // The new target starts a new run of 220 steps from where the hold stands: 10 dB to go and 20
    // steps done give -40 - 10 / 11 = -40.91.
    f.poll();
    EXPECT_NEAR (f.meter.inputHold.getCurrentValue(), -40.0f - 10.0f / 11.0f, 1.0e-4f);

    // Any rise jumps at once and holds again.
    f.inputRms = -33.0f;
    f.poll();
    EXPECT_FLOAT_EQ (f.meter.inputHold.getCurrentValue(), -30.0f);
    // The rise from about -40.9 to -30 also takes back the release; otherwise the next drop would
    // be followed at once instead of being held.
    EXPECT_EQ (f.meter.inputHoldReleased, 0);
    EXPECT_TRUE (f.meter.isTimerRunning (IOMeter::inputHoldTimer));
}

TEST (IOMeter, ReadoutIsDarkRedFromMinusThreeDecibels)
{
    EditorTest::ScopedEmbeddedTypeface typeface;
    // Counts dark red pixels. The limits are loose because the edges of antialiased text are
    // blended, which is also why the test asks for more than 5 and not for an exact number.
    auto redPixels = [] (const juce::Image& image, juce::Rectangle<int> area)
    {
        int n = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto c = EditorTest::pixelAt (image, x, y);
                n += (c.getAlpha() > 80 && c.getRed() > 90 && c.getGreen() < 30) ? 1 : 0;
            }
        return n;
    };

    // The limit itself is red. -3.001 would be written as -3.00 too but must not be red, so the
    // colour goes by the level and not by the text.
    for (const auto& [level, red] : { std::pair<float, bool> { -3.0f, true }, { -3.001f, false }, { 1.5f, true } })
    {
        SCOPED_TRACE (level);
        MeterFixture f;
        f.inputRms = level - 3.0f;
        f.poll();
        const int w = f.meter.getWidth(), h = f.meter.getHeight();
        // The input readout's place: at 202 by 101 this is x 15, y 73, width 43 and height 19.
        const juce::Rectangle<int> readout ((int) (w * 60.0f / 784.0f), (int) (h * 185.0f / 255.0f),
                                            (int) (w * 170.0f / 784.0f), (int) (h * 50.0f / 255.0f));
        const auto picture = EditorTest::snapshot (f.meter);
        EditorTest::saveSnapshot (picture, "readout" + juce::String (level, 3));
        if (red)
            EXPECT_GT (redPixels (picture, readout), 5);
        else
            EXPECT_EQ (redPixels (picture, readout), 0);
    }
}

TEST (IOMeter, ScrewSetsTheDetectorTimesAndCoefficients)
{
    struct Case
    {
        float screw;
        double attack, release, attackCoefficient, releaseCoefficient;
    };
    // Release is 1.4 times attack in each row. The coefficients follow the times exponentially:
    // twice the time gives the square root, so 0.25 has 0.5656 and 0.5 has 0.7521. The middle
    // position is not the mean of the ends, as the screw acts more strongly above 0 than below.
    const Case cases[] = { { -5.0f, 0.25, 0.35, 0.5656, 0.6656 },
                           { 0.0f, 0.5, 0.7, 0.7521, 0.8158 },
                           { 5.0f, 2.0, 2.8, 0.9312, 0.9504 } };
    MeterFixture f;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.screw);
        // One meter goes through all positions, so each call must set the times from the screw
        // alone and not from the times of the call before.
        f.meter.setBallistics (c.screw);
        for (auto* detector : { &f.meter.inputDetector, &f.meter.outputDetector })
        {
            EXPECT_NEAR (detector->attackTime, c.attack, 1.0e-6);
            EXPECT_NEAR (detector->releaseTime, c.release, 1.0e-6);
            // The table has four decimals, so the tolerance is half of the last one.
            EXPECT_NEAR (detector->attackCoefficient, c.attackCoefficient, 5.0e-5);
            EXPECT_NEAR (detector->releaseCoefficient, c.releaseCoefficient, 5.0e-5);
        }
    }
}

// The lamp needs two things: it must have been armed by an input below the running maximum, and
// the input must then exceed -10 dB. Being lit uses up the arming, so a constant loud input gives
// one flash.
TEST (IOMeter, PeakLampLightsOncePerArmingForAHundredAndFiftyMilliseconds)
{
    MeterFixture f;
    f.meter.meterTheme = 1;

    struct Step
    {
        float inputPeak, outputPeak;
        bool lit;
        const char* what;
    };
    // Here the maximum is -5 from the output peak, -20 lies below it and arms the lamp, and -5
    // then lights it.
    const Step steps[] = {
        { -20.0f, -5.0f, false, "the output peak sets the running maximum" },
        { -20.0f, -30.0f, false, "a quieter input arms the lamp" },
        { -5.0f, -30.0f, true, "an input above -10 dB lights it" },
        { -5.0f, -30.0f, true, "still lit: its timer has not run out" },
    };
    for (const auto& s : steps)
    {
        f.inputPeak = s.inputPeak;
        f.outputPeak = s.outputPeak;
        f.poll();
        EXPECT_EQ (f.meter.peakLedLit, s.lit) << s.what;
    }
    EXPECT_EQ (f.meter.getTimerInterval (IOMeter::lampTimer), 150);
    // The polls above left the lamp lit, so it is this timer alone that puts it out, and it stops
    // itself so as to run once per flash.
    EditorTest::tick (f.meter, IOMeter::lampTimer);
    EXPECT_FALSE (f.meter.peakLedLit);
    EXPECT_FALSE (f.meter.isTimerRunning (IOMeter::lampTimer));

    // Not armed again (the running maximum equals the input): it stays dark.
    f.poll (5);
    EXPECT_FALSE (f.meter.peakLedLit);

    // An input at -10 dB never lights it, armed or not.
    MeterFixture g;
    g.meter.meterTheme = 1;
    // The first output peak sets the maximum to -5, above the input of -10, so the lamp does
    // become armed during these polls.
    for (float out : { -5.0f, -30.0f, -30.0f, -30.0f })
    {
        g.inputPeak = -10.0f;
        g.outputPeak = out;
        g.poll();
        EXPECT_FALSE (g.meter.peakLedLit);
    }
    // Shows that the lamp stayed dark because of its level limit, which excludes -10 itself, and
    // not because it was never armed.
    EXPECT_TRUE (g.meter.lampArmed);
}

TEST (IOMeter, ModernGlowFollowsTheBandsWhilePlaying)
{
    MeterFixture f;
    f.setNeedleLevels (-20.0f, -20.0f);
    // Pushed once for all the cases: the glow of 0.5 comes back in the last one without a new
    // value, so polling does not use the bands' values up.
    f.processor.dynamicBands[0].displayHolder.pushValue (3.0);
    f.processor.dynamicBands[2].displayHolder.pushValue (-2.0);

    struct Case
    {
        bool playing;
        float tapeSw;
        float inputDb;
        float glow;
    };
    // The glow needs a playing host, tapeSw at 0 and an input of at least -55 dB; each dark row
    // breaks one of these. The limit is inclusive, as -55 glows and -56 does not.
    const Case cases[] = { { false, 0.0f, -20.0f, 0.0f }, { true, 0.0f, -20.0f, 0.5f }, { true, 1.0f, -20.0f, 0.0f },
                           { true, 0.0f, -56.0f, 0.0f }, { true, 0.0f, -55.0f, 0.5f } };
    for (const auto& c : cases)
    {
        f.processor.isPlaying = c.playing;
        f.processor.params.tapeSw = c.tapeSw;
        f.inputRms = c.inputDb - 3.0f;
        f.poll();
        EXPECT_FLOAT_EQ (f.meter.getGlow(), c.glow) << c.playing << " " << c.tapeSw << " " << c.inputDb;
    }

    f.processor.params.tapeSw = 0.0f;
    // With the third band the glow reaches 1.0, the full value, within a single poll.
    f.processor.dynamicBands[1].displayHolder.pushValue (8.0);
    f.poll();
    EXPECT_FLOAT_EQ (f.meter.getGlow(), 1.0f);
    f.processor.isPlaying = false;
}

TEST (IOMeter, RawInputSwitchStartsFromTheDefaultPreset)
{
    struct Case
    {
        const char* stored; // null: no such option in the Default preset
        bool on;
        float processWide;
    };
    // A missing option is the untouched default, the switch on (1.0, not the -2 of the stored-value arithmetic).
    const Case cases[] = { { nullptr, true, 1.0f }, { "0", false, 0.0f }, { "1", false, 0.0f },
                           { "2", true, 1.0f },     { "abc", false, 0.0f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored == nullptr ? "missing" : c.stored);
        TemporaryDocumentsFolder documents;
        HostLayer host;
        auto& processor = dynamic_cast<PluginProcessor&> (host.getProcessor());
        // Has to happen before the meter is built, because its constructor is what reads the
        // option.
        if (c.stored != nullptr)
            PresetOptionStore::setDefaultPresetExtraValue (processor.presetFolder, juce::String (c.stored),
                                                           Identifiers::meterRawInput, Identifiers::extraTag);
        ASSERT_EQ (c.stored == nullptr,
                   (int) processor.getDefaultPresetExtraValue (Identifiers::meterRawInput, Identifiers::extraTag) == -1);

        // A value that no case expects, so the check below proves that the constructor wrote the
        // process-wide state even where the switch is off.
        ProcessWideValues::meterRawInput = 5.0f;
        IOMeter meter (processor, [] { return -100.0f; }, [] { return -100.0f; }, [] { return -100.0f; },
                       [] { return -100.0f; }, 0);
        EXPECT_EQ (meter.rawInputSwitch.getToggleState(), c.on);
        EXPECT_EQ (ProcessWideValues::meterRawInput.load(), c.processWide);
    }
}

TEST (IOMeter, RawInputSwitchWritesItsOptionOnceAndThePartnerFollows)
{
    TemporaryDocumentsFolder documents;
    HostLayer host;
    auto& processor = dynamic_cast<PluginProcessor&> (host.getProcessor());
    // Stores off, so that the first pass of the loop, which switches on, is a real change.
    PresetOptionStore::setDefaultPresetExtraValue (processor.presetFolder, 1, Identifiers::meterRawInput,
                                                   Identifiers::extraTag);
    auto silent = [] { return -100.0f; };
    IOMeter left (processor, silent, silent, silent, silent, 0);
    IOMeter right (processor, silent, silent, silent, silent, 1);
    // The link goes both ways, as either meter's switch can be the one that is clicked.
    left.partnerSwitch = &right.rawInputSwitch;
    right.partnerSwitch = &left.rawInputSwitch;
    ASSERT_FALSE (left.rawInputSwitch.getToggleState());

    struct ClickCounter : juce::Button::Listener
    {
        void buttonClicked (juce::Button*) override { ++clicks; }
        int clicks = 0;
    } partnerClicks;
    right.rawInputSwitch.addListener (&partnerClicks);

    for (const bool on : { true, false })
    {
        SCOPED_TRACE (on);
        // Cleared in every pass; otherwise the second pass would find the flag still set by the
        // first.
        processor.editorRefreshRequested = false;
        left.rawInputSwitch.setToggleState (on, juce::sendNotification); // what a click does
        const int stored = on ? 2 : 1;

        EXPECT_EQ ((int) processor.getExtraValue (Identifiers::meterRawInput, Identifiers::extraTag), stored);
        EXPECT_EQ (ProcessWideValues::meterRawInput.load(), on ? 1.0f : 0.0f);
        EXPECT_TRUE (processor.editorRefreshRequested);
        EXPECT_EQ (right.rawInputSwitch.getToggleState(), on);

        // The preset files get it in steps: nothing is written during the click.
        EXPECT_TRUE (processor.presetOptionHandOff.hasPendingWrites());
        processor.flushPendingPresetOptionWrites();
        EXPECT_EQ (processor.getDefaultPresetExtraValue (Identifiers::meterRawInput, Identifiers::extraTag).toString(),
                   juce::String (stored));
    }
    // The partner followed without a click of its own, so it saved nothing a second time.
    EXPECT_EQ (partnerClicks.clicks, 0);
    // The counter is declared after the meters and is destroyed before them, so it must leave the
    // button's listener list first.
    right.rawInputSwitch.removeListener (&partnerClicks);
}

TEST (IOMeter, NeedleStripsHave140FramesOfTheStripsRows)
{
    MeterFixture f;
    for (const auto* strip : { &f.meter.inputNeedleFrames, &f.meter.outputNeedleFrames })
    {
        // Checked as an assertion because index 139 below exists only in a full strip.
        ASSERT_EQ (strip->size(), 140);
        EXPECT_EQ ((*strip)[0].getBounds(), juce::Rectangle<int> (0, 0, 269, 122));
        EXPECT_EQ ((*strip)[139].getHeight(), 122);
    }
}
