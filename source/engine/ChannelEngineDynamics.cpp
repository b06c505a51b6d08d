// The channel engine's dynamics: the two dual-stage limiters and the polarity switch, the detector's
// high-pass and stereo link, and the compressor with its gain-reduction saturators.

#include "engine/ChannelEngine.h"

#include "engine/CompressorStage.h"
#include "engine/DualStageLimiter.h"
#include "engine/FilterBand.h"
#include "engine/K_486.h"
#include "engine/Log10.h"

#include <algorithm>
#include <cmath>

//==============================================================================
// limiters and polarity

void ChannelEngine::runLimiter (DualStageLimiter& limiterToRun, juce::AudioBuffer<double>& buffer)
{
    limiterToRun.process (buffer); // marks the buffer not clear
}

void ChannelEngine::applyLimiter (juce::AudioBuffer<double>& buffer)
{
    runLimiter (*limiter, buffer);
}

void ChannelEngine::applyOutputLimiter (juce::AudioBuffer<double>& buffer)
{
    runLimiter (*outputLimiter, buffer);
}

// Call this before the limiter first runs and again whenever the rate or block size changes. The
// channel count comes from the engine's own spec, so spec must be filled in by then.
void ChannelEngine::prepareLimiter (DualStageLimiter& limiterToPrepare, double rate, int blockSize)
{
    limiterToPrepare.sampleRate = rate;
    // A negative block size is raised to 0 before the cast, since -1 turned into an unsigned
    // number would ask for 4294967295 samples.
    const juce::dsp::ProcessSpec limiterSpec { rate, static_cast<juce::uint32> (std::max (0, blockSize)),
                                               spec.numChannels };
    limiterToPrepare.stage1.prepare (limiterSpec);
    limiterToPrepare.stage2.prepare (limiterSpec);
    limiterToPrepare.updateParameters();
    limiterToPrepare.reset();
    limiterToPrepare.stage1.applyPendingUpdate();
    limiterToPrepare.stage2.applyPendingUpdate();
}

void ChannelEngine::resetLimiter (DualStageLimiter& limiterToReset)
{
    limiterToReset.reset();
    limiterToReset.ceilingDb = p (34);
    limiterToReset.updateParameters();
    limiterToReset.releaseTime = 10.0;
    limiterToReset.updateParameters();
}

void ChannelEngine::prepareOutputLimiter (double rate, int blockSize)
{
    prepareLimiter (*outputLimiter, rate, blockSize);
}

void ChannelEngine::resetOutputLimiter()
{
    resetLimiter (*outputLimiter);
}

// Negates every sample in place, so a second call on the same buffer restores the signal exactly.
void ChannelEngine::invertPolarity (juce::AudioBuffer<double>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        auto* x = buffer.getWritePointer (c);

        for (int i = 0; i < buffer.getNumSamples(); ++i)
            x[i] = -x[i];
    }
}

//==============================================================================
// detector

void ChannelEngine::prepareSideChainFilter()
{
    sideChainFilter.reset();
    // The filter is prepared for at least one channel, even while the engine's spec still has
    // none.
    sideChainFilter.prepare ({ static_cast<double> (sampleRateHz), spec.maximumBlockSize,
                               std::max<juce::uint32> (1, spec.numChannels) });
    sideChainFilter.reset();
    // The cutoff's upper limit follows the sample rate, so the cutoff is worked out again after
    // each prepare. At 44100 Hz the limit is 21609 Hz, at 96000 Hz it is 47040 Hz.
    updateSideChainFilter();
}

void ChannelEngine::updateSideChainFilter()
{
    // The state-variable design only works between 0 Hz and Nyquist: keep the cutoff inside that range.
    const double rate = sampleRateHz > 0 ? static_cast<double> (sampleRateHz) : 44100.0;
    // A NaN would slip through jlimit, because both of its comparisons come out false, so a value
    // that is not finite becomes 1 Hz first. That includes infinity, which ends at the lower limit
    // and not at the upper one.
    const double cutoff = juce::jlimit (1.0, rate * 0.49, std::isfinite (p (0)) ? p (0) : 1.0);
    sideChainFilter.setCutoffFrequency (cutoff);
}

void ChannelEngine::applyDetectorHighPass()
{
    // Settings below 10 leave the detector unfiltered. The test is written as a negated comparison
    // so that a NaN also returns here.
    if (! (p (0) >= 10.0))
        return;

    auto& s = detectorBuffer;

    // Index 57 chooses between two high-pass filters. applyParameter passes every change of index
    // 0 to both, so switching between them needs no new tuning.
    if (p (57) == 0.0)
    {
        sideChainHighPass->process (s);
    }
    else if (s.getNumChannels() > 0)
    {
        // The filter was prepared for this many channels and has state for no more. Further
        // channels of the detector buffer pass unfiltered.
        const int channels = std::min (s.getNumChannels(), static_cast<int> (std::max<juce::uint32> (1, spec.numChannels)));
        juce::dsp::AudioBlock<double> block (s.getArrayOfWritePointers(), (size_t) channels, (size_t) s.getNumSamples());
        sideChainFilter.process (juce::dsp::ProcessContextReplacing<double> (block));
    }
}

