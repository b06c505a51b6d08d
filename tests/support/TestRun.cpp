#include "support/TestRun.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include "platform/ConfigurationFolder.h"
#include "platform/DocumentsFolder.h"
#include "platform/MessageBoxes.h"
#include "presets/PresetTrash.h"

#include <unistd.h>

int runAllTestsInTemporaryDocumentsFolder()
{
    // Test cases run as parallel processes: the process id keeps their folders apart.
    auto documents = juce::File::getSpecialLocation (juce::File::tempDirectory)
                         .getChildFile ("k307-tests-" + juce::String (getpid()))
                         .getNonexistentChildFile ("documents", "", false);
    documents.createDirectory();
    DocumentsFolder::setOverride (documents);
    // Settings files (the preset browser's favourites) go there too.
    ConfigurationFolder::setOverride (documents.getParentDirectory().getChildFile ("config"));
    // Nor the user's trash, nor the screen: a message box outside a capture (CapturedMessageBoxes) fails.
    PresetTrash::setLocationOverride (documents.getParentDirectory().getChildFile ("trash"));
    MessageBoxes::setHandler ([] (const juce::String& title, const juce::String& message)
                              { ADD_FAILURE() << "message box shown: \"" << title << "\": \"" << message << "\""; });

    const int result = RUN_ALL_TESTS();

    MessageBoxes::setHandler ({});
    PresetTrash::setLocationOverride ({});
    ConfigurationFolder::clearOverride();
    DocumentsFolder::clearOverride();
    documents.getParentDirectory().deleteRecursively();
    return result;
}
