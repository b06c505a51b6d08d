#include "platform/DocumentsFolder.h"

namespace
{
juce::CriticalSection& overrideLock()
{
    static juce::CriticalSection lock;
    return lock;
}

juce::File& overrideFolder()
{
    static juce::File folder;
    return folder;
}
} // namespace

juce::File DocumentsFolder::getCommonDocuments()
{
    {
        const juce::ScopedLock sl (overrideLock());
        if (overrideFolder() != juce::File())
            return overrideFolder();
    }

    auto folder = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    if (folder == juce::File() || ! folder.isDirectory())
    {
        const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
        if (home == juce::File() || ! home.isDirectory())
            return {};
        folder = home.getChildFile ("Documents");
    }
    return folder;
}

void DocumentsFolder::setOverride (const juce::File& folder)
{
    const juce::ScopedLock sl (overrideLock());
    overrideFolder() = folder;
}

void DocumentsFolder::clearOverride()
{
    setOverride (juce::File());
}
