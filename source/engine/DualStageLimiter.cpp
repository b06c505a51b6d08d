/*
 * Runs two compressor stages back to back over one block: the first at a fixed -1 dB and ratio 4,
 * the second at ratio 1000 with its threshold and release time read from atomics. A change to
 * those atomics reaches the second stage only through updateParameters().
 */
#include "engine/DualStageLimiter.h"

void DualStageLimiter::reset()
{
    stage1.resetEnvelopes();
    stage2.resetEnvelopes();
}

void DualStageLimiter::updateParameters()
{
    stage1.thresholdDb = -1.0;
    stage1.ratio = 4.0;
    stage1.attackTime = 2.0;
    stage1.releaseTime = 200.0;
    stage1.updateCoefficients();

    stage2.thresholdDb = ceilingDb.load();
    stage2.ratio = 1000.0;
    stage2.attackTime = 0.001;
    stage2.releaseTime = releaseTime.load();
    stage2.updateCoefficients();
}

void DualStageLimiter::process (juce::AudioBuffer<double>& buffer)
{
    const int numChannels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();
    double* const* channels = buffer.getArrayOfWritePointers(); // the block is marked not clear, as the stages' own pass marks it

    if (numChannels == 2)
    {
        CompressorStage::processStereoInSeries (stage1, stage2, channels[0], channels[1], numSamples);
        return;
    }

    // The stage loop is the outer one: stage2 takes as its input what stage1 has already written
    // to the channel.
    for (auto* stage : { &stage1, &stage2 })
        for (int c = 0; c < numChannels; ++c)
            stage->processChannel (c, channels[c], channels[c], numSamples);
}
