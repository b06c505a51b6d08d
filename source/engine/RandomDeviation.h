#pragma once

#include <juce_core/juce_core.h>

/** Returns a random fraction of a percentage: percent / 100 x u, with u drawn from [0, 1) in steps of 0.0001.

    The numbers come from a generator kept per thread, so the audio thread and the message thread never share
    one and no lock is needed. A thread's generator starts seeded with 1 and is then reseeded randomly on first
    use; tests call seedRandomDeviation() to make a thread's sequence repeatable.
*/
double randomDeviation (double percent);

/** Seeds the calling thread's generator (the one behind randomDeviation) with a fixed value. */
void seedRandomDeviation (juce::int64 seed);

/** The calling thread's generator behind randomDeviation, for code that must draw from the same sequence. */
juce::Random& randomDeviationGenerator();
