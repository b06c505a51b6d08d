#pragma once

#include "engine/stk/Filter.h"
#include "engine/stk/MSmoother.h"

#include <juce_dsp/juce_dsp.h>

#include <cstdint>

namespace stk
{

/** Linear-interpolating delay line with an optional smoothed glide of its length.

    The ring is the filter's input history (maximum delay + 1 samples); each input is scaled by the
    filter's gain. With smoothDelay on, every tick first moves the delay one smoother step toward
    targetDelay.
*/
class DelayL : public Filter
{
public:
    /** Throws StkError for a negative delay, a zero maximum or a delay beyond the maximum. */
    DelayL (DSPContext* context, double delay = 0.0, unsigned long maxDelay = 4095);
    ~DelayL() override;

    /** Sets the delay at once; out-of-range values are corrected with a warning. */
    void setDelay (double delay);

    /** Where a delay reads in a ring of ringSize samples whose next write goes to writePoint: the read point,
        the fraction toward the next sample, the delay as corrected (held within 0 .. ringSize - 1) and how:
        1 too long, -1 below zero, 0 as asked. */
    struct ReadPlace
    {
        uint32_t point;
        double alpha;
        double delay;
        int corrected;
    };
    static ReadPlace readPlaceFor (double delay, uint32_t writePoint, size_t ringSize) noexcept;

    /** Sets the delay that smoothing moves toward (and applies it at once when smoothDelay is off). */
    void setTargetDelay (double delay);

    /** Stores the ProcessSpec for the smoother and resets its speed to 0.001. */
    void prepare (const juce::dsp::ProcessSpec& spec);

    /** Grows the ring to length + 1 silent samples; a length below the current ring size changes nothing. */
    void setMaximumDelay (unsigned long length);

    unsigned long getMaximumDelay() const noexcept { return static_cast<unsigned long> (inputs.size()) - 1; }
    double getDelay() const noexcept { return delay; }

    /** Zeroes the ring, the output history and the last output. */
    void clear() override;

    /** One sample in, one out. */
    double tick (double input);

    /** tick() on every sample of one channel, in place. */
    void process (double* samples, int numSamples);

    /** The same over every frame of one channel, in place (one smoother step per call). */
    StkFrames& tick (StkFrames& frames, unsigned int channel = 0) override;

    bool smoothDelay = false;
    double targetDelay = 0.0;

private:
    double computeNextOut() noexcept;
    void placeRead (double delay);              // setDelay's work, inlined into the ticks
    void reportCorrection (int corrected);      // the warning of an out-of-range delay (rare: kept out of line)

    juce::dsp::ProcessSpec spec { 44100.0, 256, 1 };
    uint32_t writePoint = 0;
    uint32_t readPoint = 0;
    double delay = 0.0;
    double alpha = 0.0;
    double omAlpha = 1.0;
    double nextOutput = 0.0;
    bool doNextOut = true;
    MSmoother delaySmoother;
};

inline DelayL::ReadPlace DelayL::readPlaceFor (double newDelay, uint32_t writePoint, size_t ringSize) noexcept
{
    const auto size = static_cast<double> (ringSize);
    ReadPlace place { 0, 0.0, newDelay, 0 };
    double position;

    if (newDelay + 1.0 > size)
    {
        position = writePoint + 1.0;
        place.delay = size - 1.0;
        place.corrected = 1;
    }
    else if (newDelay < 0.0)
    {
        position = writePoint;
        place.delay = 0.0;
        place.corrected = -1;
    }
    else
    {
        position = writePoint - newDelay;
    }

    while (position < 0.0)
        position += size;

    // A tiny delay can round the wrapped position up to exactly the ring size: that is position 0.
    while (position >= size)
        position -= size;

    place.point = static_cast<uint32_t> (position);

    if (place.point >= ringSize)
        place.point = 0;

    place.alpha = position - place.point;
    return place;
}

} // namespace stk