// Pulls both detector channels towards their mean by the percentage in index 61. Only a
// two-channel engine with index 24 switched on is linked; otherwise the detector stays as it is.
void ChannelEngine::applyStereoLink()
{
    auto& s = detectorBuffer;

    if (p (24) == 0.0 || spec.numChannels != 2 || s.getNumChannels() < 2)
        return;

    const double link = p (61) / 100.0;
    auto* l = s.getWritePointer (0);
    auto* r = s.getWritePointer (1);

    for (int i = 0; i < s.getNumSamples(); ++i)
    {
        // The mean is taken before either channel changes, so both move towards the same point and
        // their sum is kept. With left 1.0, right 0.0 and a link of 50, the mean is 0.5 and the
        // pair becomes 0.75 and 0.25; at 100 both become 0.5.
        const double m = (l[i] + r[i]) / 2.0;
        l[i] += (m - l[i]) * link;
        r[i] += (m - r[i]) * link;
    }
}

//==============================================================================
// compressor

void ChannelEngine::applyCompressor (juce::AudioBuffer<double>& detector, juce::AudioBuffer<double>& main)
{
    const bool autoAttack = p (20) != 0.0;
    const bool autoRelease = p (19) != 0.0;
    compressor->follower.autoAttack = autoAttack;
    compressor->follower.autoRelease = autoRelease;

    auto& t = compressorScratch;
    // The mono mix below overwrites channel 0 of this copy. The detector itself must stay intact,
    // since each channel's key is read from it further down.
    copyInto (t, detector);

    const int n = main.getNumSamples();

    if ((autoAttack || autoRelease) && t.getNumSamples() > 0 && t.getNumChannels() > 0)
    {
        if (t.getNumChannels() > 1)
        {
            // The mix is written over channel 0 while that channel is still being read. This works
            // because all channels of sample i are summed before sample i is overwritten.
            auto* mono = t.getWritePointer (0);
            const double scale = 1.0 / t.getNumChannels();

            for (int i = 0; i < t.getNumSamples(); ++i)
            {
                double sum = 0.0;

                for (int c = 0; c < t.getNumChannels(); ++c)
                    sum += t.getReadPointer (c)[i];

                mono[i] = sum * scale;
            }
        }

        compressor->updateAutoTimes (t.getReadPointer (0), t.getNumSamples());
    }

    const bool driveSaturators = p (14) > 0.5;
    const int detectorChannels = detector.getNumChannels();

    for (int c = 0; c < main.getNumChannels(); ++c)
    {
        auto* x = main.getWritePointer (c);
        // Main channels beyond the detector's last one share that last channel as their key. The
        // detector must have at least one channel whenever main has any.
        const auto* key = detector.getReadPointer (std::min (c, detectorChannels - 1));

        // The compressor's gain of each sample sets the two saturators' amounts for that sample. The
        // compressor never reads back what they make of its output, and each saturator keeps its own state,
        // so the compressor runs over the block first and then each saturator with its amounts.
        float* softClipAmount = softClipAmounts.data();
        float* sineShaperAmount = sineShaperAmounts.data();

        // The gains and both amount arrays are reused for each channel and indexed up to n, so
        // each must hold at least one full block.
        float* gains = compressorGains.data();
        compressor->processSamples (c, key, x, gains, n);

        for (int i = 0; i < n; ++i)
        {
            if (driveSaturators)
            {
                const double g = static_cast<double> (gains[i]);
                const double logOfGain = g == 1.0 ? 0.0 : log10Of (g); // log10 (1) is exactly 0
                // Turns the gain into decibels of reduction, at most 100: a gain of 0.5 gives
                // about 6.02. A gain of zero or less has no logarithm and counts as the full 100.
                const double gr = g <= 0.0 ? 100.0 : -std::max (20.0 * logOfGain, -100.0);
                // Both amounts reach their caps at the same 40 dB of reduction, 0.75 * 40 = 30 and
                // 1.25 * 40 = 50. At 6.02 dB they are about 4.5 and 7.5, which become 0.045 and
                // 0.075 after the division by 100.
                const double a = std::min (0.75 * gr, 30.0);
                const double b = std::min (1.25 * gr, 50.0);
                const double u = static_cast<double> (randomGenerator.next15())
                               / static_cast<double> (stk::RandomSource::maxValue + 1);
                // The random number lies in 0 to just under 1, so j lies within plus or minus
                // 0.01. It varies each amount by up to one percent of itself, and an amount of
                // zero stays zero. Both saturators share the same j for a sample.
                const double j = (2.0 * u - 1.0) * 0.01;

                softClipAmount[i] = static_cast<float> ((a + j * a) / 100.0);
                sineShaperAmount[i] = static_cast<float> ((b + j * b) / 100.0);
            }
        }

        if (driveSaturators)
        {
            // The two run in series on the same samples, so the sine shaper works on what the soft
            // clip has made of the compressor's output.
            grSoftClip->processBlockWithAmounts (x, softClipAmount, n, c);
            grSineShaper->processBlockWithAmounts (x, sineShaperAmount, n, c);
        }
    }
}
