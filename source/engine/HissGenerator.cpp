#include "engine/HissGenerator.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
using Designer = juce::dsp::IIR::ArrayCoefficients<double>;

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

HissGenerator::HissGenerator (stk::DSPContext* context) : noiseLeft (context), noiseRight (context)
{
    // Second-order identity sets, so that the filters' state is sized here and prepare never allocates.
    for (auto& channelFilters : filters)
    {
        for (auto& filter : channelFilters)
        {
            *filter.coefficients = std::array<double, 6> { 1.0, 0.0, 0.0, 1.0, 0.0, 0.0 };
            filter.reset();
        }
    }
}

HissGenerator::~HissGenerator() = default;

double HissGenerator::highShelfFrequencyFor (double sampleRate) noexcept
{
    constexpr double nominal = 22000.0;
    return nominal >= 0.5 * sampleRate ? 0.45 * sampleRate : nominal;
}

void HissGenerator::prepare (const juce::dsp::ProcessSpec& newSpec)
{
    spec = newSpec;

    // Without a usable rate the filters keep their previous design.
    const bool usableRate = spec.sampleRate > 0.0 && std::isfinite (spec.sampleRate);

    for (auto& channelFilters : filters)
    {
        for (int i = 0; i < numFilters; ++i)
        {
            if (usableRate)
                *channelFilters[i].coefficients = designFilter (i, spec.sampleRate);

            channelFilters[i].reset();
        }
    }
}

void HissGenerator::setGain (double newGain) noexcept
{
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

    const double levelDb = level * 65.0 / 100.0 - 50.0;
    const double levelGain = levelDb > -100.0 ? std::pow (10.0, levelDb * 0.05) : 0.0;
    const int filtersInUse = fifthFilter ? numFilters : numFilters - 1;
    const bool additive = mode == 0;

    double* channels[2] = { buffer.getWritePointer (0), numChannels > 1 ? buffer.getWritePointer (1) : nullptr };
    stk::Noise* sources[2] = { &noiseLeft, &noiseRight };

    for (int i = 0; i < numSamples; ++i)
    {
        for (int ch = 0; ch < numChannels; ++ch)
        {
            double v = std::clamp (noiseScale * sources[ch]->tick(), 0.0, noiseCeiling);

            for (int f = 0; f < filtersInUse; ++f)
                v = filters[ch][f].processSample (v);

            v *= gain;

            double& sample = channels[ch][i];

            if (additive)
            {
                sample = sample + levelGain * v;
            }
            else
            {
                const double m = std::clamp (modulationScale * v, 0.0, noiseCeiling);
                sample = sample * m + sample;
            }
        }
    }
}
