/*
 * Runs a recursive filter of any order, one sample at a time, over coefficient vectors that can be
 * replaced between samples. The setters keep each history as long as its coefficient vector, and
 * tick relies on that to index both with one counter. The frame version feeds one interleaved
 * channel through the single-sample tick, so both share the same state.
 */
#include "engine/stk/Iir.h"

#include "engine/stk/DSPContext.h"

#include <algorithm>

namespace stk
{

Iir::Iir (DSPContext* contextToUse) : Filter (contextToUse)
{
    b.assign (1, 1.0);
    a.assign (1, 1.0);
    inputs.resize (1, 1, 0.0);
    outputs.resize (1, 1, 0.0);
}

Iir::~Iir() = default;

namespace
{
/** A new coefficient set; a history of another length is made to fit it, cleared. */
void takeCoefficients (std::vector<double>& coefficients, const std::vector<double>& newCoefficients,
                       StkFrames& history)
{
    // With an unchanged count the history survives, so a running filter carries on from its past
    // samples under the new coefficients.
    if (coefficients.size() != newCoefficients.size())
    {
        coefficients = newCoefficients;
        history.resize (coefficients.size(), 1, 0.0);
    }
    else
    {
        std::copy (newCoefficients.begin(), newCoefficients.end(), coefficients.begin());
    }
}
} // namespace

void Iir::setNumerator (const std::vector<double>& bCoefficients)
{
    if (bCoefficients.empty())
        context->handleError ("Iir::setNumerator: coefficient vector must have size > 0!", StkError::FunctionArgument);

    takeCoefficients (b, bCoefficients, inputs);
}

void Iir::setDenominator (const std::vector<double>& aCoefficients)
{
    if (aCoefficients.empty())
        context->handleError ("Iir::setDenominator: coefficient vector must have size > 0!", StkError::FunctionArgument);

    if (aCoefficients[0] == 0.0)
        context->handleError ("Iir::setDenominator: a[0] coefficient cannot == 0!", StkError::FunctionArgument);

    takeCoefficients (a, aCoefficients, outputs);

    if (a[0] != 1.0)
    {
        for (auto& coefficient : b)
            coefficient /= a[0];

        // Starts at 1 because a[0] must stay the divisor; tick never reads it. With b = {2} and a
        // = {4, 2}, b becomes {0.5} and a {4, 0.5}.
        for (size_t i = 1; i < a.size(); ++i)
            a[i] /= a[0];
    }
}

void Iir::setCoefficients (const std::vector<double>& bCoefficients, const std::vector<double>& aCoefficients)
{
    // The numerator goes first because setDenominator also scales b.
    setNumerator (bCoefficients);
    setDenominator (aCoefficients);
}

double Iir::tick (double input)
{
    // The sum is kept in a local, so the running total does not go through memory for every term.
    double* in = &inputs[0];
    double* out = &outputs[0];
    const double* bc = b.data();
    const double* ac = a.data();
    double y = 0.0;

    in[0] = gain * input;

    // Runs from oldest to newest, so each sample is used before its newer neighbour overwrites it.
    for (size_t i = b.size() - 1; i > 0; --i)
    {
        y += bc[i] * in[i];
        in[i] = in[i - 1];
    }

    y += bc[0] * in[0];

    for (size_t i = a.size() - 1; i > 1; --i)
    {
        y -= ac[i] * out[i];
        out[i] = out[i - 1];
    }

    // Storing y in out[1] does the shift early: the next call finds it there as y[n-1].
    if (a.size() > 1)
    {
        y -= ac[1] * out[1];
        out[1] = y;
    }

    out[0] = y;
    lastFrame[0] = y;
    return y;
}

StkFrames& Iir::tick (StkFrames& frames, unsigned int channel)
{
    if (channel >= frames.channels())
        return frames;

    const unsigned int hop = frames.channels();

    for (size_t i = 0; i < frames.frames(); ++i)
    {
        double& sample = frames[i * hop + channel];
        sample = tick (sample);
    }

    return frames;
}

} // namespace stk
