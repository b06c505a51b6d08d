#include "engine/K_482.h"

#include "engine/DoublePair.h"
#include "engine/NonFiniteScan.h"
#include "engine/stk/DSPContext.h"

#include <algorithm>
#include <cmath>

namespace
{
using Coefficients = juce::dsp::IIR::Coefficients<double>;
using ArrayCoefficients = juce::dsp::IIR::ArrayCoefficients<double>;

double limitCutoff (double f, double sampleRate) noexcept
{
    if (! (f >= 1.0))
        return 1.0;

    return std::min (f, 0.45 * sampleRate);
}

std::array<double, 5> rawCoefficients (const Coefficients& coefficients)
{
    const double* raw = coefficients.getRawCoefficients();
    return { { raw[0], raw[1], raw[2], raw[3], raw[4] } };
}
} // namespace

K_482::K_482 (stk::DSPContext* context)
    : echoLeft (context),
      echoRight (context),
      offsetDelayLeft (context, 0.0, 4095),
      offsetDelayRight (context, 0.0, 4095),
      lowPassCoefficients (Coefficients::makeLowPass (44100.0, 20000.0, 1.0)),
      highPassCoefficients (Coefficients::makeHighPass (44100.0, 20000.0, 1.0)),
      inputGain (std::make_unique<RampedGain>()),
      outputGain (std::make_unique<RampedGain>()),
      saturator (std::make_unique<K_486> (context, K_486::Envelopes::unread)),
      mixer (std::make_unique<DryWetProcessor>()),
      clipper (std::make_unique<MClipper>())
{
    context->resetRateDivisor();
}

K_482::~K_482()
{
    // The stage starts no timer; release the owned members in reverse order of construction.
    clipper.reset();
    mixer.reset();
    saturator.reset();
    outputGain.reset();
    inputGain.reset();
}

void K_482::prepare (const juce::dsp::ProcessSpec& newSpec)
{
    spec = newSpec;
    if (! (spec.sampleRate > 0.0))
        spec.sampleRate = 44100.0;

    preparedChannels = std::max (1, static_cast<int> (spec.numChannels));
    preparedBlockSize = std::max (1, static_cast<int> (spec.maximumBlockSize));
    spec.numChannels = static_cast<juce::uint32> (preparedChannels);
    spec.maximumBlockSize = static_cast<juce::uint32> (preparedBlockSize);

    const double rate = spec.sampleRate;

    // 1. Echoes.
    echoLeft.prepare (spec);
    echoRight.prepare (spec);

    // 2. Filters, one silent state per channel.
    filterStates.assign (static_cast<size_t> (preparedChannels), std::array<double, 4> {});

    // 3. The wet buffer holds a whole prepared block, so a block never needs a new one.
    wetBuffer.setSize (preparedChannels, preparedBlockSize, false, false, true);
    wetBuffer.clear();

    // 4. Offset delays. They are never asked for more than one second, so their rings hold one second.
    const auto offsetRing = static_cast<unsigned long> (std::ceil (rate));
    for (auto* line : { &offsetDelayLeft, &offsetDelayRight })
    {
        line->prepare (spec);
        line->smoothDelay = true;
        line->setMaximumDelay (offsetRing);
    }

    // 5. The echoes deliver the processed echo only.
    echoLeft.setMix (1.0);
    echoRight.setMix (1.0);

    // 6. Blend: fully wet, ramping over 10 ms.
    blend.reset (static_cast<int> (std::floor (rate * static_cast<double> (0.01f))));
    blend.setCurrentAndTargetValue (1.0);
    blendTarget.store (1.0);

    // 7. Mixer.
    mixer->prepare (spec);

    // 8. Saturator.
    saturator->resetInputEnvelopes();
    saturator->setMode (0);

    // 9. Cut-off smoothers: 10 % of the distance per block at 44.1 kHz, starting from 100 Hz.
    for (auto* smoother : { &lowPassSmoother, &highPassSmoother })
    {
        smoother->speed = 0.1;
        smoother->prepare (spec);
        smoother->setCurrentValue (100.0);
    }

    // 10. Clipper.
    clipper->prepare (spec);
    clipper->setThreshold (-3.0);
    clipper->kneeWidth = 3.0;

    // 11. Wave shapes (built once for the process; no processing step reads them).
    waveShapes = &sharedWaveShapes();

    prepared = true;
    poisoned = false;
}

void K_482::setInputGain (float g)
{
    inputGain->setGain (g);
}

void K_482::setOutputGain (float g)
{
    outputGain->setGain (g);
}

void K_482::setDelayTimes (float secondsLeft, float secondsRight)
{
    offsetSecondsLeft.store (std::isfinite (secondsLeft) ? secondsLeft : 0.0f);
    offsetSecondsRight.store (std::isfinite (secondsRight) ? secondsRight : 0.0f);
    offsetsChanged.store (true, std::memory_order_release);
}

