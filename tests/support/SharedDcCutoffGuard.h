#pragma once

#include "engine/K_486.h"
#include "engine/stk/DSPContext.h"

/** The saturators' DC-blocker cut-off is process-wide; a test that changes it holds one of these, which puts the
    start value (3 Hz) back when the test ends. */
struct SharedDcCutoffGuard
{
    ~SharedDcCutoffGuard()
    {
        stk::DSPContext context;
        K_486 stage (&context);
        stage.setDcBlockerCutoff (3.0f);
    }
};
