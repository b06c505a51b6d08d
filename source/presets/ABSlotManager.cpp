/*
 * Keeps two snapshots of the parameter state and swaps them with the live one. A switch stores the
 * live state, flips the current flag, fills the target if needed and recalls it.
 */
#include "presets/ABSlotManager.h"

ABSlotManager::ABSlotManager (juce::AudioProcessorValueTreeState& state)
    : treeState (&state), slotA (state.copyState()), slotB (state.copyState())
{
}

void ABSlotManager::selectSlotA()
{
    if (currentSlotIsA)
        return;
    // Must come before the flag changes, since the flag decides which slot receives the live
    // state.
    storeCurrentSlot();
    currentSlotIsA = true;
    initialiseSlotIfNeeded (slotA, slotAInitialised);
    recallSlot (slotA);
}

void ABSlotManager::selectSlotB()
{
    if (! currentSlotIsA)
        return;
    storeCurrentSlot();
    currentSlotIsA = false;
    initialiseSlotIfNeeded (slotB, slotBInitialised);
    recallSlot (slotB);
}

void ABSlotManager::copyToOtherSlot()
{
    if (currentSlotIsA)
    {
        slotB = treeState->copyState();
        // Marks the copy as filled, so the first switch recalls it instead of overwriting it.
        slotBInitialised = true;
    }
    else
    {
        slotA = treeState->copyState();
        slotAInitialised = true;
    }
}

void ABSlotManager::storeCurrentSlot()
{
    if (currentSlotIsA)
    {
        slotA = treeState->copyState();
        slotAInitialised = true;
    }
    else
    {
        slotB = treeState->copyState();
        slotBInitialised = true;
    }
}

void ABSlotManager::initialiseSlotIfNeeded (juce::ValueTree& slot, bool& initialised)
{
    if (initialised)
        return;
    slot = treeState->copyState();
    initialised = true;
}

void ABSlotManager::recallSlot (const juce::ValueTree& slot)
{
    // ValueTree copies share their data, so without createCopy later live edits would alter the
    // slot.
    treeState->replaceState (slot.createCopy());
}
