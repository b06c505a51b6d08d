// The processor's output for a fixed table of cases, compared sample by sample with recordings made by
// tools/WriteGoldenOutputs.cpp. Work on the engine that must not change the sound keeps every case within
// 1e-6 (-120 dBFS) of its recording and keeps the reported latency. A deliberate change of the sound comes
// with new recordings (cmake --build build --target update-golden-outputs) and the reason for them.

#include <gtest/gtest.h>

#include "support/GoldenOutput.h"

#include <cmath>
#include <set>
#include <string>

namespace
{
constexpr double tolerance = 1.0e-6;

juce::File recordingOf (const golden::Case& testCase)
{
    return juce::File (K307_GOLDEN_DIR).getChildFile (testCase.fileName());
}

std::string testNameOf (const testing::TestParamInfo<golden::Case>& info)
{
    auto name = juce::String (info.param.fileName()).upToLastOccurrenceOf (".", false, false);
    return name.retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-")
        .replaceCharacter ('-', '_')
        .toStdString();
}

class GoldenOutput : public testing::TestWithParam<golden::Case>
{
};
} // namespace

TEST (GoldenOutputTable, EveryCaseHasARecordingOfItsOwn)
{
    std::set<std::string> names;
    for (const auto& testCase : golden::cases())
    {
        EXPECT_TRUE (names.insert (testCase.fileName()).second) << testCase.fileName() << " twice";
        EXPECT_TRUE (recordingOf (testCase).existsAsFile()) << testCase.fileName();
    }

    // No recording is left over from a case that has gone.
    for (const auto& file : juce::File (K307_GOLDEN_DIR).findChildFiles (juce::File::findFiles, false, "*.golden"))
        EXPECT_EQ (names.count (file.getFileName().toStdString()), 1u) << file.getFileName();
}

TEST (GoldenOutputTable, RenderingIsRepeatable)
{
    // Everything random is seeded: two renderings of a short case with hiss, modulation and the delay match.
    const golden::Case* shortest = nullptr;
    for (const auto& testCase : golden::cases())
        if (testCase.settings == "everything-tapesw0" && (shortest == nullptr || testCase.seconds < shortest->seconds))
            shortest = &testCase;
    ASSERT_NE (shortest, nullptr);

    const auto first = golden::renderCase (*shortest);
    const auto second = golden::renderCase (*shortest);
    EXPECT_EQ (first.latency, second.latency);
    EXPECT_EQ (first.channels, second.channels);
}

TEST_P (GoldenOutput, MatchesTheRecordingWithinOneMillionth)
{
    const auto& testCase = GetParam();
    golden::Output recorded;
    ASSERT_TRUE (golden::readOutput (recordingOf (testCase), recorded))
        << "no readable recording " << recordingOf (testCase).getFullPathName();

    const auto rendered = golden::renderCase (testCase);
    EXPECT_EQ (rendered.latency, recorded.latency);
    EXPECT_EQ (rendered.sampleRate, recorded.sampleRate);
    ASSERT_EQ (rendered.channels.size(), recorded.channels.size());

    for (size_t ch = 0; ch < rendered.channels.size(); ++ch)
    {
        const auto& now = rendered.channels[ch];
        const auto& then = recorded.channels[ch];
        ASSERT_EQ (now.size(), then.size());

        double peak = 0.0;
        size_t where = 0;
        for (size_t i = 0; i < now.size(); ++i)
        {
            const double difference = std::abs ((double) now[i] - (double) then[i]);
            if (! (difference <= peak)) // a NaN counts as the largest difference
            {
                peak = std::isnan (difference) ? INFINITY : difference;
                where = i;
            }
        }
        EXPECT_LE (peak, tolerance) << "channel " << ch << ": peak difference " << peak << " at sample " << where
                                    << " (now " << now[where] << ", recorded " << then[where] << ")";
    }
}

INSTANTIATE_TEST_SUITE_P (Cases, GoldenOutput, testing::ValuesIn (golden::cases()), testNameOf);
