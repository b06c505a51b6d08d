/*
 * Each call draws one white value and feeds it to six recursive states, so a sample depends on all
 * earlier calls.
 */
#include "PinkNoise.h"

float PinkNoise::next() noexcept
{
    // White in [-1, 1] from the 15-bit generator.
    const double w = (double) white.next15() / (0.5 * stk::RandomSource::maxValue) - 1.0;

    b0 = 0.99886 * b0 + w * 0.0555179;
    b1 = 0.99332 * b1 + w * 0.0750759;
    b2 = 0.96900 * b2 + w * 0.1538520;
    b3 = 0.86650 * b3 + w * 0.3104856;
    b4 = 0.55000 * b4 + w * 0.5329522;
    b5 = -0.7616 * b5 - w * 0.0168980;
    const double pink = b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * 0.5362;
    // Updated after the sum, so b6 contributes the previous call's white value.
    b6 = w * 0.115926;

    return (float) (pink * 0.0713);
}
