/*
 * Scales draws from a per-thread generator created on first use, so seeding one thread changes
 * that thread's later draws and no other's.
 */
#include "engine/RandomDeviation.h"

juce::Random& randomDeviationGenerator()
{
    thread_local juce::Random generator = []
    {
        juce::Random r (1);
        r.setSeedRandomly();
        return r;
    }();
    return generator;
}

double randomDeviation (double percent)
{
    const auto u = randomDeviationGenerator().nextInt (10000) / 10000.0;
    return percent / 100.0 * u;
}

void seedRandomDeviation (juce::int64 seed)
{
    randomDeviationGenerator().setSeed (seed);
}
