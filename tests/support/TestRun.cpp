#include "support/TestRun.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include "platform/DocumentsFolder.h"

#include <unistd.h>

int runAllTestsInTemporaryDocumentsFolder()
{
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
