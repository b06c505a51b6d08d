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
    /** Writes next() into every frame of one channel, in order; frames without that channel are left alone. */
    template <typename NextSample>
    static StkFrames& fillChannel (StkFrames& frames, unsigned int channel, NextSample&& next)
    {
        if (channel >= frames.channels())
            return frames;

        const unsigned int hop = frames.channels();

        for (size_t i = 0; i < frames.frames(); ++i)
            frames[i * hop + channel] = next();

        return frames;
    }

    StkFrames lastFrame;
};

} // namespace stk
