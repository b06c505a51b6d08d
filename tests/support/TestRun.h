#pragma once

/** Runs every registered test with the documents folder pointed at a fresh temporary folder, which is removed
    afterwards: no test may touch the real documents folder. Call from main after InitGoogleTest, with JUCE's
    GUI initialised. Returns the result of RUN_ALL_TESTS. */
int runAllTestsInTemporaryDocumentsFolder();
