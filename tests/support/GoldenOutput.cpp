#include "support/GoldenOutput.h"

#include "common/Identifiers.h"
#include "common/ProcessWideValues.h"
#include "engine/K_486.h"
#include "engine/RandomDeviation.h"
#include "engine/stk/DSPContext.h"
#include "platform/HostLayer.h"
#include "processor/PluginProcessor.h"
#include "support/ChainTestSupport.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <stdexcept>

namespace golden
{
namespace
{
const char* blocksName (Blocks blocks)
{
    switch (blocks)
    {
        case Blocks::fixed64: return "64";
        case Blocks::fixed512: return "512";
        case Blocks::odd: return "odd";
    }
    return "?";
}

int preparedBlockSize (Blocks blocks) { return blocks == Blocks::fixed64 ? 64 : 512; }

/** Block sizes in turn: odd lengths from 1 up, a host's empty call, and one block longer than the prepared
    512 (the processor cuts it into pieces). */
constexpr int oddPattern[] { 1, 37, 509, 3, 255, 0, 701, 17, 129, 63, 511, 5 };

int blockSizeAt (Blocks blocks, int blockNumber)
{
    if (blocks == Blocks::fixed64)
        return 64;
    if (blocks == Blocks::fixed512)
        return 512;
    return oddPattern[(size_t) blockNumber % std::size (oddPattern)];
}

/** The test signal of one channel; channel 1 differs from channel 0, so that a mix-up of the channels shows. */
std::vector<float> makeSignal (Signal signal, double sampleRate, int channel, int numSamples)
{
    std::vector<float> samples ((size_t) numSamples, 0.0f);
    if (signal == Signal::noise)
    {
        chain_test::PinkNoise noise (0x9e3779b9u + 977u * (std::uint32_t) channel, channel == 0 ? 0.5 : 0.4);
        for (auto& s : samples)
            s = (float) noise.next();
        return samples;
    }

    // 1 kHz at -6 dBFS peak for the first 60 %, the right channel a quarter period later; then silence with
    // an impulse 10 ms into it (full scale on the left, -0.7 on the right, where it comes 1 ms later).
    const double amplitude = std::pow (10.0, -6.0 / 20.0);
    const int sineEnd = (int) (0.6 * numSamples);
    const double phase = channel == 0 ? 0.0 : 0.5 * juce::MathConstants<double>::pi;
    for (int i = 0; i < sineEnd; ++i)
        samples[(size_t) i] = (float) (amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * i
                                                                 / sampleRate + phase));
    const int impulseAt = sineEnd + (int) (0.010 * sampleRate) + (channel == 0 ? 0 : (int) (0.001 * sampleRate));
    if (impulseAt < numSamples)
        samples[(size_t) impulseAt] = channel == 0 ? 1.0f : -0.7f;
    return samples;
}

/** Puts back the values that every instance in the process shares, as they are at program start. */
void resetProcessWideValues()
{
    stk::DSPContext context;
    K_486 stage (&context);
    stage.setDcBlockerCutoff (3.0f);
    ProcessWideValues::hissDim = 0.0f;
    ProcessWideValues::meterRawInput = 0.0f;
}

void setPlainValue (PluginProcessor& p, const juce::String& identifier, float value)
{
    auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (p.getValueTreeState().getParameter (identifier));
    if (parameter == nullptr)
        throw std::runtime_error ("no parameter " + identifier.toStdString());
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}
} // namespace

std::string Case::fileName() const
{
    // 44100 Hz -> "44k1", 22050 Hz -> "22k05", 48000 Hz -> "48k".
    const int hertz = (int) std::lround (sampleRate);
    auto fraction = juce::String (hertz % 1000).paddedLeft ('0', 3);
    while (fraction.endsWithChar ('0'))
        fraction = fraction.dropLastCharacters (1);
    const auto rate = juce::String (hertz / 1000) + "k" + fraction;
    return settings + "-" + rate.toStdString() + "-" + std::to_string (numChannels) + "ch-" + blocksName (blocks)
         + "-" + (signal == Signal::noise ? "noise" : "sine") + "-" + std::to_string (std::lround (seconds * 1000.0))
         + "ms.golden";
}

