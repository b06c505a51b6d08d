/*
 * Reseeds the noise and fills blocks by calling the single-sample tick() per frame, so both forms
 * yield the same sequence.
 */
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
    return fillChannel (frames, channel, [this] { return tick(); });
}

} // namespace stk
