#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** Two A/B comparison slots holding copies of the parameter tree's state. */
class ABSlotManager
{
public:
    explicit ABSlotManager (juce::AudioProcessorValueTreeState& state);

private:
    juce::AudioProcessorValueTreeState& apvts;
    juce::ValueTree slotA, slotB;
};
