#pragma once

#include <juce_core/juce_core.h>

/** The preset root folder: the common documents folder, the maker folder, the product name and "/Presets". */
class PresetFolder
{
public:
    PresetFolder();

    const juce::File& getRootFolder() const noexcept { return rootFolder; }

    /** Fills the array with every preset file directly inside the root folder, in directory-scan order. */
    juce::Array<juce::File>& getPresetFiles (juce::Array<juce::File>& files) const;

    /** Swaps the Default preset with the first entry. */
    static juce::Array<juce::File> moveDefaultPresetToFront (juce::Array<juce::File> files);

    /** The preset root folder for a given common documents folder (empty when that is empty). */
    static juce::File rootFolderFor (const juce::File& commonDocuments);

private:
    juce::File rootFolder;
};
