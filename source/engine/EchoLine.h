#pragma once

#include "engine/stk/DelayL.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace stk
{

/** The delay line of a bucket-brigade echo: a linear-interpolating line whose read positions and arithmetic are
    those of a ring of maximum delay + 1 samples (as stk::DelayL's, without its smoothing), while it keeps only
    the samples an owner's delays can reach, in single precision.

    The echo writes single-precision values (its waveshaper works in single precision), which the line keeps
    exactly. The ring starts silent; a sample older than the kept ones reads as silence, which is what the
    whole ring gives for every sample not written since it was last silenced. So as long as no delay reaches
    past the kept samples, the line gives the output of the whole ring bit for bit.

    Sizing allocates and runs off the audio thread (from the owner's prepare); tick() allocates nothing.
*/
class EchoLine
{
public:
    /** Positions as a ring for delays up to maximumDelay samples: a longer ring than before is made silent (as a
        DelayL grows) and places its read position again for the delay in use; a shorter request keeps the ring
        as it is. The line keeps the samples of delays up to keptDelay (at most the ring's); a new kept length
        carries the newest samples across. */
    void setSize (unsigned long maximumDelay, unsigned long keptDelay);

    /** The delay in samples, applied at once; values outside 0 .. the ring's maximum are held at its ends.
        Every tick moves the read position on with the write position, so for a delay that is a single-precision
        value (whose positions are all exact) the line reads after a tick as it would after setDelay
        (getDelay()): an owner whose delay has not changed may leave the call out. */
    void setDelay (double delay) noexcept;

    /** One sample in (a single-precision value; a double is rounded to one), one out. */
    double tick (double input) noexcept;

    /** Silences every sample. */
    void clear() noexcept;

    /** The longest delay the ring's positions allow (the ring's length - 1). */
    unsigned long getMaximumDelay() const noexcept { return static_cast<unsigned long> (ringSize) - 1; }

    /** How many samples are kept. */
    std::size_t getKeptSamples() const noexcept { return kept; }

    double getDelay() const noexcept { return delay; }

private:
    double sampleOfAge (uint32_t age) const noexcept;

    uint32_t ringSize = 1;
    uint32_t writePoint = 0;
    uint32_t readPoint = 0;
    double delay = 0.0;
    double alpha = 0.0;
    double omAlpha = 1.0;

    // The kept samples: the one written last sits just before keptWrite.
    std::vector<float> keptSamples = std::vector<float> (1, 0.0f);
    uint32_t kept = 1;
    uint32_t keptWrite = 0;
};

// The delay and the sample step, inlined into the echo's own sample step.

inline void EchoLine::setDelay (double newDelay) noexcept
{
    if (std::isnan (newDelay))
        return;

    // The position arithmetic of a DelayL of ringSize samples.
    const auto place = DelayL::readPlaceFor (newDelay, writePoint, ringSize);
    readPoint = place.point;
    delay = place.delay;
    alpha = place.alpha;
    omAlpha = 1.0 - alpha;
}

inline double EchoLine::sampleOfAge (uint32_t age) const noexcept
{
    // age: how long ago the sample was written (0 for the one just written).
    if (age >= kept)
        return 0.0;

    return static_cast<double> (keptSamples[keptWrite > age ? keptWrite - 1 - age : keptWrite + kept - 1 - age]);
}

inline double EchoLine::tick (double input) noexcept
{
    keptSamples[keptWrite] = static_cast<float> (input);

    if (++keptWrite >= kept)
        keptWrite = 0;
    if (++writePoint >= ringSize)
        writePoint = 0;

    // The read position's sample and the next position's, one sample younger (the next position after the one
    // just written is the oldest of the ring).
    const uint32_t age = writePoint > readPoint ? writePoint - 1 - readPoint : writePoint + ringSize - 1 - readPoint;
    const double older = sampleOfAge (age);
    double younger = 0.0;
    if (age == 0)
        younger = sampleOfAge (ringSize - 1);
    else if (age <= kept)
        younger = static_cast<double> (keptSamples[keptWrite >= age ? keptWrite - age : keptWrite + kept - age]);
    const double output = older * omAlpha + younger * alpha;

    if (++readPoint >= ringSize)
        readPoint = 0;

    return output;
}

} // namespace stk