void PrintTo (const Case& testCase, std::ostream* stream)
{
    *stream << testCase.fileName();
}

const std::vector<Settings>& settingsTable()
{
    namespace id = Identifiers;
    static const std::vector<Settings> table = []
    {
        // Everything on: the tape delay at 70 % feedback, hiss at 100, lo-fi, modulation and flange.
        const std::vector<Setting> effects { { id::delayActive, 1.0f }, { id::delayFeedback, 70.0f },
                                             { id::hiss, 100.0f },      { id::loFi, 1.0f },
                                             { id::modulationActive, 1.0f }, { id::flange, 1.0f } };
        Settings everythingTape { "everything-tapesw0", { { id::tapeMode, 0.0f } } };
        everythingTape.values.insert (everythingTape.values.end(), effects.begin(), effects.end());
        Settings everythingSkipped { "everything-tapesw1", { { id::tapeMode, 1.0f } } };
        everythingSkipped.values.insert (everythingSkipped.values.end(), effects.begin(), effects.end());

        return std::vector<Settings> {
            { "default", {} },
            everythingTape,
            everythingSkipped,
            { "modulation-flange", { { id::modulationActive, 1.0f }, { id::flange, 1.0f } } },
            { "delay-fb70", { { id::delayActive, 1.0f }, { id::delayFeedback, 70.0f } } },
            // Input at +18 dB: the saturation, the channel engine's compressor and the output limiter work.
            { "hot-input", { { id::input, 18.0f } } },
        };
    }();
    return table;
}

const std::vector<Case>& cases()
{
    // Every combination of settings, rates, channel counts, block patterns and signals would be far too much
    // audio to keep. The table keeps long runs where time matters (the delay's repeats, the slow modulation,
    // the tape model's level history, the envelopes' release) and covers the rest with short runs: every
    // settings entry at every rate with both channel counts, the block patterns and signals rotated so that
    // each settings entry meets each pattern and each signal, and each rate and channel count meets each
    // pattern. A hot input, at three rates, drives the stages that the other settings leave at rest.
    static const std::vector<Case> table = []
    {
        std::vector<Case> list {
            { "default", 48000.0, 2, Blocks::odd, Signal::noise, 2.0 },
            { "everything-tapesw0", 48000.0, 2, Blocks::odd, Signal::noise, 2.0 },
            { "modulation-flange", 48000.0, 2, Blocks::fixed512, Signal::noise, 1.0 },
            { "delay-fb70", 48000.0, 2, Blocks::fixed512, Signal::noise, 1.0 },
            { "delay-fb70", 48000.0, 2, Blocks::fixed64, Signal::sineImpulse, 1.0 },
            { "default", 48000.0, 2, Blocks::fixed64, Signal::sineImpulse, 1.0 },
        };

        const Blocks patterns[] { Blocks::fixed64, Blocks::fixed512, Blocks::odd };
        const double rates[] { 44100.0, 48000.0, 96000.0 };
        int settingsIndex = 0;
        for (const auto& settings : settingsTable())
        {
            if (settings.name == "hot-input")
                continue;
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 2; ++c)
                    list.push_back ({ settings.name, rates[r], 2 - c, patterns[(r + c + settingsIndex) % 3],
                                      (r + c + settingsIndex) % 2 == 0 ? Signal::noise : Signal::sineImpulse, 0.15 });
            ++settingsIndex;
        }

        list.push_back ({ "hot-input", 48000.0, 2, Blocks::fixed512, Signal::noise, 0.5 });
        list.push_back ({ "hot-input", 44100.0, 1, Blocks::odd, Signal::sineImpulse, 0.15 });
        list.push_back ({ "hot-input", 96000.0, 2, Blocks::fixed64, Signal::noise, 0.15 });

        // The lowest and highest common rates, at the default settings.
        for (double rate : { 22050.0, 192000.0 })
        {
            list.push_back ({ "default", rate, 2, Blocks::odd, Signal::noise, 0.15 });
            list.push_back ({ "default", rate, 1, Blocks::fixed512, Signal::sineImpulse, 0.15 });
        }
        return list;
    }();
    return table;
}

