/*
 * Runs audio through a modulated delay, a gain stage and a feedback comb, then blends the result
 * with an untouched copy of the input. Settings take two hops: updateParameters turns the public
 * fields into finite pending targets and raises a flag, and applyPendingSettings lowers the flag
 * and hands the targets to the smoothers, LFO and mixer. process cuts a block into pieces no
 * longer than the prepared size, and processPiece does the audio work on each in place. prepare
 * has to run first, since it sizes every buffer the pieces use; until then process returns with
 * the audio unchanged.
 */
#include "engine/TapeFxProcessor.h"

#include "engine/NonFiniteScan.h"

#include <algorithm>
#include <cmath>

namespace
{
// Ring length in seconds given to both delay lines. At the default centre of 7 ms, a depth of 1
// with an LFO peak of 1 asks for 14 ms, well inside these 200 ms.
constexpr double delayRingSeconds = 0.2;

// Swaps NaN and infinities for the fallback. It is applied before std::clamp because a NaN
// compares false with both bounds and would pass through the clamp.
double finiteOr (double value, double fallback) noexcept
{
    return std::isfinite (value) ? value : fallback;
}
} // namespace

TapeFxProcessor::TapeFxProcessor()
{
    initialiseLfo();
    mixer.setMixingRule (juce::dsp::DryWetMixingRule::linear);
}

void TapeFxProcessor::initialiseLfo()
{
    // The LFO is always a sine (SineLfo): nothing to choose.
}

void TapeFxProcessor::setDelaySmoothing (float factor) noexcept
{
    delayLeft.setSmoothingFactor (factor);
    delayRight.setSmoothingFactor (factor);
}

// Sizes everything for the given rate, channel count and block size, then brings the smoothers to
// the current settings. A zero rate becomes 44100, and zero channels or samples become 1, so no
// buffer is empty.
void TapeFxProcessor::prepare (const juce::dsp::ProcessSpec& newSpec)
{
    spec = newSpec;

    const double rate = newSpec.sampleRate > 0.0 ? newSpec.sampleRate : 44100.0;
    preparedChannels = std::max (1, static_cast<int> (newSpec.numChannels));
    preparedBlockSize = std::max (1, static_cast<int> (newSpec.maximumBlockSize));
    spec.sampleRate = rate;

    const auto blockSize = static_cast<juce::uint32> (preparedBlockSize);
    const auto channels = static_cast<juce::uint32> (preparedChannels);

    const juce::dsp::ProcessSpec monoSpec { rate, blockSize, 1 };
    delayLeft.prepare (monoSpec, delayRingSeconds);
    delayRight.prepare (monoSpec, delayRingSeconds);

    mixer.prepare ({ rate, blockSize, channels });

    // Has to come before the updateParameters and reset calls below, which set and snap the
    // feedback target of each smoother in this vector.
    regenSmoothers.resize (static_cast<size_t> (preparedChannels));

    lfo.prepare (rate, preparedBlockSize);
    lfoBuffer.setSize (1, preparedBlockSize);
    lfoBuffer.clear();

    const int oneSecond = std::max (1, static_cast<int> (rate));
    regenBuffer.setSize (preparedChannels, oneSecond);
    regenBuffer.clear();
    regenLength = oneSecond;
    // Every prepare puts the comb target back to one second, so an owner that wants another length
    // sets it after this call.
    regenTargetLength = oneSecond;
    regenWriteIndex = { { 0, 0 } };

    dryBuffer.setSize (preparedChannels, preparedBlockSize);
    dryBuffer.clear();
    delayTimes.assign (static_cast<size_t> (preparedBlockSize), 0.0f);

    prepared = true;
    poisoned = false;

    // The order matters: this publishes the targets, and reset then takes them over and jumps to
    // them, so the first block starts without a ramp.
    updateParameters();
    reset();
}

void TapeFxProcessor::reset()
{
    applyPendingSettings();

    const double rate = spec.sampleRate;

    delayLeft.reset();
    delayRight.reset();
    lfo.reset();
    mixer.reset();

    depth.reset (static_cast<int> (std::floor (rate * 0.05)));
    depth.setCurrentAndTargetValue (finiteOr (lfoDepth.load(), 0.0));

    gain.reset (static_cast<int> (std::floor (rate * 0.1)));
    gain.setCurrentAndTargetValue (finiteOr (gainSetting.load(), 1.0));

    // Resetting a JUCE smoother to a step count also jumps it to its target, here the feedback
    // just taken over by applyPendingSettings. At 48000 Hz later changes ramp over 2400 samples.
    for (auto& smoother : regenSmoothers)
        smoother.reset (static_cast<int> (std::floor (rate * 0.05)));
}

