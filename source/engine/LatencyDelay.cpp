/*
 * Delays audio through a ring that holds the delay plus one maximum block. Each piece of a block
 * is written at writeIndex and read back from delay samples earlier, and then the index moves on.
 * Both prepare forms and both setters end in resizeRing, which silences the ring and rewinds the
 * index, so changing the delay drops the audio still inside it.
 */
#include "engine/LatencyDelay.h"

#include <algorithm>

void LatencyDelay::prepare (const juce::dsp::ProcessSpec& newSpec)
{
    // The cast drops the fraction: 0.0015 s at 44100 Hz is 66.15, so 66 samples. Before a real
    // spec arrives the rate is -1, which makes the product zero or negative and the delay 0.
    const double samples = static_cast<double> (delaySeconds) * newSpec.sampleRate;
    prepare (newSpec, samples > 0.0 ? static_cast<int> (samples) : 0);
}

void LatencyDelay::prepare (const juce::dsp::ProcessSpec& newSpec, int delaySamples)
{
    spec = newSpec;
    delay = std::max (0, delaySamples);
    resizeRing();
}

void LatencyDelay::setDelay (int samples)
{
    bypassed = ! (samples > 0);
    delay = std::max (0, samples);
    resizeRing();
}

void LatencyDelay::setDelaySeconds (float seconds)
{
    delaySeconds = seconds > 0.0f ? seconds : 0.0f;
    // Written as a negated comparison so that NaN also bypasses. The stored seconds outlive this
    // call, so a later prepare with another sample rate recomputes the sample count from them.
    bypassed = ! (seconds > 0.0f);
    prepare (spec);
}

void LatencyDelay::resizeRing()
{
    // One maximum block of room beyond the delay (at least one sample, so that the ring always works).
    const int blockRoom = std::max (1, static_cast<int> (spec.maximumBlockSize));
    ringLength = delay + blockRoom;
    ring.setSize (static_cast<int> (spec.numChannels), ringLength, false, false, true);
    // The setSize flags ask neither to keep old content nor to zero new space, so this clear is
    // what makes the first delay samples come out silent.
    ring.clear();
    writeIndex = 0;
}

int LatencyDelay::usableChannels (const juce::AudioBuffer<double>& buffer, int numChannels) const noexcept
{
    return std::max (0, std::min ({ numChannels, buffer.getNumChannels(), ring.getNumChannels() }));
}

void LatencyDelay::process (juce::AudioBuffer<double>& buffer)
{
    if (bypassed || ringLength <= 0)
        return;

    const int numSamples = buffer.getNumSamples();
    const int numChannels = usableChannels (buffer, buffer.getNumChannels());
    const int piece = ringLength - delay; // the prepared maximum block size

    if (numSamples <= 0 || numChannels <= 0 || piece <= 0)
        return;

    // A piece longer than ringLength - delay would overwrite history before readAt fetched it.
    // With a delay of 100 and a maximum block of 64 the ring is 164 long, and a 150-sample block
    // runs as 64, 64 and 22. Writing first lets a delay of 0 return the input itself.
    for (int offset = 0; offset < numSamples; offset += piece)
    {
        const int n = std::min (piece, numSamples - offset);
        writeAt (buffer, offset, n, numChannels);
        readAt (buffer, offset, n, numChannels);
        writeIndex = (writeIndex + n) % ringLength;
    }
}

void LatencyDelay::write (const juce::AudioBuffer<double>& buffer, int numSamples, int numChannels)
{
    // An empty ring would make the modulo in writeAt divide by zero; capping the count at
    // ringLength means the copy wraps at most once.
    if (ringLength > 0)
        writeAt (buffer, 0, std::min ({ numSamples, buffer.getNumSamples(), ringLength }),
                 usableChannels (buffer, numChannels));
}

void LatencyDelay::read (juce::AudioBuffer<double>& buffer, int numSamples, int numChannels)
{
    if (ringLength > 0)
        readAt (buffer, 0, std::min ({ numSamples, buffer.getNumSamples(), ringLength }),
                usableChannels (buffer, numChannels));
}

void LatencyDelay::writeAt (const juce::AudioBuffer<double>& buffer, int offset, int numSamples, int numChannels)
{
    if (numSamples <= 0 || numChannels <= 0)
        return;

    const int p = ((writeIndex % ringLength) + ringLength) % ringLength;
    const int first = std::min (numSamples, ringLength - p);

    for (int ch = 0; ch < numChannels; ++ch)
    {
        const double* in = buffer.getReadPointer (ch, offset);
        ring.copyFrom (ch, p, in, first);

        if (numSamples - first > 0)
            ring.copyFrom (ch, 0, in + first, numSamples - first);
    }
}

void LatencyDelay::readAt (juce::AudioBuffer<double>& buffer, int offset, int numSamples, int numChannels)
{
    if (numSamples <= 0 || numChannels <= 0)
        return;

    // In C++ the remainder of a negative number is negative, hence the added ringLength: index 10
    // with delay 100 in a ring of 164 gives -90, then 74.
    const int r = (((writeIndex - delay) % ringLength) + ringLength) % ringLength;
    const int first = std::min (numSamples, ringLength - r);

    for (int ch = 0; ch < numChannels; ++ch)
    {
        double* out = buffer.getWritePointer (ch, offset);
        std::copy_n (ring.getReadPointer (ch, r), first, out);

        if (numSamples - first > 0)
            std::copy_n (ring.getReadPointer (ch, 0), numSamples - first, out + first);
    }
}
