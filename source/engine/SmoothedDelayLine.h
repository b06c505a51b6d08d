#pragma once

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <cstdint>
#include <vector>

/** A small single-precision delay ring read at a smoothed, fractional position.

    Every sample is written first and then read current-delay samples back, interpolating linearly toward the
    older neighbour, so a delay of 0 returns the sample just written. The delay in use glides toward the
    requested one by a fixed fraction of the remaining distance per sample.

    The read position is always kept inside the ring: whatever delay is requested (negative, beyond the ring,
    not a number), the read lands between 0 and ring size - 1 samples back.
*/
class SmoothedDelayLine
{
public:
    SmoothedDelayLine() = default;

    /** Sizes the ring for maximumSeconds at the given sample rate ((int) (rate x seconds) + 1 samples of silence). */
    void prepare (const juce::dsp::ProcessSpec& newSpec, double maximumSeconds);

    /** Silences the ring and puts both indices back to 0. */
    void reset();

    /** Requests a delay in milliseconds, limited to 0 .. the ring's length. A NaN request is ignored. */
    void setDelayMs (float ms);

    /** Requests a delay in samples, limited to 0 .. the ring's length. A NaN request is ignored. */
    void setDelaySamples (double samples);

    /** Smoothing from a percentage: 0 % covers 0.001 of the distance per sample, 100 % 0.00001. */
    void setSmoothing (float percent);

    /** Sets the fraction of the remaining distance covered per sample directly. */
    void setSmoothingFactor (float factor) noexcept;

    /** Writes x and advances the write index only. */
    void push (float x);

    /** Writes the sample, then replaces it by the delayed, interpolated one. */
    void process (double* sample);

    /** The same as setDelayMs (delaysMs[i]) followed by process (samples + i) for every i in order. */
    void processModulated (double* samples, const float* delaysMs, int numSamples);

    /** first.processModulated and second.processModulated with the same delay times, in one pass. */
    static void processModulatedPair (SmoothedDelayLine& first, double* firstSamples, SmoothedDelayLine& second,
                                      double* secondSamples, const float* delaysMs, int numSamples);

    float getDelayMs() const noexcept { return delayMs; }
    float getDelaySamples() const noexcept { return delaySamples; }
    float getCurrentDelay() const noexcept { return currentDelay; }
    float getSmoothingFactor() const noexcept { return smoothing; }
    size_t getRingSize() const noexcept { return ring.size(); }
    uint32_t getWriteIndex() const noexcept { return writeIndex; }
    uint32_t getReadIndex() const noexcept { return readIndex; }

private:
    float longestDelayMs() const noexcept;

    /** Where a delay of currentDelay samples reads in a ring of size samples: the newer and the older
        neighbour and the fraction toward the older. */
    struct ReadPosition
    {
        size_t newer, older;
        float fraction;
    };
    static ReadPosition readPositionFor (float currentDelay, uint32_t size, uint32_t readIndex) noexcept;

    /** One step of the delay's glide toward the request, and where it then reads. */
    ReadPosition nextReadPosition (uint32_t size) noexcept;

    /** One step of the read position's glide from current towards request (it lands on the request once
        within 1e-5 samples of it). */
    static float glide (float current, float request, float factor) noexcept
    {
        current = (request - current) * factor + current;

        // A branch, not a select: the next step need not wait for the test (the landing is rare while the
        // request moves, and the rule every step once it rests).
        if (std::abs (request - current) < 1.0e-5f)
        {
            current = request;
#if (defined(__x86_64__) || defined(_M_X64)) && (defined(__GNUC__) || defined(__clang__))
            asm volatile ("" : "+x"(current)); // keeps the branch a branch
#endif
        }
        return current;
    }

    /** processModulatedPair for two lines in step: this one and second, with the read positions worked out
        once; afterwards second is in step again. */
    void processInStep (SmoothedDelayLine& second, double* firstSamples, double* secondSamples, const float* delaysMs,
                        int numSamples) noexcept;

    std::vector<float> ring;
    uint32_t writeIndex = 0;
    uint32_t readIndex = 0;
    double sampleRate = 44100.0;
    float delayMs = 0.0f;
    float delaySamples = 0.0f;
    float currentDelay = 0.0f;
    float smoothing = 0.001f;
    juce::dsp::ProcessSpec spec { 44100.0, 256, 1 };
};
