#include "engine/stk/Noise.h"

namespace stk
{

Noise::Noise (DSPContext* contextToUse) : Generator (contextToUse) {}

void Noise::reseed()
{
    random.seed (RandomSource::nextDefaultSeed());
}

StkFrames& Noise::tick (StkFrames& frames, unsigned int channel)
{
    if (channel >= frames.channels())
        return frames;

    const unsigned int hop = frames.channels();

    for (size_t i = 0; i < frames.frames(); ++i)
        frames[i * hop + channel] = tick();

    return frames;
}

} // namespace stk
