#pragma once

#include <juce_core/juce_core.h>

/** The preset root folder: the common documents folder, the maker folder, the product name and "/Presets".
    It lists the preset files directly inside the root; it never creates the folder.
*/
class PresetFolder
{
public:
    PresetFolder();

    const juce::File& getRootFolder() const noexcept { return rootFolder; }

    /** Appends every preset file directly inside the root folder, in directory-scan order, without files whose
        names begin with "."; a missing folder adds nothing. Returns the same array. */
    juce::Array<juce::File>& getPresetFiles (juce::Array<juce::File>& files) const;

    /** The preset files of the root folder in a fresh array. */
    juce::Array<juce::File> getPresetFiles() const;

    /** Swaps the Default preset with the first entry; unchanged when there is none. When the list holds both
        "Default" and a variant differing only in letter case, the exact name is the Default preset. */
    static juce::Array<juce::File> moveDefaultPresetToFront (juce::Array<juce::File> files);

    /** Appends every file directly inside the folder whose name ends in the preset extension in any letter case
        (".k307preset" too), dot-names included, in directory-scan order; a missing folder adds nothing. Every
        listing of preset files goes through here, so that all of them see the same files. */
    static void appendPresetFilesIn (const juce::File& folder, juce::Array<juce::File>& files);

    /** True when the file's name ends in the preset extension, in any letter case. */
    static bool hasPresetExtension (const juce::File& file);

    /** True when the file's name is "Default" with the preset extension, in any letter case. */
    static bool isDefaultPresetFile (const juce::File& file);

    /** Index of the Default preset in the list (the exact name first, else the first case variant), or -1. */
    static int indexOfDefaultPreset (const juce::Array<juce::File>& files);

    /** "Default" followed by the preset extension. */
    static juce::String getDefaultPresetFileName();

    /** The preset root folder for a given common documents folder (empty when that is empty). */
    static juce::File rootFolderFor (const juce::File& commonDocuments);

    /** The path that the preset browser reserves for its favourites: "FAV" below the preset root (empty when
        the common documents folder is empty). No folder of that name is made or read. */
    static juce::File favoritesPathFor (const juce::File& commonDocuments);

private:
    juce::File rootFolder;
};
