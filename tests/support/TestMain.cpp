/*
 * Hands GoogleTest its command-line flags, then runs the tests while JUCE stays initialised.
 */
#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include "support/TestRun.h"

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    return runAllTestsInTemporaryDocumentsFolder();
}
