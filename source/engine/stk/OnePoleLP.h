#pragma once

#include "engine/stk/DSPClient.h"

/** One-pole low-pass: z = (1 - a) x + a z. The owner computes a and sets the starting state. */
class OnePoleLP : public stk::DSPClient
{
public:
    explicit OnePoleLP (stk::DSPContext* context);
    ~OnePoleLP() override;

    double tick (double x) noexcept
    {
        z = (1.0 - a) * x + a * z;
        return z;
    }

    double a = 1.0;
    double z = 0.0;
};
