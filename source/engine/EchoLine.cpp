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

inline double EchoLine::sampleAt (uint32_t point) const noexcept
{
    // How long ago the sample at this ring position was written: 0 for the one just written.
    const uint32_t age = writePoint > point ? writePoint - 1 - point : writePoint + ringSize - 1 - point;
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

    const uint32_t nextPoint = readPoint + 1 < ringSize ? readPoint + 1 : 0;
    const double output = sampleAt (readPoint) * omAlpha + sampleAt (nextPoint) * alpha;

    if (++readPoint >= ringSize)
        readPoint = 0;

    return output;
}

void EchoLine::clear() noexcept
{
    std::fill (keptSamples.begin(), keptSamples.end(), 0.0f);
}

} // namespace stk
