#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

/** A block gain that ramps linearly from the last block's gain to the new target.

    setGain may be called from any thread while the audio thread runs process.
*/
class RampedGain
{
public:
    RampedGain() = default;

    /** Multiplies every channel by a ramp from the previous gain to the target (a buffer marked clear is left
        untouched); afterwards the target becomes the previous gain. */
    void process (juce::AudioBuffer<double>& buffer);

    /** The next block ramps to g. Non-finite values are ignored. */
    void setGain (float g);

    /** The next block runs flat at g, clamped to [0, 100]. NaN is ignored. */
    void setGainImmediately (float g);

    float scale = 1.0f;               // multiplier of both ends of the ramp
    std::atomic<double> target { 1.0 };
    std::atomic<double> previous { 1.0 };
};
