/*
 * Generates noise and puts it through a chain of second-order filters, then mixes the result into
 * an audio buffer in place. prepare() turns the fixed designs into normalised coefficients and
 * zeroes the filter memory; until a usable sample rate has arrived the sections pass the noise
 * through unfiltered. process() takes level, gain, mode and the fifth-filter switch, and runs one
 * channel in plain doubles or two channels as the lanes of a DoublePair. Both paths carry the same
 * per-channel filter memory from one block to the next, so their arithmetic has to stay in step.
 */
#include "engine/HissGenerator.h"

#include "engine/DoublePair.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
using Designer = juce::dsp::IIR::ArrayCoefficients<double>;

// The powers are computed in float and then widened, so rewriting them as double expressions would
// slightly change the output. The values are about 0.00047, 0.0032 and 0.032.
const double noiseScale = static_cast<double> (std::pow (10.0f, -3.33f));
const double modulationScale = static_cast<double> (std::pow (10.0f, -2.5f));
const double noiseCeiling = static_cast<double> (std::pow (10.0f, -1.5f));

std::array<double, 6> designFilter (int index, double sampleRate)
{
    switch (index)
    {
        case 0:
            return Designer::makeHighShelf (sampleRate, HissGenerator::highShelfFrequencyFor (sampleRate), 0.45,
                                            static_cast<double> (std::pow (10.0f, 1.035f)));
        case 1:
            return Designer::makeLowShelf (sampleRate, 19.546, 0.400005, static_cast<double> (std::pow (10.0f, 0.317f)));
        case 2:
            return Designer::makePeakFilter (sampleRate, 160.53, static_cast<double> (0.2121f),
                                             static_cast<double> (std::pow (10.0f, 1.0625f)));
        case 3:
            return Designer::makePeakFilter (sampleRate, 5756.9, static_cast<double> (0.707f),
                                             static_cast<double> (std::pow (10.0f, 0.1695f)));
        default:
            return Designer::makeHighShelf (sampleRate, 2000.0, static_cast<double> (0.707f),
                                            static_cast<double> (std::pow (10.0f, 0.15f)));
    }
}
} // namespace

HissGenerator::HissGenerator (stk::DSPContext* context) : noiseLeft (context), noiseRight (context) {}

HissGenerator::~HissGenerator() = default;

double HissGenerator::highShelfFrequencyFor (double sampleRate) noexcept
{
    // At 44100 Hz the limit is 22050, so 22000 stays; at 32000 Hz it is 16000, so the result is
    // 14400.
    constexpr double nominal = 22000.0;
    return nominal >= 0.5 * sampleRate ? 0.45 * sampleRate : nominal;
}

void HissGenerator::prepare (const juce::dsp::ProcessSpec& newSpec)
{
    spec = newSpec;

    // Without a usable rate the filters keep their previous design.
    const bool usableRate = spec.sampleRate > 0.0 && std::isfinite (spec.sampleRate);

    // All five sections are designed, even with the fifth switched off, so enabling it later needs
    // no design work.
    for (int i = 0; i < numFilters; ++i)
    {
        auto& section = sections[i];

        if (usableRate)
        {
            // The coefficients exactly as a juce::dsp::IIR::Filter holds them: normalised by a0.
            juce::dsp::IIR::Coefficients<double> normalised;
            // Assigning the six-value array divides by a0 and drops it, which leaves the five
            // values copied below.
            normalised = designFilter (i, spec.sampleRate);
            const double* raw = normalised.getRawCoefficients();
            std::copy (raw, raw + 5, section.c);
        }

        for (auto& channelState : section.state)
            channelState[0] = channelState[1] = 0.0;
    }
}

void HissGenerator::setGain (double newGain) noexcept
{
    // A NaN or infinite gain would otherwise be multiplied straight into the output samples.
    if (! std::isfinite (newGain))
        newGain = 0.0;

    if (newGain != gain)
        gain = newGain;
}

void HissGenerator::seed (uint32_t leftSeed, uint32_t rightSeed) noexcept
{
    noiseLeft.seed (leftSeed);
    noiseRight.seed (rightSeed);
}

