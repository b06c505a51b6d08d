#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include "platform/DocumentsFolder.h"

#include <unistd.h>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    // No test may touch the real documents folder: every test run gets a folder of its own.
    // Test cases run as parallel processes: the process id keeps their folders apart.
    auto documents = juce::File::getSpecialLocation (juce::File::tempDirectory)
                         .getChildFile ("k307-tests-" + juce::String (getpid()))
                         .getNonexistentChildFile ("documents", "", false);
    documents.createDirectory();
    DocumentsFolder::setOverride (documents);

    const int result = RUN_ALL_TESTS();

    DocumentsFolder::clearOverride();
    documents.getParentDirectory().deleteRecursively();
    return result;
}
