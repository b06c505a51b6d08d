#pragma once

#include <juce_core/juce_core.h>

/** Fixed value lists shared by every plug-in instance.

    They are built once when the module is loaded and never changed afterwards, so any thread (the audio thread
    included) may read them without locking.
*/

/** Default value of each of the 65 channel-engine parameters, indexed by parameter number. */
extern const juce::Array<float> channelEngineDefaults;

/** Peak-band group lists. Only the first frequency is read: the frequency of a group's fixed low band (Hz). */
extern const juce::Array<float> peakFrequencyList;

/** Three (lower, upper) Q pairs of a boosting group; pair q at entries 2q and 2q + 1. */
extern const juce::Array<float> boostQList;

/** Three (lower, upper) Q pairs of a cutting group; pair q at entries 2q and 2q + 1. */
extern const juce::Array<float> cutQList;

/** Gain in dB of boost steps 0 to 12. */
extern const juce::Array<float> boostGainList;

/** Gain in dB of cut steps 0 to 12 (indexed by the magnitude of the step). */
extern const juce::Array<float> cutGainList;