void HissGenerator::process (juce::AudioBuffer<double>& buffer)
{
    const int numChannels = std::min (2, buffer.getNumChannels());
    const int numSamples = buffer.getNumSamples();

    if (numChannels <= 0 || numSamples <= 0)
        return;

    // Level 50 gives -17.5 dB, a factor of about 0.13. The level is not range-checked here; NaN
    // fails the comparison below and yields 0.
    const double levelDb = level * 65.0 / 100.0 - 50.0;
    const double levelGain = levelDb > -100.0 ? std::pow (10.0, levelDb * 0.05) : 0.0;
    const int filtersInUse = fifthFilter ? numFilters : numFilters - 1;
    const bool additive = mode == 0;

    double* channels[2] = { buffer.getWritePointer (0), numChannels > 1 ? buffer.getWritePointer (1) : nullptr };
    stk::Noise* sources[2] = { &noiseLeft, &noiseRight };

    if (numChannels == 1)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            // The lower bound of 0 turns negative draws into silence, so the filters are fed
            // one-sided noise.
            double v = std::clamp (noiseScale * noiseLeft.tick(), 0.0, noiseCeiling);

            for (int f = 0; f < filtersInUse; ++f)
            {
                const double* c = sections[f].c;
                double* z = sections[f].state[0];
                const double y = (c[0] * v) + z[0];
                // y needs the old z[0], and z[0] needs the old z[1], so these three statements
                // must keep their order.
                z[0] = (c[1] * v) - (c[3] * y) + z[1];
                z[1] = (c[2] * v) - (c[4] * y);
                v = y;
            }

            v *= gain;
            double& sample = channels[0][i];

            // Additive mode ignores the sample's value; the other mode ignores the level and
            // scales the sample by 1 to about 1.032.
            if (additive)
                sample = sample + levelGain * v;
            else
                sample = sample * std::clamp (modulationScale * v, 0.0, noiseCeiling) + sample;
        }
        return;
    }

    // Both channels side by side: each its own noise and filter state, the same arithmetic in each lane.
    const auto clamp = [] (DoublePair x, DoublePair low, DoublePair high)
    {
        // Compares in the same order as std::clamp, so both paths treat limits and NaN alike.
        return DoublePair::select (DoublePair::lessThan (x, low), low,
                                   DoublePair::select (DoublePair::lessThan (high, x), high, x));
    };

    DoublePair coefficients[numFilters][5], z0[numFilters], z1[numFilters];
    for (int f = 0; f < filtersInUse; ++f)
    {
        for (int k = 0; k < 5; ++k)
            coefficients[f][k] = DoublePair::both (sections[f].c[k]);
        // Lane one holds channel 0 and lane two channel 1; only the sections in use are loaded.
        z0[f] = DoublePair (sections[f].state[0][0], sections[f].state[1][0]);
        z1[f] = DoublePair (sections[f].state[0][1], sections[f].state[1][1]);
    }

    const DoublePair scale = DoublePair::both (noiseScale), zero = DoublePair::both (0.0);
    const DoublePair ceiling = DoublePair::both (noiseCeiling), modulation = DoublePair::both (modulationScale);
    const DoublePair gainBoth = DoublePair::both (gain), levelBoth = DoublePair::both (levelGain);

    for (int i = 0; i < numSamples; ++i)
    {
        const double left = sources[0]->tick();
        const double right = sources[1]->tick();
        DoublePair v = clamp (scale * DoublePair (left, right), zero, ceiling);

        for (int f = 0; f < filtersInUse; ++f)
        {
            const auto* c = coefficients[f];
            const DoublePair y = (c[0] * v) + z0[f];
            z0[f] = (c[1] * v) - (c[3] * y) + z1[f];
            z1[f] = (c[2] * v) - (c[4] * y);
            v = y;
        }

        v = v * gainBoth;
        const DoublePair sample (channels[0][i], channels[1][i]);
        const DoublePair out = additive ? sample + levelBoth * v : sample * clamp (modulation * v, zero, ceiling) + sample;
        channels[0][i] = out.first();
        channels[1][i] = out.second();
    }

    // The loop worked on local copies, so without this write-back the next block would resume from
    // stale filter memory.
    for (int f = 0; f < filtersInUse; ++f)
    {
        sections[f].state[0][0] = z0[f].first();
        sections[f].state[1][0] = z0[f].second();
        sections[f].state[0][1] = z1[f].first();
        sections[f].state[1][1] = z1[f].second();
    }
}
