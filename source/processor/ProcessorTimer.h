// The processor's timers, by what each one does.

#pragma once

namespace ProcessorTimer
{
    /** The ids of the processor's multi-timer; the numbers are the ones the processor has always used. */
    enum Id : int
    {
        presetChangeWatch = 0,    // every 1000 ms while the preset code watches for changes
        handlerRequests = 8,      // every 30 ms: what the parameter handler handed over from other threads
        peakFall = 17,            // every 50 ms: the peak meters fall
        gainReductionReport = 19  // every 50 ms: the gain reduction reaches the host's meter
    };

    /** Every timer the processor may run, for its teardown. */
    constexpr Id all[] { presetChangeWatch, handlerRequests, peakFall, gainReductionReport };
}
