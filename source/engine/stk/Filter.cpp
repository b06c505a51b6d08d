/*
 * Gives filters their shared storage and a way to silence it without changing coefficients, gain
 * or buffer sizes.
 */
#include "engine/stk/Filter.h"

namespace stk
{

Filter::Filter (DSPContext* contextToUse) : DSPClient (contextToUse)
{
    // One sample must exist from the start, because lastOut() reads index 0 unconditionally.
    lastFrame.resize (1, 1, 0.0);
}

Filter::~Filter() = default;

void Filter::clear()
{
    for (size_t i = 0; i < inputs.size(); ++i)
        inputs[i] = 0.0;

    for (size_t i = 0; i < outputs.size(); ++i)
        outputs[i] = 0.0;

    for (size_t i = 0; i < lastFrame.size(); ++i)
        lastFrame[i] = 0.0;
}

} // namespace stk
