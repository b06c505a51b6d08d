#include "engine/SmoothedDelayLine.h"

#include <algorithm>
#include <cmath>
#include <cstring>

void SmoothedDelayLine::prepare (const juce::dsp::ProcessSpec& newSpec, double maximumSeconds)
{
    sampleRate = newSpec.sampleRate > 0.0 ? newSpec.sampleRate : 44100.0;
    spec = newSpec;

    const double seconds = std::isfinite (maximumSeconds) ? std::max (0.0, maximumSeconds) : 0.0;
    // The extra sample makes the longest delay reachable: 0.2 s at 44100 Hz gives 8820 + 1
    // samples, so a read can go 8820 back. It also keeps the ring from being empty when the time
    // is 0.
    ring.assign (static_cast<size_t> (static_cast<int> (sampleRate * seconds)) + 1, 0.0f);
    writeIndex = 0;
    readIndex = 0;
    reset();
}

void SmoothedDelayLine::reset()
{
    std::fill (ring.begin(), ring.end(), 0.0f);
    writeIndex = 0;
    readIndex = 0;
}

void SmoothedDelayLine::setDelayMs (float ms)
{
    if (std::isnan (ms))
        return;

    // Before prepare the longest delay is 0 ms, so a request made then is stored as 0.
    delayMs = std::max (0.0f, std::min (ms, longestDelayMs()));
    delaySamples = delayMs * static_cast<float> (sampleRate) / 1000.0f;
}

float SmoothedDelayLine::longestDelayMs() const noexcept
{
    return ring.empty() ? 0.0f : static_cast<float> (ring.size() - 1) * 1000.0f / static_cast<float> (sampleRate);
}

void SmoothedDelayLine::processModulated (double* samples, const float* delaysMs, int numSamples)
{
    const float maximumMs = longestDelayMs();
    const auto rate = static_cast<float> (sampleRate);

    for (int i = 0; i < numSamples; ++i)
    {
        const float ms = delaysMs[i];
        if (! std::isnan (ms))
        {
            delayMs = std::max (0.0f, std::min (ms, maximumMs));
            delaySamples = delayMs * rate / 1000.0f;
        }

        process (samples + i);
    }
}

void SmoothedDelayLine::processModulatedPair (SmoothedDelayLine& first, double* firstSamples, SmoothedDelayLine& second,
                                              double* secondSamples, const float* delaysMs, int numSamples)
{
    if (&first == &second || firstSamples == secondSamples)
    {
        first.processModulated (firstSamples, delaysMs, numSamples);
        second.processModulated (secondSamples, delaysMs, numSamples);
        return;
    }

    const float firstMaximumMs = first.longestDelayMs(), secondMaximumMs = second.longestDelayMs();
    const auto firstRate = static_cast<float> (first.sampleRate), secondRate = static_cast<float> (second.sampleRate);

    // Lines in step (the same ring size, indices, rate, smoothing and delays, as the two channels of a unit
    // always are) take the same read positions sample after sample: those are worked out once for both.
    const auto sameBits = [] (float a, float b) { return std::memcmp (&a, &b, sizeof (float)) == 0; };
    if (! first.ring.empty() && first.ring.size() == second.ring.size() && first.writeIndex == second.writeIndex
        && first.readIndex == second.readIndex && first.sampleRate == second.sampleRate
        && sameBits (first.smoothing, second.smoothing) && sameBits (first.currentDelay, second.currentDelay)
        && sameBits (first.delaySamples, second.delaySamples) && sameBits (first.delayMs, second.delayMs))
    {
        first.processInStep (second, firstSamples, secondSamples, delaysMs, numSamples);
        return;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        const float ms = delaysMs[i];
        if (! std::isnan (ms))
        {
            first.delayMs = std::max (0.0f, std::min (ms, firstMaximumMs));
            first.delaySamples = first.delayMs * firstRate / 1000.0f;
            second.delayMs = std::max (0.0f, std::min (ms, secondMaximumMs));
            second.delaySamples = second.delayMs * secondRate / 1000.0f;
        }

        first.process (firstSamples + i);
        second.process (secondSamples + i);
    }
}

