// Main of the editor tests (tests/editor/*), run by CTest under xvfb-run on a 1920 x 1080 screen.

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include "support/TestRun.h"
#include "support/editor/XErrorHandling.h"

#include <iostream>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    if (! EditorTest::installNonFatalXErrorHandler())
        std::cerr << "editor tests: no X library found\n";

    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
    {
        std::cerr << "editor tests need an X display: run them under xvfb-run (ctest does)\n";
        return 1;
    }

    return runAllTestsInTemporaryDocumentsFolder();
}
