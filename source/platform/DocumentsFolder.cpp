/*
 * Finds the documents folder, trying the override first, then the system's answer, then a folder
 * inside the user's home.
 */
#include "platform/DocumentsFolder.h"

#include "platform/FolderOverride.h"

namespace
{
FolderOverride& documentsOverride()
{
    static FolderOverride folder;
    return folder;
}
} // namespace

juce::File DocumentsFolder::getCommonDocuments()
{
    if (const auto folder = documentsOverride().get(); folder != juce::File())
        return folder;

    auto folder = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    if (folder == juce::File() || ! folder.isDirectory())
    {
        const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
        if (home == juce::File() || ! home.isDirectory())
            return {};
        // This path is returned without checking that it exists, so callers must be ready to
        // create it. Only a missing home folder gives an empty result.
        folder = home.getChildFile ("Documents");
    }
    return folder;
}

void DocumentsFolder::setOverride (const juce::File& folder)
{
    documentsOverride().set (folder);
}

void DocumentsFolder::clearOverride()
{
    setOverride (juce::File());
}
