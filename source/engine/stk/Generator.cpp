/*
 * Gives every STK source a one-sample last frame holding 0, so lastOut() is readable before the
 * first tick.
 */
#include "engine/stk/Generator.h"

namespace stk
{

Generator::Generator (DSPContext* contextToUse) : DSPClient (contextToUse)
{
    lastFrame.resize (1, 1, 0.0);
}

Generator::~Generator() = default;

} // namespace stk
