#pragma once

#include "engine/stk/DSPClient.h"
#include "engine/stk/StkFrames.h"

namespace stk
{

/** Abstract base of the STK sources (SineWave, Noise). */
class Generator : public DSPClient
{
public:
    explicit Generator (DSPContext* context);
    ~Generator() override;

    /** Fills one channel of the frames and returns them. */
    virtual StkFrames& tick (StkFrames& frames, unsigned int channel = 0) = 0;

    /** The last output sample. */
    double lastOut() const noexcept { return lastFrame[0]; }

protected:
    StkFrames lastFrame;
};

} // namespace stk
