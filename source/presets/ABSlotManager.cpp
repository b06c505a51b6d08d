#include "presets/ABSlotManager.h"

ABSlotManager::ABSlotManager (juce::AudioProcessorValueTreeState& state)
    : apvts (state), slotA (state.copyState()), slotB (state.copyState())
{
}
