#pragma once

#include "engine/CompressorStage.h"

#include <atomic>

/** A gentle compressor (stage1) followed by a near-brickwall limiter at the ceiling (stage2).

    The owner prepares both stages with its process spec, then calls updateParameters() and reset(), and runs stage1
    and then stage2 over the same block. ceilingDb and releaseTime may be written from any thread, followed by
    updateParameters().
*/
class DualStageLimiter
{
public:
    DualStageLimiter() = default;

    /** Clears both stages' per-channel envelopes (before their next processed sample). */
    void reset();

    /** Configures both stages from ceilingDb and releaseTime. */
    void updateParameters();

    /** stage1 and then stage2 over the buffer in place (CompressorStage::process of each on every channel). */
    void process (juce::AudioBuffer<double>& buffer);

    CompressorStage stage1;
    CompressorStage stage2;
    std::atomic<double> ceilingDb { 0.0 };
    std::atomic<double> releaseTime { 100.0 };
    double sampleRate = 44100.0; // stored by the owners, for reference
};