Output renderCase (const Case& testCase)
{
    const Settings* settings = nullptr;
    for (const auto& s : settingsTable())
        if (s.name == testCase.settings)
            settings = &s;
    if (settings == nullptr)
        throw std::runtime_error ("no settings " + testCase.settings);

    resetProcessWideValues();

    HostLayer host (juce::AudioProcessor::wrapperType_VST3);
    auto& p = chain_test::processorOf (host);
    for (const auto& setting : settings->values)
        setPlainValue (p, setting.identifier, setting.value);

    seedRandomDeviation (7);
    if (! host.prepare (testCase.sampleRate, preparedBlockSize (testCase.blocks), testCase.numChannels,
                        juce::AudioProcessor::singlePrecision))
        throw std::runtime_error ("the processor refused the layout");
    p.audioDimmingTransition = 0.0f;
    chain_test::makeRepeatable (p);
    host.setPlaying (true);

    const int total = (int) std::lround (testCase.seconds * testCase.sampleRate);
    std::vector<std::vector<float>> input;
    for (int ch = 0; ch < testCase.numChannels; ++ch)
        input.push_back (makeSignal (testCase.signal, testCase.sampleRate, ch, total));

    Output output;
    output.sampleRate = testCase.sampleRate;
    output.channels.assign ((size_t) testCase.numChannels, std::vector<float> ((size_t) total, 0.0f));

    juce::AudioBuffer<float> block (testCase.numChannels, 1024);
    int position = 0;
    for (int blockNumber = 0; position < total; ++blockNumber)
    {
        const int n = juce::jmin (blockSizeAt (testCase.blocks, blockNumber), total - position);
        block.setSize (testCase.numChannels, n, false, false, true);
        for (int ch = 0; ch < testCase.numChannels; ++ch)
            std::memcpy (block.getWritePointer (ch), input[(size_t) ch].data() + position, sizeof (float) * (size_t) n);

        seedRandomDeviation (1000 + blockNumber);
        host.process (block);

        for (int ch = 0; ch < testCase.numChannels; ++ch)
            std::memcpy (output.channels[(size_t) ch].data() + position, block.getReadPointer (ch),
                         sizeof (float) * (size_t) n);
        position += n;
    }

    output.latency = p.getLatencySamples();
    return output;
}

//==============================================================================
// File format: "K307GOLD", version, sample rate, latency, channel and sample counts, then per channel the
// samples' bit patterns, each mapped to an integer that grows with the value, second-differenced (the
// prediction error of a straight-line continuation, exact in wrapping integer arithmetic), zig-zag coded,
// split into four byte planes and deflated. Nothing is rounded: reading gives back the very same floats.

