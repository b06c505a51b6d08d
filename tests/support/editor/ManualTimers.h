#pragma once

// Timers of editor components ticked by hand: the tests never run the message loop and never sleep, so
// they neither wait for nor depend on the machine's speed. juce::MultiTimer::timerCallback is public in the
// base class, so every component's callback can be called through it.

#include <juce_events/juce_events.h>

namespace EditorTest
{
/** Runs the callback of one timer id the given number of times, whether the timer runs or not. */
inline void tick (juce::MultiTimer& timers, int timerID, int times = 1)
{
    for (int i = 0; i < times; ++i)
        timers.timerCallback (timerID);
}

/** Ticks one timer id while it runs; returns the number of ticks it took to stop itself (limit + 1 when it
    was still running after limit ticks). */
inline int tickUntilStopped (juce::MultiTimer& timers, int timerID, int limit = 10000)
{
    int ticks = 0;
    while (timers.isTimerRunning (timerID))
    {
        if (ticks == limit)
            return limit + 1;
        timers.timerCallback (timerID);
        ++ticks;
    }
    return ticks;
}

inline void tick (juce::Timer& timer, int times = 1)
{
    for (int i = 0; i < times; ++i)
        timer.timerCallback();
}
} // namespace EditorTest
