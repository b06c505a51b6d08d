#pragma once

#include "engine/stk/DSPClient.h"

/** One-pole high-pass in single precision: the input minus its one-pole low-pass, z = (1 - a) x + a z.
    The owner computes a. */
class OnePoleHP : public stk::DSPClient
{
public:
    explicit OnePoleHP (stk::DSPContext* context);
    ~OnePoleHP() override;

    float tick (double input) noexcept
    {
        const auto x = static_cast<float> (input);
        z = (1.0f - a) * x + a * z;
        return x - z;
    }

    float a = 1.0f;
    float b = 1.0f; // kept for the owners' layout; not used by the step
    float z = 0.0f;
};