void SmoothedDelayLine::processInStep (SmoothedDelayLine& second, double* firstSamples, double* secondSamples,
                                       const float* delaysMs, int numSamples) noexcept
{
    // The arithmetic of processModulated() and process(), with the read position shared by both rings. The
    // line's state is held in locals over the block: the rings' stores could otherwise be the state, and the
    // glide would wait for it to be stored and read back after every sample.
    const float maximumMs = longestDelayMs();
    const auto rate = static_cast<float> (sampleRate);
    const auto size = static_cast<uint32_t> (ring.size());
    float* firstRing = ring.data();
    float* secondRing = second.ring.data();
    const float smoothingFactor = smoothing;
    float requestMs = delayMs, request = delaySamples, current = currentDelay;
    uint32_t write = writeIndex, read = readIndex;

    for (int i = 0; i < numSamples; ++i)
    {
        const float ms = delaysMs[i];
        if (! std::isnan (ms))
        {
            requestMs = std::max (0.0f, std::min (ms, maximumMs));
            request = requestMs * rate / 1000.0f;
        }

        firstRing[write] = static_cast<float> (firstSamples[i]);
        secondRing[write] = static_cast<float> (secondSamples[i]);
        if (++write >= size)
            write = 0;

        current = glide (current, request, smoothingFactor);
        const auto position = readPositionFor (current, size, read);
        const auto p = position.newer, q = position.older;
        const float fraction = position.fraction;

        const float firstNewer = firstRing[p], firstOlder = firstRing[q];
        const float secondNewer = secondRing[p], secondOlder = secondRing[q];
        firstSamples[i] = static_cast<double> (firstNewer + (firstOlder - firstNewer) * fraction);
        secondSamples[i] = static_cast<double> (secondNewer + (secondOlder - secondNewer) * fraction);

        if (++read >= size)
            read = 0;
    }

    for (auto* line : { this, &second })
    {
        line->delayMs = requestMs;
        line->delaySamples = request;
        line->currentDelay = current;
        line->writeIndex = write;
        line->readIndex = read;
    }
}

void SmoothedDelayLine::setDelaySamples (double samples)
{
    if (std::isnan (samples))
        return;

    // The read can never go further back than the ring, so neither does the request (an infinite one would
    // otherwise turn the glide into NaN).
    const double longest = ring.empty() ? 1.0e7 : static_cast<double> (ring.size() - 1);
    delaySamples = static_cast<float> (std::clamp (samples, 0.0, longest));
}

void SmoothedDelayLine::setSmoothing (float percent)
{
    // For 50 % the factor is 0.00101 - (0.000495 + 0.00001) = 0.000505.
    if (std::isfinite (percent))
        smoothing = 0.00101f - (percent * 0.0009900001f / 100.0f + 1.0e-5f);
}

void SmoothedDelayLine::setSmoothingFactor (float factor) noexcept
{
    if (std::isfinite (factor))
        smoothing = factor;
}

void SmoothedDelayLine::push (float x)
{
    if (ring.empty())
        return;

    ring[writeIndex] = x;
    if (++writeIndex >= ring.size())
        writeIndex = 0;
}

SmoothedDelayLine::ReadPosition SmoothedDelayLine::readPositionFor (float currentDelay, uint32_t size,
                                                                    uint32_t readIndex) noexcept
{
    // Keep the read inside the ring: 0 .. size - 1 samples back (an infinite request would otherwise
    // truncate to an index far outside it). At the longest delay the older neighbour would be the sample just
    // written, so the fraction is dropped there.
    const auto longest = static_cast<float> (size - 1);
    float position = currentDelay;
    if (! (position > 0.0f))
        position = 0.0f;
    else if (position > longest)
        position = longest;

    auto whole = static_cast<uint32_t> (position);
    float fraction = position - static_cast<float> (whole);
    if (whole >= size - 1)
    {
        whole = size - 1;
        fraction = 0.0f;
    }

    auto p = static_cast<int64_t> (readIndex) - static_cast<int64_t> (whole);
    if (p < 0)
        p += size;
    auto q = p - 1;
    if (q < 0)
        q += size;

    return { static_cast<size_t> (p), static_cast<size_t> (q), fraction };
}

SmoothedDelayLine::ReadPosition SmoothedDelayLine::nextReadPosition (uint32_t size) noexcept
{
    currentDelay = glide (currentDelay, delaySamples, smoothing);
    return readPositionFor (currentDelay, size, readIndex);
}

void SmoothedDelayLine::process (double* sample)
{
    const auto size = static_cast<uint32_t> (ring.size());

    if (size == 0)
        return; // never prepared: the sample passes unchanged

    ring[writeIndex] = static_cast<float> (*sample);
    if (++writeIndex >= size)
        writeIndex = 0;

    const auto read = nextReadPosition (size);
    const auto p = read.newer, q = read.older;
    const float fraction = read.fraction;

    const float newer = ring[p];
    const float older = ring[q];
    *sample = static_cast<double> (newer + (older - newer) * fraction);

    if (++readIndex >= size)
        readIndex = 0;
}
