#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** Two A/B comparison slots, each a deep copy of the whole state (parameters and stored settings).

    The live state belongs to the current slot; it is stored into that slot when the user switches away, and
    the other slot is recalled into the live state. A slot that was never filled is filled with the live state
    on first entry, so the first switch changes nothing audible. The slots live in memory only. Message thread.
*/
class ABSlotManager
{
public:
    explicit ABSlotManager (juce::AudioProcessorValueTreeState& state);

    /** Switches to slot A (nothing when A is current). */
    void selectSlotA();
    /** Switches to slot B (nothing when B is current). */
    void selectSlotB();

    /** Copies the live state into the slot that is not current. */
    void copyToOtherSlot();
    /** Copies the live state into the current slot. */
    void storeCurrentSlot();
    /** Fills the slot with the live state unless it was filled before. */
    void initialiseSlotIfNeeded (juce::ValueTree& slot, bool& initialised);
    /** Replaces the live state with a copy of the slot; the undo history is cleared. */
    void recallSlot (const juce::ValueTree& slot);

    bool isCurrentSlotA() const noexcept { return currentSlotIsA; }

    juce::ValueTree& getSlotA() noexcept { return slotA; }
    juce::ValueTree& getSlotB() noexcept { return slotB; }
    bool& getSlotAInitialised() noexcept { return slotAInitialised; }
    bool& getSlotBInitialised() noexcept { return slotBInitialised; }
    void setCurrentSlotIsA (bool isA) noexcept { currentSlotIsA = isA; }

private:
    juce::AudioProcessorValueTreeState* treeState;
    juce::ValueTree slotA, slotB;
    bool currentSlotIsA = true;
    bool slotAInitialised = false;
    bool slotBInitialised = false;
};
