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
// difference over all channels, with every approximation below:
//   default-48k-2ch-odd-noise-2000ms.golden             1.31e-06  6.73e-08
//   everything-tapesw0-48k-2ch-odd-noise-2000ms.golden  7.45e-07  7.91e-08
//   modulation-flange-48k-2ch-512-noise-1000ms.golden    8.2e-07  7.39e-08
//   delay-fb70-48k-2ch-512-noise-1000ms.golden           1.4e-06  1.12e-07
//   delay-fb70-48k-2ch-64-sine-1000ms.golden            2.92e-06  3.03e-07
//   default-48k-2ch-64-sine-1000ms.golden                2.4e-06   3.4e-07
//   default-44k1-2ch-64-noise-150ms.golden              7.82e-07  6.25e-08
//   default-44k1-1ch-512-sine-150ms.golden              1.19e-07  1.44e-08
//   default-48k-2ch-512-sine-150ms.golden               8.64e-07  7.45e-08
//   default-48k-1ch-odd-noise-150ms.golden              1.19e-07  1.42e-08
//   default-96k-2ch-odd-noise-150ms.golden              7.75e-07  5.57e-08
//   default-96k-1ch-64-sine-150ms.golden                1.49e-07  1.33e-08
//   everything-tapesw0-44k1-2ch-512-sine-150ms.golden   7.75e-07  7.43e-08
//   everything-tapesw0-44k1-1ch-odd-noise-150ms.golden  4.47e-08  6.77e-09
//   everything-tapesw0-48k-2ch-odd-noise-150ms.golden   3.87e-07  3.13e-08
//   everything-tapesw0-48k-1ch-64-sine-150ms.golden     7.21e-08  7.54e-09
//   everything-tapesw0-96k-2ch-64-sine-150ms.golden     7.75e-07  7.49e-08
//   everything-tapesw0-96k-1ch-512-noise-150ms.golden   7.45e-08  7.29e-09
//   modulation-flange-44k1-2ch-64-sine-150ms.golden     1.49e-06  9.41e-08
//   modulation-flange-44k1-1ch-512-noise-150ms.golden   1.19e-07  1.15e-08
//   modulation-flange-48k-2ch-512-noise-150ms.golden     8.2e-07  6.61e-08
//   modulation-flange-48k-1ch-odd-sine-150ms.golden     9.86e-08  1.11e-08
//   modulation-flange-96k-2ch-odd-sine-150ms.golden     7.75e-07  8.27e-08
//   modulation-flange-96k-1ch-64-noise-150ms.golden     1.04e-07   1.1e-08
//   delay-fb70-44k1-2ch-512-noise-150ms.golden          6.26e-07  4.71e-08
//   delay-fb70-44k1-1ch-odd-sine-150ms.golden           8.94e-08  9.54e-09
//   delay-fb70-48k-2ch-odd-sine-150ms.golden            6.85e-07  5.64e-08
//   delay-fb70-48k-1ch-64-noise-150ms.golden            8.94e-08  9.59e-09
//   delay-fb70-96k-2ch-64-noise-150ms.golden            5.96e-07  4.03e-08
//   delay-fb70-96k-1ch-512-sine-150ms.golden            8.94e-08  9.27e-09
//   hot-input-48k-2ch-512-noise-500ms.golden            2.98e-06  2.49e-07
//   hot-input-44k1-1ch-odd-sine-150ms.golden            2.38e-07  2.98e-08
//   hot-input-96k-2ch-64-noise-150ms.golden             4.77e-06   2.5e-07
//   default-22k05-2ch-odd-noise-150ms.golden            8.64e-07  6.82e-08
//   default-22k05-1ch-512-sine-150ms.golden             1.49e-07  1.52e-08
//   default-192k-2ch-odd-noise-150ms.golden             1.13e-06  6.03e-08
//   default-192k-1ch-512-sine-150ms.golden              1.49e-07  1.25e-08
//
// The tape-FX LFO's sine (engine/SineLfo): a polynomial in double precision within 4e-16 on the phase's range
// [-pi, pi]. Both units run in every block of the tape section, so it reaches the same cases. On its own it
// moves no recording at all: every case gives the same bits with it as with the library's sine (the delay times
// it sets are rounded to single precision), so it adds nothing to the figures above.
//
// The soft clip in single precision (engine/K_486): its three passes t = (1 - t^2 x (1 / 3)) x 1.5 t take every
// operation in single precision instead of each pass in double precision rounded once. Over all the
// single-precision inputs of [-1, 1] (its whole range: the curve clips to it first; subnormal inputs included) the
// curve stays within 1.79e-7 of the passes in double precision (worst at 0.33637166) and within 1.62e-7 of the
// curve in exact arithmetic; the eight-lane (AVX), four-lane (SSE2) and one-sample forms give the same bits. The
// soft clips that run with a drive are those of the tape section (channel engine, saturator pair): the same
// cases. On its own (against the output without it) it moves a case by at most 4.77e-6 peak
// (hot-input-96k-2ch-64-noise-150ms) and 2.72e-7 RMS (delay-fb70-48k-2ch-64-sine-1000ms); the figures above
// include it.
const Approximation approximations[] {
    { "sine shaper's polynomial sine", [] (const golden::Case& c) { return c.settings != "everything-tapesw1"; } },
    { "tape-FX LFO's polynomial sine", [] (const golden::Case& c) { return c.settings != "everything-tapesw1"; } },
    { "soft clip in single precision", [] (const golden::Case& c) { return c.settings != "everything-tapesw1"; } },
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
