#include <gtest/gtest.h>

#include "common/Identifiers.h"
#include "editor/StaticRCComponent.h"
#include "platform/HostLayer.h"
#include "processor/PluginProcessor.h"
#include "support/TemporaryDocumentsFolder.h"
#include "support/editor/DesktopWindow.h"
#include "support/editor/EmbeddedTypeface.h"
#include "support/editor/ManualTimers.h"
#include "support/editor/Snapshot.h"

#include <cmath>

namespace
{
constexpr int valuesPerBand = 13;

struct ViewFixture
{
    explicit ViewFixture (double sampleRate = 44100.0)
    {
        processor.setRateAndBufferSizeDetails (sampleRate, 512);
        view.setSize (400, 200);
    }

    void setBand (int band, bool active, float frequency, float q, float gainDb)
    {
        auto* values = processor.params.DynamicBandValues + band * valuesPerBand;
        values[0] = active ? 1.0f : 0.0f;
        values[1] = frequency;
        values[2] = q;
        values[3] = gainDb;
    }

    void allInactive()
    {
        for (int k = 0; k < 5; ++k)
            processor.params.DynamicBandValues[k * valuesPerBand] = 0.0f;
    }

    /** The curve's y at every pixel column. */
    static juce::Array<float> ysOf (const juce::Path& path)
    {
        juce::Array<float> ys;
        for (juce::Path::Iterator it (path); it.next();)
            ys.add (it.y1);
        return ys;
    }

    TemporaryDocumentsFolder documents; // a preset library of its own
    HostLayer host;
    PluginProcessor& processor = dynamic_cast<PluginProcessor&> (host.getProcessor());
    StaticRCComponent view { processor };
};
} // namespace

TEST (StaticRCComponent, FrequencyAndDecibelMapping)
{
    ViewFixture f;
    // 10 Hz at the left edge of the plot, 20 kHz at its right edge, logarithmic between.
    EXPECT_FLOAT_EQ (f.view.xForFrequency (10.0f), 20.0f);
    EXPECT_NEAR (f.view.xForFrequency (20000.0f), 380.0f, 1.0e-3f);
    EXPECT_NEAR (f.view.xForFrequency (std::sqrt (10.0f * 20000.0f)), 200.0f, 1.0e-3f);

    struct Case
    {
        const char* stored; // null: never stored
        float r;
        std::array<const char*, 5> labels;
    };
    const Case cases[] = { { nullptr, 1.0f, { "-1.0", "-0.5", "0.0", "+0.5", "+1.0" } },
                           { "6", 6.0f, { "-6.0", "-3.0", "0.0", "+3.0", "+6.0" } },
                           { "12", 12.0f, { "-12.0", "-6.0", "0.0", "+6.0", "+12.0" } },
                           { "0.5", 1.0f, { "-1.0", "-0.5", "0.0", "+0.5", "+1.0" } },
                           { "20", 12.0f, { "-12.0", "-6.0", "0.0", "+6.0", "+12.0" } } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored == nullptr ? "none" : c.stored);
        if (c.stored != nullptr)
            f.processor.setExtraValue (juce::String (c.stored).getDoubleValue(), Identifiers::sourceGainRange,
                                       Identifiers::extraTag);
        f.view.updateBandFilters();
        const auto axis = f.view.getAxis();
        EXPECT_EQ (axis[4], c.r);
        for (size_t i = 0; i < 5; ++i)
            EXPECT_EQ (StaticRCComponent::decibelLabel (axis[i]), c.labels[i]);
        // -r at the curve area's bottom (H - 6), +r at its top (16), 0 dB in the middle.
        EXPECT_FLOAT_EQ (f.view.yForDecibels (-c.r), 194.0f);
        EXPECT_FLOAT_EQ (f.view.yForDecibels (c.r), 16.0f);
        EXPECT_FLOAT_EQ (f.view.yForDecibels (0.0f), 105.0f);
    }

    juce::StringArray labels;
    for (int frequency : StaticRCComponent::gridFrequencies)
        labels.add (StaticRCComponent::frequencyLabel (frequency));
    EXPECT_EQ (labels.joinIntoString (" "), "10Hz 20Hz 50Hz 100Hz 200Hz 500Hz 1kHz 2kHz 5kHz 10kHz 20kHz");
}

TEST (StaticRCComponent, AllBandsInactiveGiveFlatCurvesWithoutShading)
{
    EditorTest::ScopedEmbeddedTypeface typeface;
    ViewFixture f;
    f.allInactive();
    f.processor.params.bandSw = 0.0f; // no side-chain area either
    f.view.refresh();

    for (const auto* curve : { &f.view.staticCurve, &f.view.dynamicCurve })
    {
        const auto ys = ViewFixture::ysOf (*curve);
        ASSERT_EQ (ys.size(), 360);
        for (float y : ys)
            ASSERT_FLOAT_EQ (y, 105.0f);
    }

    // No red between the curves: the only red pixels are the dynamic curve's own line under the white one.
    const auto picture = EditorTest::snapshot (f.view);
    EditorTest::saveSnapshot (picture, "flat");
    int shaded = 0;
    for (int y = 20; y < 190; ++y)
        for (int x = 30; x < 370; ++x)
        {
            const auto c = EditorTest::pixelAt (picture, x, y);
            shaded += (c.getRed() > 100 && c.getGreen() < 60 && std::abs (y - 105) > 2) ? 1 : 0;
        }
    EXPECT_EQ (shaded, 0);
}

