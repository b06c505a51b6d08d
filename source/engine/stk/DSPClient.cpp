/*
 * Binds a client to its context through a plain pointer that it does not delete.
 */
#include "engine/stk/DSPClient.h"

namespace stk
{

DSPClient::DSPClient (DSPContext* contextToUse) : context (contextToUse) {}

// Pure virtual, yet derived destructors still call this body.
DSPClient::~DSPClient() {}

void DSPClient::sampleRateChanged (double, double) {}

} // namespace stk