void K_482::setEchoTimes (float secondsLeft, float secondsRight)
{
    echoLeft.setDelayTime (static_cast<double> (secondsLeft));
    echoRight.setDelayTime (static_cast<double> (secondsRight));
}

void K_482::setFeedback (float f)
{
    feedbackSetting.store (f);
    echoLeft.setFeedback (static_cast<double> (f));
    echoRight.setFeedback (static_cast<double> (f));
}

void K_482::setLowPassCutoff (float hz)
{
    if (! std::isnan (hz))
        lowPassCutoff.store (static_cast<double> (hz));
}

void K_482::setHighPassCutoff (float hz)
{
    if (! std::isnan (hz))
        highPassCutoff.store (static_cast<double> (hz));
}

void K_482::setBlend (float b)
{
    if (! std::isnan (b))
        blendTarget.store (static_cast<double> (b));
}

void K_482::skipBlend (int numSamples)
{
    blend.setTargetValue (blendTarget.load());
    blend.skip (std::max (0, numSamples));
}

void K_482::useSin3dBBlend()
{
    mixer->setMixingRule (static_cast<int> (juce::dsp::DryWetMixingRule::sin3dB));
}

void K_482::setSaturation (float s)
{
    saturationSetting.store (s);
    echoLeft.setSaturation (s);
    echoRight.setSaturation (s);
}

void K_482::setLfoRate (float hz)
{
    echoLeft.setLfoRate (hz);
    echoRight.setLfoRate (hz);
}

void K_482::setLfoDepth (float d)
{
    echoLeft.setLfoDepth (d);
    echoRight.setLfoDepth (d);
}

void K_482::setSaturatorAmount (float a)
{
    saturator->setAmount (a);
}

void K_482::setEchoSnapScale (double scale)
{
    echoLeft.setSmootherSnapScale (scale);
    echoRight.setSmootherSnapScale (scale);
}

const WaveShapeBank& K_482::getWaveShapes() const noexcept
{
    static const WaveShapeBank none;
    return waveShapes != nullptr ? *waveShapes : none;
}

void K_482::setLongestEchoTime (float seconds)
{
    const bool limited = std::isfinite (seconds) && seconds > 0.0f;
    for (auto* echo : { &echoLeft, &echoRight })
        echo->setLongestHeardDelay (limited ? seconds : 0.0f);
}

std::array<double, 5> K_482::getLowPassCoefficients() const
{
    return rawCoefficients (*lowPassCoefficients);
}

std::array<double, 5> K_482::getHighPassCoefficients() const
{
    return rawCoefficients (*highPassCoefficients);
}

void K_482::applyPendingSettings()
{
    blend.setTargetValue (blendTarget.load());

    if (offsetsChanged.exchange (false, std::memory_order_acquire))
    {
        const double rate = spec.sampleRate;
        offsetDelayLeft.setTargetDelay (
            std::clamp (static_cast<double> (offsetSecondsLeft.load()) * rate, 1.0, rate));
        offsetDelayRight.setTargetDelay (
            std::clamp (static_cast<double> (offsetSecondsRight.load()) * rate, 1.0, rate));
    }
}

void K_482::updateCutoffs()
{
    const double rate = spec.sampleRate;

    lowPassInUse = limitCutoff (lowPassSmoother.getNextValue (lowPassCutoff.load()), rate);
    *lowPassCoefficients = ArrayCoefficients::makeLowPass (rate, lowPassInUse);

    highPassInUse = limitCutoff (highPassSmoother.getNextValue (highPassCutoff.load()), rate);
    *highPassCoefficients = ArrayCoefficients::makeHighPass (rate, highPassInUse);
}

void K_482::clearAfterNonFiniteInput()
{
    offsetDelayLeft.clear();
    offsetDelayRight.clear();
    for (auto& state : filterStates)
        state.fill (0.0);
}

void K_482::process (juce::AudioBuffer<double>& block)
{
    const int numSamples = block.getNumSamples();
    const int numChannels = std::min (block.getNumChannels(), preparedChannels);

    if (! prepared || numSamples <= 0 || numChannels <= 0)
        return;

    applyPendingSettings();

    // A mix resting fully dry gives back the block as it is.
    if (idleWhileDry && blend.getCurrentValue() == 0.0 && blend.getTargetValue() == 0.0 && mixer->restsOnDry())
        return;

    const bool inputClean = ! hasNonFinite (block, numChannels, numSamples);

    // NaN or infinity of an earlier block may still sit in the offset delays and filters; the first clean
    // block starts them from silence.
    if (poisoned && inputClean)
    {
        clearAfterNonFiniteInput();
        poisoned = false;
    }

    if (! inputClean)
        poisoned = true;

    if (numSamples <= preparedBlockSize)
    {
        processPiece (block, numChannels);
        return;
    }

    // A block longer than prepared is processed in prepared-size pieces that refer to its samples.
    auto* const* channels = block.getArrayOfWritePointers();
    for (int start = 0; start < numSamples; start += preparedBlockSize)
    {
        juce::AudioBuffer<double> piece (channels, numChannels, start, std::min (preparedBlockSize, numSamples - start));
        processPiece (piece, numChannels);
    }
}

