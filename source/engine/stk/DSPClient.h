#pragma once

namespace stk
{

class DSPContext;

/** Abstract base of every DSP building block: bound for its whole life to the context it was built with. */
class DSPClient
{
public:
    explicit DSPClient (DSPContext* context);
    virtual ~DSPClient() = 0;

    /** Called by the context's broadcast when the sample rate changes; the default does nothing. */
    virtual void sampleRateChanged (double newRate, double oldRate);

    DSPContext* getContext() const noexcept { return context; }

protected:
    DSPContext* context;
};

} // namespace stk
