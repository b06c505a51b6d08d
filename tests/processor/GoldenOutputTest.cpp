// The processor's output for a fixed table of cases, compared sample by sample with recordings made by
// tools/WriteGoldenOutputs.cpp. Work on the engine that must not change the sound keeps every case within
// 1e-6 (-120 dBFS) of its recording and keeps the reported latency. A deliberate change of the sound comes
// with new recordings (cmake --build build --target update-golden-outputs) and the reason for them.
//
// Second tier: an approximation the engine makes for speed (a cheaper sine, say) may move the cases it touches
// by at most 1e-5 peak (-100 dBFS) with an RMS of the difference of at most 1e-6 (-120 dBFS). Each one is named
// below with the cases it touches and their measured differences; a case that no approximation touches keeps
// the first tier. The recordings are never rewritten to make a case pass.

#include <gtest/gtest.h>

#include "support/GoldenOutput.h"

#include <cmath>
#include <cstdio>
#include <set>
#include <string>

namespace
{
constexpr double tolerance = 1.0e-6;
constexpr double approximationPeak = 1.0e-5;
constexpr double approximationRms = 1.0e-6;

/** An approximation of the engine and the cases whose sound it reaches. */
struct Approximation
{
    const char* name;
    bool (*touches) (const golden::Case&);
};

// The sine shaper's sine (engine/SineFold): a polynomial in single precision within 1.6 units in the last place
// for |x| <= 8192, the C library's sinf beyond. The shaper runs in the channel engine, which every case with the
// tape section (Tape SW THRU) runs; the Tape SW ON cases never reach it.
// Measured against the recordings (the test prints them again on every run), case, peak and RMS of the
// difference over all channels:
//   default-48k-2ch-odd-noise-2000ms.golden             1.25e-06  5.02e-08
//   everything-tapesw0-48k-2ch-odd-noise-2000ms.golden  7.75e-07  7.84e-08
//   modulation-flange-48k-2ch-512-noise-1000ms.golden   8.05e-07  5.34e-08
//   delay-fb70-48k-2ch-512-noise-1000ms.golden           1.1e-06  1.09e-07
//   delay-fb70-48k-2ch-64-sine-1000ms.golden             2.5e-06  2.89e-07
//   default-48k-2ch-64-sine-1000ms.golden                2.4e-06  3.35e-07
//   default-44k1-2ch-64-noise-150ms.golden              7.15e-07  4.95e-08
//   default-44k1-1ch-512-sine-150ms.golden              1.19e-07  1.21e-08
//   default-48k-2ch-512-sine-150ms.golden               8.64e-07     5e-08
//   default-48k-1ch-odd-noise-150ms.golden              1.19e-07  1.24e-08
//   default-96k-2ch-odd-noise-150ms.golden              6.85e-07  3.97e-08
//   default-96k-1ch-64-sine-150ms.golden                1.19e-07  1.12e-08
//   everything-tapesw0-44k1-2ch-512-sine-150ms.golden   7.75e-07  5.76e-08
//   everything-tapesw0-44k1-1ch-odd-noise-150ms.golden  6.71e-08  6.95e-09
//   everything-tapesw0-48k-2ch-odd-noise-150ms.golden   3.87e-07  2.57e-08
//   everything-tapesw0-48k-1ch-64-sine-150ms.golden     7.21e-08  6.55e-09
//   everything-tapesw0-96k-2ch-64-sine-150ms.golden     7.75e-07  5.42e-08
//   everything-tapesw0-96k-1ch-512-noise-150ms.golden   7.45e-08  6.91e-09
//   modulation-flange-44k1-2ch-64-sine-150ms.golden     1.55e-06  6.81e-08
//   modulation-flange-44k1-1ch-512-noise-150ms.golden   1.19e-07  1.02e-08
//   modulation-flange-48k-2ch-512-noise-150ms.golden    7.45e-07  5.04e-08
//   modulation-flange-48k-1ch-odd-sine-150ms.golden     1.03e-07  9.56e-09
//   modulation-flange-96k-2ch-odd-sine-150ms.golden     8.34e-07  5.57e-08
//   modulation-flange-96k-1ch-64-noise-150ms.golden     1.04e-07     1e-08
//   delay-fb70-44k1-2ch-512-noise-150ms.golden          6.26e-07   3.6e-08
//   delay-fb70-44k1-1ch-odd-sine-150ms.golden           8.94e-08  8.51e-09
//   delay-fb70-48k-2ch-odd-sine-150ms.golden            6.26e-07  3.72e-08
//   delay-fb70-48k-1ch-64-noise-150ms.golden            8.94e-08   8.6e-09
//   delay-fb70-96k-2ch-64-noise-150ms.golden            5.66e-07  3.15e-08
//   delay-fb70-96k-1ch-512-sine-150ms.golden            8.94e-08  7.83e-09
//   hot-input-48k-2ch-512-noise-500ms.golden            2.98e-06  1.79e-07
//   hot-input-44k1-1ch-odd-sine-150ms.golden            2.38e-07   1.8e-08
//   hot-input-96k-2ch-64-noise-150ms.golden             2.86e-06  1.75e-07
//   default-22k05-2ch-odd-noise-150ms.golden            6.93e-07  4.84e-08
//   default-22k05-1ch-512-sine-150ms.golden             1.19e-07  1.35e-08
//   default-192k-2ch-odd-noise-150ms.golden             8.34e-07  4.35e-08
//   default-192k-1ch-512-sine-150ms.golden              1.19e-07  1.01e-08
//
// The tape-FX LFO's sine (engine/SineLfo): a polynomial in double precision within 4e-16 on the phase's range
// [-pi, pi]. Both units run in every block of the tape section, so it reaches the same cases. On its own it
// moves no recording at all: every case gives the same bits with it as with the library's sine (the delay times
// it sets are rounded to single precision), so the figures above are the sine shaper's.
//
// The soft clip's t^2 / 3 as t^2 x (1 / 3) (engine/K_486): over all the single-precision inputs of [-1, 1] (its
// whole range: the curve clips to it first) a pass differs from the division for 20 of them, by one unit in the
// last place. The soft clips that run with a drive are those of the tape section (channel engine, saturator
// pair): the same cases. On its own it moves no recording either.
const Approximation approximations[] {
    { "sine shaper's polynomial sine", [] (const golden::Case& c) { return c.settings != "everything-tapesw1"; } },
    { "tape-FX LFO's polynomial sine", [] (const golden::Case& c) { return c.settings != "everything-tapesw1"; } },
    { "soft clip's reciprocal of 3", [] (const golden::Case& c) { return c.settings != "everything-tapesw1"; } },
};

std::string approximationsTouching (const golden::Case& testCase)
{
    std::string names;
    for (const auto& approximation : approximations)
        if (approximation.touches (testCase))
            names += (names.empty() ? "" : ", ") + std::string (approximation.name);
    return names;
}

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

TEST_P (GoldenOutput, MatchesTheRecordingWithinItsTier)
{
    const auto& testCase = GetParam();
    golden::Output recorded;
    ASSERT_TRUE (golden::readOutput (recordingOf (testCase), recorded))
        << "no readable recording " << recordingOf (testCase).getFullPathName();

    const auto rendered = golden::renderCase (testCase);
    EXPECT_EQ (rendered.latency, recorded.latency);
    EXPECT_EQ (rendered.sampleRate, recorded.sampleRate);
    ASSERT_EQ (rendered.channels.size(), recorded.channels.size());

    const auto approximated = approximationsTouching (testCase);
    double peak = 0.0, sumOfSquares = 0.0;
    size_t where = 0, whereChannel = 0, count = 0;
    for (size_t ch = 0; ch < rendered.channels.size(); ++ch)
    {
        const auto& now = rendered.channels[ch];
        const auto& then = recorded.channels[ch];
        ASSERT_EQ (now.size(), then.size());

        for (size_t i = 0; i < now.size(); ++i)
        {
            const double difference = std::abs ((double) now[i] - (double) then[i]);
            if (! (difference <= peak)) // a NaN counts as the largest difference
            {
                peak = std::isnan (difference) ? INFINITY : difference;
                where = i;
                whereChannel = ch;
            }
            sumOfSquares += std::isnan (difference) ? INFINITY : difference * difference;
        }
        count += now.size();
    }
    const double rms = count > 0 ? std::sqrt (sumOfSquares / (double) count) : 0.0;
    const auto& now = rendered.channels[whereChannel];
    const auto& then = recorded.channels[whereChannel];

    std::printf ("difference %-50s peak %.3g  rms %.3g%s%s\n", testCase.fileName().c_str(), peak, rms,
                 approximated.empty() ? "" : "  (", approximated.empty() ? "" : (approximated + ")").c_str());

    if (approximated.empty())
    {
        EXPECT_LE (peak, tolerance) << "channel " << whereChannel << ": peak difference " << peak << " at sample "
                                    << where << " (now " << now[where] << ", recorded " << then[where] << ")";
    }
    else
    {
        EXPECT_LE (peak, approximationPeak) << approximated << ": channel " << whereChannel << ", peak difference "
                                            << peak << " at sample " << where << " (now " << now[where]
                                            << ", recorded " << then[where] << ")";
        EXPECT_LE (rms, approximationRms) << approximated << ": RMS of the difference " << rms;
    }
}

INSTANTIATE_TEST_SUITE_P (Cases, GoldenOutput, testing::ValuesIn (golden::cases()), testNameOf);
