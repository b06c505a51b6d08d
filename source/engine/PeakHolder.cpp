/*
 * Tracks an extreme through hold and decay, driven by one pushValue per block. Each push applies a
 * waiting reset, ages the hold, advances the ramp and compares the new value with the result, then
 * publishes it for other threads.
 */
#include "engine/PeakHolder.h"

#include <cmath>

PeakHolder::PeakHolder()
{
    display.reset (0);
    display.setCurrentAndTargetValue (0.0);
}

void PeakHolder::prepare (const juce::dsp::ProcessSpec& newSpec)
{
    spec = newSpec;
    display.reset (static_cast<int> (std::floor (rampTime / 1000.0 * spec.sampleRate)));
    publish();
}

void PeakHolder::setRampTime (float milliseconds)
{
    rampTime = milliseconds;
    display.reset (static_cast<int> (std::floor (rampTime / 1000.0 * spec.sampleRate)));
    display.setCurrentAndTargetValue (restValue);
    publish();
}

void PeakHolder::setHoldTime (float milliseconds)
{
    holdTime = milliseconds;
}

void PeakHolder::reset()
{
    resetRequests.fetch_add (1, std::memory_order_release);
    published.store (restValue, std::memory_order_relaxed);
}

void PeakHolder::applyPendingReset()
{
    const auto requests = resetRequests.load (std::memory_order_acquire);

    // Comparing counters lets several resets between two pushes collapse into one, and keeps the
    // smoother itself out of the calling thread's hands.
    if (requests != resetsDone)
    {
        resetsDone = requests;
        display.setCurrentAndTargetValue (restValue);
    }
}

void PeakHolder::pushValue (double v, int numSamples)
{
    applyPendingReset();

    // The hold runs out once holdTime (whole milliseconds) of audio has passed since the last new extreme.
    if (holding)
    {
        heldSamples += numSamples > 0 ? numSamples : static_cast<int> (spec.maximumBlockSize);
        // With the default 1000 ms at 44100 Hz and 256-sample blocks, the hold ends on the 173rd
        // push after the extreme.
        const auto holdSamples = static_cast<double> (static_cast<int> (holdTime)) / 1000.0 * spec.sampleRate;

        if (static_cast<double> (heldSamples) >= holdSamples)
        {
            holding = false;
            decaying = true;
        }
    }

    if (decaying)
        display.skip (static_cast<int> (spec.maximumBlockSize));

    const double current = display.getCurrentValue();

    // The comparison uses the already decayed value, so a smaller peak can take over during the
    // fall and start a new hold.
    if (std::isfinite (v) && ((v > 0.0 && v > current) || (v < 0.0 && v < current)))
    {
        display.setCurrentAndTargetValue (v);
        decaying = false;
        holding = true;
        heldSamples = 0;
    }
    else if (v == 0.0 || ! std::isfinite (v))
    {
        if (decaying)
            display.setTargetValue (0.0);
    }
    else if (decaying)
    {
        // Repeating an unchanged target does not restart the ramp, so this can run on each push.
        display.setTargetValue (restValue);
    }

    publish();
}