void TapeFxProcessor::updateParameters()
{
    double frequency = 0.0, depthTarget = 0.0, wet = 0.0, gainTarget = 1.0;

    // When off, the defaults above stand: depth 0, wet 0 and gain 1, so the mixer moves to the dry
    // signal alone. The feedback target is published either way.
    if (! off.load())
    {
        frequency = finiteOr (lfoFrequency.load(), 0.0);
        depthTarget = finiteOr (lfoDepth.load(), 0.0);
        wet = std::clamp (finiteOr (mix.load(), 1.0), 0.0, 1.0);
        gainTarget = finiteOr (gainSetting.load(), 1.0);
    }

    // The LFO's phase only runs forwards, and an increment of many turns per sample would never settle.
    frequency = std::clamp (frequency, 0.0, 0.5 * spec.sampleRate);

    pendingFrequency.store (frequency, std::memory_order_relaxed);
    pendingDepth.store (depthTarget, std::memory_order_relaxed);
    pendingWet.store (wet, std::memory_order_relaxed);
    pendingGain.store (gainTarget, std::memory_order_relaxed);
    pendingRegen.store (finiteOr (static_cast<double> (regen.load()), 0.0), std::memory_order_relaxed);
    // Stored last with release order, which pairs with the acquire exchange in
    // applyPendingSettings: a thread that sees the flag also sees the relaxed stores above it.
    settingsChanged.store (true, std::memory_order_release);
}

void TapeFxProcessor::applyPendingSettings()
{
    // The flag is lowered before the targets are read, so an update that lands during the reads
    // raises it again and is picked up at the next call.
    if (! settingsChanged.exchange (false, std::memory_order_acquire))
        return;

    lfo.setFrequency (pendingFrequency.load (std::memory_order_relaxed));
    depth.setTargetValue (pendingDepth.load (std::memory_order_relaxed));
    mixer.setWetMixProportion (pendingWet.load (std::memory_order_relaxed));
    gain.setTargetValue (pendingGain.load (std::memory_order_relaxed));

    const double regenTarget = pendingRegen.load (std::memory_order_relaxed);
    for (auto& smoother : regenSmoothers)
        smoother.setTargetValue (regenTarget);
}

// Empties the memories that feed old samples back into the output. The comb's length and write
// positions, the smoothers and the LFO phase carry on as they were.
void TapeFxProcessor::clearAfterNonFiniteInput()
{
    delayLeft.reset();
    delayRight.reset();
    regenBuffer.clear();
}

void TapeFxProcessor::process (juce::AudioBuffer<double>& buffer)
{
    const int numSamples = buffer.getNumSamples();
    const int numChannels = std::min (buffer.getNumChannels(), preparedChannels);

    if (! prepared || numSamples <= 0 || numChannels <= 0)
        return;

    applyPendingSettings();

    // A NaN or infinity of an earlier block may sit in the delay rings and the comb (the comb would keep it
    // for ever, since 0 x NaN is NaN); the first clean block starts from silence instead.
    if (poisoned && ! hasNonFinite (buffer, numChannels, numSamples))
    {
        clearAfterNonFiniteInput();
        poisoned = false;
    }

    // With a prepared size of 512, a block of 1000 samples runs as pieces of 512 and 488. Depth,
    // gain and feedback are therefore updated once per piece, not once per block.
    for (int start = 0; start < numSamples; start += preparedBlockSize)
        processPiece (buffer, start, std::min (preparedBlockSize, numSamples - start), numChannels);

    // Scans the output rather than the input, so a value that became non-finite inside the path is
    // caught as well.
    if (hasNonFinite (buffer, numChannels, numSamples))
        poisoned = true;
}

