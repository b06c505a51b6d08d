#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

/** A fixed whole-sample delay of a multichannel block, used to line a dry path up with a processed one.

    There is no constructor of its own: the default field values are the owners' starting state (no rate
    yet, no delay, bypassed). Call a prepare form before the first block. Blocks longer than the prepared
    maximum block size are processed in pieces, so the output is the same as for smaller blocks.
*/
class LatencyDelay
{
public:
    /** Stores the ProcessSpec; the delay becomes delaySeconds * sample rate (truncated); the ring is resized for the
        delay plus one maximum block and silenced; the bypass flag is left as it is. */
    void prepare (const juce::dsp::ProcessSpec& newSpec);

    /** The same with the delay given in samples. */
    void prepare (const juce::dsp::ProcessSpec& newSpec, int delaySamples);

    /** Sets the delay in samples (0 or less bypasses) and silences the ring for the stored process spec. */
    void setDelay (int samples);

    /** Sets the delay in seconds (0 or less bypasses) and prepares again with the stored process spec. */
    void setDelaySeconds (float seconds);

    float getDelaySamples() const noexcept { return static_cast<float> (delay); }

    /** Delays the block in place (nothing happens when bypassed). */
    void process (juce::AudioBuffer<double>& buffer);

    /** The two halves of process, usable alone; neither moves the write index. */
    void write (const juce::AudioBuffer<double>& buffer, int numSamples, int numChannels);
    void read (juce::AudioBuffer<double>& buffer, int numSamples, int numChannels);

    juce::dsp::ProcessSpec spec { -1.0, 0, 0 };
    juce::AudioBuffer<double> ring;
    int ringLength = 0;
    int delay = 0;
    float delaySeconds = 0.0f;
    int writeIndex = 0;
    bool bypassed = true;

private:
    void resizeRing();
    int usableChannels (const juce::AudioBuffer<double>& buffer, int numChannels) const noexcept;
    void writeAt (const juce::AudioBuffer<double>& buffer, int offset, int numSamples, int numChannels);
    void readAt (juce::AudioBuffer<double>& buffer, int offset, int numSamples, int numChannels);
};
