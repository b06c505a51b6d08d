#pragma once

#include <juce_core/juce_core.h>

/** A folder that tests put in place of the one the system gives (an empty file: none). Read and set from any
    thread. */
class FolderOverride
{
public:
    juce::File get() const
    {
        const juce::ScopedLock sl (lock);
        return folder;
    }

    void set (const juce::File& newFolder)
    {
        const juce::ScopedLock sl (lock);
        folder = newFolder;
    }

private:
    juce::CriticalSection lock;
    juce::File folder;
};