namespace
{
constexpr char magic[8] { 'K', '3', '0', '7', 'G', 'O', 'L', 'D' };
constexpr std::int32_t formatVersion = 1;

std::uint32_t orderedBits (float value) noexcept
{
    std::uint32_t bits;
    std::memcpy (&bits, &value, sizeof (bits));
    return (bits & 0x80000000u) != 0 ? ~bits : (bits | 0x80000000u);
}

float fromOrderedBits (std::uint32_t ordered) noexcept
{
    const std::uint32_t bits = (ordered & 0x80000000u) != 0 ? (ordered & 0x7fffffffu) : ~ordered;
    float value;
    std::memcpy (&value, &bits, sizeof (value));
    return value;
}

std::uint32_t zigZag (std::uint32_t v) noexcept { return (v << 1) ^ (std::uint32_t) ((std::int32_t) v >> 31); }
std::uint32_t unZigZag (std::uint32_t v) noexcept { return (v >> 1) ^ (0u - (v & 1u)); }

juce::MemoryBlock encodeChannel (const std::vector<float>& samples)
{
    const size_t n = samples.size();
    juce::MemoryBlock planes (4 * n, true);
    auto* bytes = static_cast<std::uint8_t*> (planes.getData());
    std::uint32_t previous = 0, beforePrevious = 0;
    for (size_t i = 0; i < n; ++i)
    {
        const std::uint32_t value = orderedBits (samples[i]);
        const std::uint32_t prediction = i == 0 ? 0u : i == 1 ? previous : 2u * previous - beforePrevious;
        const std::uint32_t code = zigZag (value - prediction);
        for (size_t b = 0; b < 4; ++b)
            bytes[b * n + i] = (std::uint8_t) (code >> (8 * b));
        beforePrevious = previous;
        previous = value;
    }
    return planes;
}

std::vector<float> decodeChannel (const std::uint8_t* bytes, size_t n)
{
    std::vector<float> samples (n);
    std::uint32_t previous = 0, beforePrevious = 0;
    for (size_t i = 0; i < n; ++i)
    {
        std::uint32_t code = 0;
        for (size_t b = 0; b < 4; ++b)
            code |= (std::uint32_t) bytes[b * n + i] << (8 * b);
        const std::uint32_t prediction = i == 0 ? 0u : i == 1 ? previous : 2u * previous - beforePrevious;
        const std::uint32_t value = unZigZag (code) + prediction;
        samples[i] = fromOrderedBits (value);
        beforePrevious = previous;
        previous = value;
    }
    return samples;
}
} // namespace

bool writeOutput (const juce::File& file, const Output& output)
{
    juce::MemoryOutputStream raw;
    for (const auto& channel : output.channels)
    {
        const auto planes = encodeChannel (channel);
        raw.write (planes.getData(), planes.getSize());
    }

    juce::MemoryOutputStream packed;
    {
        juce::GZIPCompressorOutputStream zip (packed, 9, juce::GZIPCompressorOutputStream::windowBitsRaw);
        zip.write (raw.getData(), raw.getDataSize());
    }

    juce::MemoryOutputStream out;
    out.write (magic, sizeof (magic));
    out.writeInt (formatVersion);
    out.writeDouble (output.sampleRate);
    out.writeInt (output.latency);
    out.writeInt ((int) output.channels.size());
    out.writeInt (output.channels.empty() ? 0 : (int) output.channels[0].size());
    out.write (packed.getData(), packed.getDataSize());
    return file.replaceWithData (out.getData(), out.getDataSize());
}

bool readOutput (const juce::File& file, Output& output)
{
    juce::MemoryBlock data;
    if (! file.loadFileAsData (data) || data.getSize() < sizeof (magic) + 24
        || std::memcmp (data.getData(), magic, sizeof (magic)) != 0)
        return false;

    juce::MemoryInputStream in (data, false);
    in.skipNextBytes ((juce::int64) sizeof (magic));
    if (in.readInt() != formatVersion)
        return false;
    output.sampleRate = in.readDouble();
    output.latency = in.readInt();
    const int numChannels = in.readInt();
    const int numSamples = in.readInt();
    if (numChannels < 0 || numChannels > 64 || numSamples < 0)
        return false;

    juce::MemoryBlock raw;
    {
        juce::GZIPDecompressorInputStream unzip (&in, false, juce::GZIPDecompressorInputStream::deflateFormat);
        unzip.readIntoMemoryBlock (raw);
    }
    const size_t n = (size_t) numSamples;
    if (raw.getSize() != 4 * n * (size_t) numChannels)
        return false;

    output.channels.clear();
    for (int ch = 0; ch < numChannels; ++ch)
        output.channels.push_back (decodeChannel (static_cast<const std::uint8_t*> (raw.getData()) + 4 * n * (size_t) ch, n));
    return true;
}
} // namespace golden