// Processes one piece in place. numSamples must not exceed the prepared block size, because the
// LFO, delay-time and dry buffers hold no more. Channels past the first two get only the gain and
// the mix.
void TapeFxProcessor::processPiece (juce::AudioBuffer<double>& buffer, int startSample, int numSamples,
                                    int numChannels)
{
    // 1. Depth for this piece.
    depth.skip (numSamples);
    const auto depthNow = static_cast<float> (depth.getCurrentValue());

    // 2. Dry copy into the prepared buffer.
    const bool inputClear = buffer.hasBeenCleared();
    // The last argument keeps the memory already allocated when the piece is smaller. The copy has
    // to be taken here, before the delays overwrite the buffer.
    dryBuffer.setSize (numChannels, numSamples, false, false, true);
    if (inputClear)
        dryBuffer.clear();
    else
        for (int ch = 0; ch < numChannels; ++ch)
            dryBuffer.copyFrom (ch, 0, buffer, ch, startSample, numSamples);

    // 3. LFO samples scaled by the depth.
    double* lfoSamples = lfoBuffer.getWritePointer (0);
    lfo.generate (lfoSamples, numSamples);
    for (int i = 0; i < numSamples; ++i)
        lfoSamples[i] *= static_cast<double> (depthNow);

    // 4, 5. Modulated delays of channels 0 and 1 (one delay time per sample for both).
    const double centre = centreDelayMs.load (std::memory_order_relaxed);
    float* delaysMs = delayTimes.data();
    for (int i = 0; i < numSamples; ++i)
    {
        // The swing is relative to the centre: with 7 ms and a scaled LFO sample of 0.5 the delay
        // is 7 + 3.5 = 10.5 ms, and with -0.5 it is 3.5 ms.
        const auto swing = static_cast<float> (centre * lfoSamples[i]);
        delaysMs[i] = static_cast<float> (centre + static_cast<double> (swing));
    }

    if (numChannels > 1)
        SmoothedDelayLine::processModulatedPair (delayLeft, buffer.getWritePointer (0, startSample), delayRight,
                                                 buffer.getWritePointer (1, startSample), delaysMs, numSamples);
    else
        delayLeft.processModulated (buffer.getWritePointer (0, startSample), delaysMs, numSamples);

    // 6. Block gain.
    gain.skip (numSamples);
    const double gainNow = gain.getCurrentValue();
    for (int ch = 0; ch < numChannels; ++ch)
        juce::FloatVectorOperations::multiply (buffer.getWritePointer (ch, startSample), gainNow, numSamples);

    // 7. Comb feedback smoothers.
    for (auto& smoother : regenSmoothers)
        smoother.skip (numSamples);

    // 8. Comb. Its length is kept within the comb memory, whatever target an owner sets.
    const int memoryLength = regenBuffer.getNumSamples();
    const int target = std::clamp (regenTargetLength, 1, std::max (1, memoryLength));
    // The write positions are a fixed array of two, so the comb covers two channels at most,
    // however many were prepared.
    const int combChannels = std::min ({ numChannels, 2, regenBuffer.getNumChannels(),
                                         static_cast<int> (regenSmoothers.size()) });

    for (int ch = 0; ch < combChannels; ++ch)
    {
        double* samples = buffer.getWritePointer (ch, startSample);
        double* memory = regenBuffer.getWritePointer (ch);
        const auto feedback = static_cast<double> (static_cast<float> (regenSmoothers[(size_t) ch].getCurrentValue()));
        int w = regenWriteIndex[(size_t) ch];
        int length = regenLength;

        // The length walks toward the target in steps of 10 while the two differ in their tens.
        const auto tensOf = [] (int n) { return static_cast<int> (static_cast<float> (n) / 10.0f); };
        const int targetTens = tensOf (target);
        int lengthTens = tensOf (length);

        for (int i = 0; i < numSamples; ++i)
        {
            // Feedback is applied on the way into the memory, so a sample returns one comb length
            // later already scaled. With 0.8 an impulse of 1 comes out as 1, 0.8, 0.64 and so on.
            const double y = memory[w] + samples[i];
            samples[i] = y;
            memory[w] = y * feedback;

            // The length may have shrunk below the write position since the last sample, so the
            // remainder is taken instead of going to 0: position 105 with length 100 continues at
            // 5.
            if (++w >= length)
                w %= length;

            if (targetTens != lengthTens)
            {
                length += length > target ? -10 : 10;
                // Keeps the length at 1 or more, so the remainder above never divides by zero, and
                // within the memory, so the write position stays inside it.
                length = std::clamp (length, 1, memoryLength);
                lengthTens = tensOf (length);
            }
        }

        regenWriteIndex[(size_t) ch] = w;
        regenLength = length;
    }

    // 9. Mix the dry copy with the processed piece.
    juce::dsp::AudioBlock<double> dryBlock (dryBuffer.getArrayOfWritePointers(), static_cast<size_t> (numChannels),
                                            static_cast<size_t> (numSamples));
    juce::dsp::AudioBlock<double> wetBlock (buffer.getArrayOfWritePointers(), static_cast<size_t> (numChannels),
                                            static_cast<size_t> (startSample), static_cast<size_t> (numSamples));
    // The mixer needs the dry samples pushed before the wet ones are mixed. The dry block starts
    // at 0 in its own buffer, while the wet block starts at startSample and receives the result.
    mixer.pushDrySamples (dryBlock);
    mixer.mixWetSamples (wetBlock);
}
