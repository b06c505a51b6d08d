/*
 * Checks that warnings reach the innermost active capture and that a one-button box carries the
 * expected options. Captures work by scope: a nested one takes over the handler and gives it back
 * when destroyed.
 */
#include <gtest/gtest.h>

#include "platform/JuceCompat.h"
#include "support/CapturedMessageBoxes.h"

TEST (MessageBoxesTest, CapturesNestAndRestoreTheHandlerBefore)
{
    CapturedMessageBoxes outer;
    {
        CapturedMessageBoxes inner;
        MessageBoxes::showWarning ("Move Folder", "A folder with the same name already exists here.");
        EXPECT_EQ (inner.boxes, (std::vector<CapturedMessageBoxes::Box> {
                                    { "Move Folder", "A folder with the same name already exists here." } }));
    }
    // The inner capture is gone by now, so this box belongs to the outer one. Comparing the whole
    // list also proves that the inner warning did not leak into it.
    MessageBoxes::showWarning ("Import Preset", "Some files could not be copied.");
    EXPECT_EQ (outer.boxes, (std::vector<CapturedMessageBoxes::Box> { { "Import Preset", "Some files could not be copied." } }));
}

TEST (MessageBoxesTest, OkOptionsHaveOneButtonAndTheWarningIcon)
{
    const auto options = JuceCompat::makeOptionsOk (juce::MessageBoxIconType::WarningIcon, "Save Preset",
                                                    "Please enter a name.");
    EXPECT_EQ (options.getIconType(), juce::MessageBoxIconType::WarningIcon);
    EXPECT_EQ (options.getTitle(), "Save Preset");
    EXPECT_EQ (options.getMessage(), "Please enter a name.");
    EXPECT_EQ (options.getNumButtons(), 1);
    EXPECT_EQ (options.getButtonText (0), "OK");
    EXPECT_EQ (options.getAssociatedComponent(), nullptr);
}
