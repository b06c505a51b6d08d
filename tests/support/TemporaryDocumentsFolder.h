#pragma once

#include <juce_core/juce_core.h>

/** Points the common documents folder at a fresh, empty temporary folder for the lifetime of the object, and
    back at the previous one afterwards. Processors created meanwhile keep their presets there. */
class TemporaryDocumentsFolder
{
public:
    TemporaryDocumentsFolder();
    ~TemporaryDocumentsFolder();

    const juce::File& getFolder() const noexcept { return folder; }

    /** The preset root below this documents folder (not created). */
    juce::File getPresetRoot() const;

private:
    juce::File previous;
    juce::File folder;

    JUCE_DECLARE_NON_COPYABLE (TemporaryDocumentsFolder)
};
