#pragma once

/** One-pole smoother of the crest-factor timer's block averages; its first input is taken as it is. */
class TimeSmoother
{
public:
    /** Back to the pass-through coefficients. */
    void reset() noexcept
    {
        a0 = 1.0;
        b1 = 0.0;
    }

    double process (double x) noexcept
    {
        if (first)
        {
            value = x;
            first = false;
        }

        value = b1 * value + a0 * x;
        return value;
    }

    double a0 = 1.0;
    double b1 = 0.0;
    double value = 0.0;
    bool first = true;
};
