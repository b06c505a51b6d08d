#include "engine/EchoLine.h"

#include "engine/stk/DelayL.h"

#include <algorithm>
#include <cmath>

namespace stk
{

void EchoLine::setSize (unsigned long maximumDelay, unsigned long keptDelay)
{
    const auto newRing = static_cast<uint32_t> (std::max (1ul, std::min (maximumDelay + 1, 0xfffffff0ul)));
    const bool grows = newRing > ringSize;
    if (grows)
    {
        ringSize = newRing;
        writePoint %= ringSize;
    }

    // The reads reach ages 0 .. delay + 1 at the most; one sample more than the longest delay keeps them all.
    const auto newKept = static_cast<uint32_t> (std::min<unsigned long> (ringSize, std::max (1ul, keptDelay + 2)));

    if (grows || newKept != kept)
    {
        // A grown ring starts silent, as a DelayL's; otherwise the newest samples move across, newest last.
        std::vector<float> samples (newKept, 0.0f);
        if (! grows)
            for (uint32_t age = 0; age < std::min (kept, newKept); ++age)
                samples[newKept - 1 - age] = keptSamples[keptWrite > age ? keptWrite - 1 - age : keptWrite + kept - 1 - age];

        keptSamples = std::move (samples);
        kept = newKept;
        keptWrite = 0;
    }

    // Only a grown ring places its read position again (as a DelayL does): the same position computed at
    // another write point could round differently.
    if (grows)
        setDelay (delay);
}

void EchoLine::setDelay (double newDelay) noexcept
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

double EchoLine::tick (double input) noexcept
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

void EchoLine::clear() noexcept
{
    std::fill (keptSamples.begin(), keptSamples.end(), 0.0f);
}

} // namespace stk
