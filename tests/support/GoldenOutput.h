#pragma once

// Recorded outputs of the whole processor for a fixed table of cases (settings, sample rate, channel count,
// block-size pattern, test signal). The golden-output test renders every case with the current build and
// compares it with the recording; tools/WriteGoldenOutputs.cpp writes the recordings. Both render through
// renderCase, so the recording and the comparison always play the same audio the same way.
//
// The cases run through the single-precision host path, as every host plays the plug-in, and the recordings
// keep those float samples bit for bit. The engine works in double precision either way; the float output's
// own step (about 6e-8 below full scale) is far inside the test's tolerance of 1e-6.

#include <juce_core/juce_core.h>

#include <iosfwd>
#include <string>
#include <vector>

namespace golden
{
enum class Signal
{
    noise,       // seeded pink noise, an independent generator per channel
    sineImpulse  // 1 kHz sine at -6 dBFS, then silence with an impulse in it
};

enum class Blocks
{
    fixed64,
    fixed512,
    odd // a repeating pattern of odd sizes (also 0, and one longer than the prepared maximum)
};

struct Case
{
    std::string settings; // name of an entry of settingsTable()
    double sampleRate;
    int numChannels;
    Blocks blocks;
    Signal signal;
    double seconds;

    /** File name of the recording, e.g. "default-48k-2ch-odd-noise-2000ms.golden". */
    std::string fileName() const;
};

/** Host parameters by identifier, as plain values. */
struct Setting
{
    juce::String identifier;
    float value;
};

struct Settings
{
    std::string name;
    std::vector<Setting> values;
};

/** gtest prints a case by the name of its recording. */
void PrintTo (const Case& testCase, std::ostream* stream);

const std::vector<Settings>& settingsTable();
const std::vector<Case>& cases();

/** The processor's float output of one case and the latency it reports at the end. */
struct Output
{
    int latency = 0;
    double sampleRate = 0.0;
    std::vector<std::vector<float>> channels;
};

/** Runs one case through a fresh processor with every random source seeded: the same output on every run. */
Output renderCase (const Case& testCase);

/** Writes / reads a recording (lossless; the samples are stored exactly as the processor produced them). */
bool writeOutput (const juce::File& file, const Output& output);
bool readOutput (const juce::File& file, Output& output);
} // namespace golden
