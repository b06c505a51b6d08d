#pragma once

#include "engine/stk/DSPClient.h"
#include "engine/stk/StkFrames.h"

#include <vector>

namespace stk
{

/** Abstract base of the STK filters (DelayL, Iir): coefficient vectors, histories and the last output. */
class Filter : public DSPClient
{
public:
    explicit Filter (DSPContext* context);
    ~Filter() override;

    /** Zeroes the input history, the output history and the last output. */
    virtual void clear();

    /** Processes one channel of the frames in place and returns them. */
    virtual StkFrames& tick (StkFrames& frames, unsigned int channel = 0) = 0;

    /** The last output sample. */
    double lastOut() const noexcept { return lastFrame[0]; }

protected:
    unsigned int channelsIn = 1;
    StkFrames lastFrame;
    double gain = 1.0;            // input scale applied by the ticks
    std::vector<double> b;        // numerator coefficients
    std::vector<double> a;        // denominator coefficients
    StkFrames outputs;            // output history
    StkFrames inputs;             // input history (the ring of a delay line)
};

} // namespace stk
