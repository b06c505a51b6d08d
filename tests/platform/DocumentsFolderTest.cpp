/*
 * Checks where the documents folder lies with and without an override. The override is shared by
 * the whole test process, so both tests remember the folder they found and set it again.
 */
#include <gtest/gtest.h>

#include "platform/DocumentsFolder.h"
#include "presets/PresetFolder.h"

TEST (DocumentsFolder, TestsRunInATemporaryFolderAndTheOverrideCanMove)
{
    const auto duringTests = DocumentsFolder::getCommonDocuments();
    EXPECT_TRUE (duringTests.isAChildOf (juce::File::getSpecialLocation (juce::File::tempDirectory)));

    const auto elsewhere = duringTests.getChildFile ("elsewhere");
    DocumentsFolder::setOverride (elsewhere);
    EXPECT_EQ (DocumentsFolder::getCommonDocuments(), elsewhere);
    EXPECT_EQ (PresetFolder().getRootFolder(),
               elsewhere.getChildFile ("Brevandt").getChildFile ("K307 Quiltane Tape").getChildFile ("Presets"));
    // Without this, later tests would work in the folder chosen here.
    DocumentsFolder::setOverride (duringTests);
}

TEST (DocumentsFolder, WithoutAnOverrideItIsAFolderTheUserOwns)
{
    const auto duringTests = DocumentsFolder::getCommonDocuments();
    DocumentsFolder::clearOverride();
    const auto real = DocumentsFolder::getCommonDocuments();
    // Put back before the expectation below, so the real folder is in force just long enough to
    // read its path.
    DocumentsFolder::setOverride (duringTests);

    // Only looked at, never written: it lies in the user's home, not in a system folder.
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    EXPECT_TRUE (real == home || real.isAChildOf (home)) << real.getFullPathName();
}
