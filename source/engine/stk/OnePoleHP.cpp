/*
 * Ties the high-pass to its context; until the owner sets a, its default of 1 holds z at 0 and
 * passes the input through.
 */
#include "engine/stk/OnePoleHP.h"

OnePoleHP::OnePoleHP (stk::DSPContext* contextToUse) : stk::DSPClient (contextToUse) {}

OnePoleHP::~OnePoleHP() = default;
