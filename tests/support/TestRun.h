#pragma once

/** Runs every registered test with the documents folder, the settings folder and the trash pointed at fresh
    temporary folders, which are removed afterwards: no test may touch the real documents folder, settings or
    trash. A message box that no test
    captures fails the test that shows it. Call from main after InitGoogleTest, with JUCE's
    GUI initialised. Returns the result of RUN_ALL_TESTS. */
int runAllTestsInTemporaryDocumentsFolder();