TEST (StaticRCComponent, BandGainShapesTheStaticCurveInsideTheCurveArea)
{
    EditorTest::ScopedEmbeddedTypeface typeface;
    ViewFixture f;
    f.processor.setExtraValue (6.0, Identifiers::sourceGainRange, Identifiers::extraTag);
    f.allInactive();
    f.setBand (2, true, 1000.0f, 1.0f, 12.0f);
    f.processor.params.bandSw = 3.0f;
    f.view.refresh();

    const auto ys = ViewFixture::ysOf (f.view.staticCurve);
    const int peakColumn = (int) f.view.xForFrequency (1000.0f) - 20;
    EXPECT_FLOAT_EQ (ys[peakColumn], 16.0f); // +12 dB is above the +6 dB top: clamped to it
    EXPECT_NEAR (ys[0], f.view.yForDecibels (0.0f), 1.0f);
    for (float y : ys)
        EXPECT_TRUE (y >= 16.0f && y <= 194.0f);

    // The running gain is 0 dB: the red curve stays flat and the area between is shaded.
    for (float y : ViewFixture::ysOf (f.view.dynamicCurve))
        ASSERT_NEAR (y, 105.0f, 0.01f);
    EditorTest::saveSnapshot (EditorTest::snapshot (f.view), "band3-12dB");
}

TEST (StaticRCComponent, GuardsTheFilterDesignAtLowAndUnknownSampleRates)
{
    // 32 kHz: band 5 sits at 20 kHz, above half the rate, and the curve runs up to 20 kHz.
    ViewFixture f (32000.0);
    f.allInactive();
    f.setBand (4, true, 20000.0f, 1.8f, 6.0f);
    f.setBand (0, true, 100.0f, 1.0f, -200.0f); // a gain below -100 dB
    f.view.refresh();
    for (const auto* curve : { &f.view.staticCurve, &f.view.dynamicCurve })
        for (float y : ViewFixture::ysOf (*curve))
            ASSERT_TRUE (std::isfinite (y));
    for (const auto& band : f.view.staticBandFilters)
        if (! band.bypassed)
            for (float c : band.filter.coefficients->coefficients)
                ASSERT_TRUE (std::isfinite (c));

    // No sample rate yet: every band reads flat.
    ViewFixture unknown (0.0);
    unknown.setBand (1, true, 300.0f, 1.0f, 6.0f);
    unknown.view.refresh();
    for (float y : ViewFixture::ysOf (unknown.view.staticCurve))
        ASSERT_FLOAT_EQ (y, unknown.view.yForDecibels (0.0f));
}

TEST (StaticRCComponent, HiddenViewNeitherTicksNorRecomputes)
{
    ViewFixture f;
    f.allInactive();
    f.view.refresh();
    const auto flat = ViewFixture::ysOf (f.view.staticCurve);
    EXPECT_FALSE (f.view.isTimerRunning());

    // A tick while not on screen changes nothing.
    f.setBand (0, true, 100.0f, 1.0f, 6.0f);
    EditorTest::tick (f.view);
    EXPECT_EQ (ViewFixture::ysOf (f.view.staticCurve), flat);

    // On screen, the timer runs every 100 ms and a tick brings the curve up to date.
    EditorTest::DesktopWindow window (f.view);
    EXPECT_TRUE (f.view.isTimerRunning());
    EXPECT_EQ (f.view.getTimerInterval(), 100);
    EditorTest::tick (f.view);
    EXPECT_NE (ViewFixture::ysOf (f.view.staticCurve), flat);
}

TEST (StaticRCComponent, BandBoxesSelectTheBandAndAreLaidOutInResized)
{
    ViewFixture f;
    juce::Slider selector;
    selector.setRange (1.0, 5.0, 1.0);
    f.view.bandSelector = &selector;
    f.view.refresh();

    const auto box = f.view.bandBoxFor (2);
    EXPECT_EQ (f.view.bandButtons[2].getBounds(), box);
    EXPECT_EQ (box.getWidth(), (int) (360 * 0.05f));
    EXPECT_EQ (box.getY(), (int) (178 * 0.9f));

    f.view.bandButtons[2].setToggleState (true, juce::sendNotification);
    EXPECT_EQ (selector.getValue(), 3.0);
    f.view.bandButtons[2].setToggleState (false, juce::sendNotification); // the selected box again
    EXPECT_EQ (selector.getValue(), 3.0);
    f.view.bandSelector = nullptr;
}
