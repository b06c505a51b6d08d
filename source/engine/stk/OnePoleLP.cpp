/*
 * Ties the low-pass to its context; until the owner sets a, its default of 1 freezes the output at
 * the starting state.
 */
#include "engine/stk/OnePoleLP.h"

OnePoleLP::OnePoleLP (stk::DSPContext* contextToUse) : stk::DSPClient (contextToUse) {}

OnePoleLP::~OnePoleLP() = default;
