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

void EchoLine::clear() noexcept
{
    std::fill (keptSamples.begin(), keptSamples.end(), 0.0f);
}

} // namespace stk