void K_482::filterWet (int numChannels, int numSamples) noexcept
{
    const double* lp = lowPassCoefficients->getRawCoefficients();
    const double* hp = highPassCoefficients->getRawCoefficients();
    const int channels = std::min (numChannels, static_cast<int> (filterStates.size()));

    // One section of a transposed direct form II as the library filter computes it, in one lane or two.
    const auto section = [] (auto input, auto b0, auto b1, auto b2, auto a1, auto a2, auto& lv1, auto& lv2)
    {
        const auto output = (input * b0) + lv1;
        lv1 = (input * b1) - (output * a1) + lv2;
        lv2 = (input * b2) - (output * a2);
        return output;
    };

    int ch = 0;
    if (channels > 1)
    {
        double* left = wetBuffer.getWritePointer (0);
        double* right = wetBuffer.getWritePointer (1);
        auto& l = filterStates[0];
        auto& r = filterStates[1];
        const auto both = [] (double v) { return DoublePair::both (v); };
        const DoublePair lb0 = both (lp[0]), lb1 = both (lp[1]), lb2 = both (lp[2]), la1 = both (lp[3]), la2 = both (lp[4]);
        const DoublePair hb0 = both (hp[0]), hb1 = both (hp[1]), hb2 = both (hp[2]), ha1 = both (hp[3]), ha2 = both (hp[4]);
        DoublePair low1 (l[0], r[0]), low2 (l[1], r[1]), high1 (l[2], r[2]), high2 (l[3], r[3]);
        for (int i = 0; i < numSamples; ++i)
        {
            const DoublePair low = section (DoublePair (left[i], right[i]), lb0, lb1, lb2, la1, la2, low1, low2);
            const DoublePair out = section (low, hb0, hb1, hb2, ha1, ha2, high1, high2);
            left[i] = out.first();
            right[i] = out.second();
        }
        l = { low1.first(), low2.first(), high1.first(), high2.first() };
        r = { low1.second(), low2.second(), high1.second(), high2.second() };
        ch = 2;
    }

    for (; ch < channels; ++ch)
    {
        double* data = wetBuffer.getWritePointer (ch);
        auto& z = filterStates[(size_t) ch];
        for (int i = 0; i < numSamples; ++i)
            data[i] = section (section (data[i], lp[0], lp[1], lp[2], lp[3], lp[4], z[0], z[1]), hp[0], hp[1], hp[2],
                               hp[3], hp[4], z[2], z[3]);
    }

    for (int c = 0; c < channels; ++c)
        for (auto& v : filterStates[(size_t) c])
        {
            JUCE_SNAP_TO_ZERO (v);
        }
}

void K_482::processPiece (juce::AudioBuffer<double>& block, int numChannels)
{
    const int numSamples = block.getNumSamples();

    // 1. Cut-offs, once per block.
    updateCutoffs();

    // 2. The wet copy (the storage is the prepared one; a smaller block only uses part of it).
    wetBuffer.setSize (numChannels, numSamples, false, false, true);
    if (block.hasBeenCleared())
        wetBuffer.clear();
    else
        for (int ch = 0; ch < numChannels; ++ch)
            wetBuffer.copyFrom (ch, 0, block, ch, 0, numSamples);

    // 3. Input gain.
    inputGain->process (wetBuffer);

    // 4. Offset delays.
    offsetDelayLeft.process (wetBuffer.getWritePointer (0), numSamples);
    if (numChannels > 1)
        offsetDelayRight.process (wetBuffer.getWritePointer (1), numSamples);

    // 5. Echoes of channels 0 and 1 (side by side: they share nothing).
    if (numChannels > 1)
        stk::BBDelay::processPair (echoLeft, wetBuffer.getWritePointer (0), echoRight, wetBuffer.getWritePointer (1),
                                   numSamples);
    else
        echoLeft.process (wetBuffer.getWritePointer (0), numSamples);

    // 6. Low-pass, then high-pass.
    filterWet (numChannels, numSamples);

    // 7. Saturator (its state is per channel, so channel by channel gives the sample-by-sample result).
    for (int ch = 0; ch < numChannels; ++ch)
        saturator->processBlock (wetBuffer.getWritePointer (ch), numSamples, ch);

    // 8. Output gain.
    outputGain->process (wetBuffer);

    // The clipper below would turn a runaway filter state into a steady level; catch it here instead.
    if (hasNonFinite (wetBuffer, numChannels, numSamples))
        poisoned = true;

    // 9. Clipper.
    clipper->process (wetBuffer);

    // 10. Wet proportion from the blend (advanced by skipBlend, not here).
    mixer->setDryAmount (static_cast<float> (1.0 - blend.getCurrentValue()));

    // 11. Mix.
    mixer->setWetSignal (wetBuffer);
    mixer->process (block);
}
