#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include "platform/DocumentsFolder.h"

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    // No test may touch the real documents folder: every test run gets a folder of its own.
    auto documents = juce::File::getSpecialLocation (juce::File::tempDirectory)
                         .getNonexistentChildFile ("k307-tests-documents", "", false);
    documents.createDirectory();
    DocumentsFolder::setOverride (documents);

    const int result = RUN_ALL_TESTS();

    DocumentsFolder::clearOverride();
    documents.deleteRecursively();
    return result;
}
