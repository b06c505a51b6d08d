/*
 * Exercises the A/B comparison on a real processor: settings are changed through parameters and
 * extra values, slots are switched or copied, and the result is read back as values, preset name
 * or a whole saved chunk. A switch stores the live setting in the slot being left and recalls the
 * other one. The undo history serves as a witness, since a recall leaves nothing to undo.
 */
#include <gtest/gtest.h>

#include "common/Identifiers.h"
#include "platform/HostLayer.h"
#include "processor/PluginProcessor.h"
#include "support/StateBlobFixtures.h"
#include "support/TemporaryDocumentsFolder.h"

namespace
{
class ABSlotManagerTest : public ::testing::Test
{
protected:
    // Declared before the host because members are built in this order: the temporary folder must
    // be in place when the processor is created, and it outlives the processor.
    TemporaryDocumentsFolder documents;
    HostLayer host { juce::AudioProcessor::wrapperType_VST3 };
    PluginProcessor& processor = dynamic_cast<PluginProcessor&> (host.getProcessor());
    ABSlotManager& slots = processor.abSlots;

    float value (const juce::String& id) { return processor.getValueTreeState().getRawParameterValue (id)->load(); }

    // Takes the value in the parameter's own units; the host call expects 0 to 1, hence the
    // conversion.
    void setValue (const juce::String& id, float plainValue)
    {
        auto* parameter = processor.getValueTreeState().getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    juce::String presetName() { return processor.getExtraValue (Identifiers::presetName, Identifiers::extraTag); }

    // Looks for the slot tag in the text of a saved chunk, since the slots must stay out of what
    // the host stores.
    bool savedStateHasSlots() { return StateBlobFixtures::textOf (host.saveChunk()).find ("ABSlots") != std::string::npos; }
};
} // namespace

TEST_F (ABSlotManagerTest, FirstSwitchKeepsTheSettingAndLaterSwitchesBringBackExactValues)
{
    EXPECT_TRUE (slots.isCurrentSlotA());
    setValue (Identifiers::input, 2.5f);
    processor.setExtraValue ("Slot A preset", Identifiers::presetName, Identifiers::extraTag);
    const auto settingA = host.saveChunk();

    slots.selectSlotB();
    EXPECT_FALSE (slots.isCurrentSlotA());
    EXPECT_EQ (host.saveChunk(), settingA); // B starts as a copy of A: nothing audible changes
    EXPECT_FALSE (processor.getUndoManager().canUndo());

    setValue (Identifiers::input, -4.25f);
    setValue (Identifiers::wow, 77.5f);
    processor.setExtraValue ("Slot B preset", Identifiers::presetName, Identifiers::extraTag);
    EXPECT_TRUE (processor.getUndoManager().canUndo());
    const auto settingB = host.saveChunk();

    slots.selectSlotA();
    EXPECT_TRUE (slots.isCurrentSlotA());
    // Compared exactly: a recall must not shift the value by rounding.
    EXPECT_EQ (value (Identifiers::input), 2.5f);
    EXPECT_EQ (presetName(), "Slot A preset");
    EXPECT_EQ (host.saveChunk(), settingA);
    EXPECT_FALSE (processor.getUndoManager().canUndo());

    slots.selectSlotB();
    EXPECT_EQ (value (Identifiers::input), -4.25f);
    EXPECT_EQ (value (Identifiers::wow), 77.5f);
    EXPECT_EQ (presetName(), "Slot B preset");
    EXPECT_EQ (host.saveChunk(), settingB);
    EXPECT_FALSE (savedStateHasSlots());
}

TEST_F (ABSlotManagerTest, SwitchTowardTheCurrentSlotChangesNothing)
{
    setValue (Identifiers::input, 1.0f);
    processor.setExtraValue (5, Identifiers::windowWidth, Identifiers::extraTag);
    slots.selectSlotA();
    EXPECT_TRUE (slots.isCurrentSlotA());
    // The edits above are still undoable, whereas a recall would have emptied the history.
    EXPECT_TRUE (processor.getUndoManager().canUndo()); // no recall happened
    EXPECT_FALSE (slots.getSlotAInitialised());

    slots.selectSlotB();
    setValue (Identifiers::input, 3.0f);
    slots.selectSlotB();
    // B was filled with 1.0 at the first switch, so a recall on the second call would have brought
    // that back in place of 3.0.
    EXPECT_EQ (value (Identifiers::input), 3.0f);
}

TEST_F (ABSlotManagerTest, CopyFillsTheOtherSlotWithTheSettingOfThatMoment)
{
    setValue (Identifiers::input, 6.0f);
    slots.copyToOtherSlot();
    EXPECT_TRUE (slots.isCurrentSlotA());
    EXPECT_TRUE (slots.getSlotBInitialised());
    EXPECT_EQ (value (Identifiers::input), 6.0f);

    // A changes after the copy; the store at the switch does not reach B.
    setValue (Identifiers::input, -6.0f);
    slots.selectSlotB();
    // B still holds the 6.0 of the copy; the -6.0 went into A as the switch left it.
    EXPECT_EQ (value (Identifiers::input), 6.0f);
    slots.selectSlotA();
    EXPECT_EQ (value (Identifiers::input), -6.0f);

    // Copy while B is current fills A.
    slots.selectSlotB();
    setValue (Identifiers::input, 1.5f);
    slots.copyToOtherSlot();
    slots.selectSlotA();
    // A held -6.0 until the copy overwrote it with B's 1.5.
    EXPECT_EQ (value (Identifiers::input), 1.5f);
}

TEST_F (ABSlotManagerTest, SlotsAreDeepCopiesAndHostRestoreKeepsThem)
{
    setValue (Identifiers::input, 2.0f);
    slots.selectSlotB();
    setValue (Identifiers::input, 4.0f);

    // The live state shares no node with a slot: changing it leaves the stored slot as it was.
    slots.selectSlotA();
    setValue (Identifiers::input, 8.0f);
    // Parameter changes reach the state tree with a delay. Forcing them in now means that a node
    // shared with slot B would already carry the 8.0 when B is recalled.
    processor.getValueTreeState().copyState(); // flush
    slots.selectSlotB();
    EXPECT_EQ (value (Identifiers::input), 4.0f);

    // A host restore replaces the live setting of the current slot only.
    HostLayer other (juce::AudioProcessor::wrapperType_AAX);
    auto& otherProcessor = dynamic_cast<PluginProcessor&> (other.getProcessor());
    otherProcessor.getValueTreeState().getParameter (Identifiers::input)->setValueNotifyingHost (
        otherProcessor.getValueTreeState().getParameter (Identifiers::input)->convertTo0to1 (-1.0f));
    host.restoreChunk (other.saveChunk());
    EXPECT_EQ (value (Identifiers::input), -1.0f);
    slots.selectSlotA();
    // Leaving B stored the restored -1.0 there, while A still has the 8.0 saved when it was left.
    EXPECT_EQ (value (Identifiers::input), 8.0f);
    slots.selectSlotB();
    EXPECT_EQ (value (Identifiers::input), -1.0f);
    EXPECT_FALSE (savedStateHasSlots());
}
