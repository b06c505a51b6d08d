/*
 * Works out where presets are kept and which files count as presets. Both paths derive from the
 * common documents folder; an empty one gives an empty root, for which the listings add nothing.
 * One suffix test decides what is listed, and the Default preset is then looked up by name in the
 * finished list.
 */
#include "presets/PresetFolder.h"

#include "common/Identifiers.h"
#include "platform/DocumentsFolder.h"

PresetFolder::PresetFolder() : rootFolder (rootFolderFor (DocumentsFolder::getCommonDocuments())) {}

juce::File PresetFolder::rootFolderFor (const juce::File& commonDocuments)
{
    // Without this test a path would be built on an empty folder; favoritesPathFor relies on the
    // empty result.
    if (commonDocuments == juce::File())
        return {};
    return commonDocuments.getChildFile (Identifiers::makerFolder + Identifiers::productName + "/Presets");
}

juce::File PresetFolder::favoritesPathFor (const juce::File& commonDocuments)
{
    const auto root = rootFolderFor (commonDocuments);
    return root == juce::File() ? juce::File() : root.getChildFile ("FAV");
}

void PresetFolder::appendPresetFilesIn (const juce::File& folder, juce::Array<juce::File>& files)
{
    if (folder == juce::File() || ! folder.isDirectory())
        return;

    // Listed whole and filtered here: the file system's wildcard match is case-sensitive on Linux.
    juce::Array<juce::File> entries;
    folder.findChildFiles (entries, juce::File::findFiles, false, "*");
    for (const auto& entry : entries)
        if (hasPresetExtension (entry))
            files.add (entry);
}

bool PresetFolder::hasPresetExtension (const juce::File& file)
{
    return file.getFileName().endsWithIgnoreCase (Identifiers::presetExtension);
}

juce::String PresetFolder::getDefaultPresetFileName()
{
    return "Default" + Identifiers::presetExtension;
}

bool PresetFolder::isDefaultPresetFile (const juce::File& file)
{
    return file.getFileName().equalsIgnoreCase (getDefaultPresetFileName());
}

int PresetFolder::indexOfDefaultPreset (const juce::Array<juce::File>& files)
{
    // An exact match ends the search, a variant is only remembered. With variants at 1 and 3 and
    // the exact name at 4 the result is 4; without the exact name it is 1.
    const auto exactName = getDefaultPresetFileName();
    int caseVariant = -1;
    for (int i = 0; i < files.size(); ++i)
    {
        const auto name = files.getReference (i).getFileName();
        if (name == exactName)
            return i;
        if (caseVariant < 0 && name.equalsIgnoreCase (exactName))
            caseVariant = i;
    }
    return caseVariant;
}

juce::Array<juce::File>& PresetFolder::getPresetFiles (juce::Array<juce::File>& files) const
{
    const int firstNew = files.size();
    appendPresetFilesIn (rootFolder, files);

    // Runs backwards so that a removal shifts only entries already checked, and stops at firstNew
    // so that the caller's own entries stay.
    for (int i = files.size(); --i >= firstNew;)
        if (files.getReference (i).getFileName().startsWithChar ('.'))
            files.remove (i);

    return files;
}

juce::Array<juce::File> PresetFolder::getPresetFiles() const
{
    juce::Array<juce::File> files;
    getPresetFiles (files);
    return files;
}

juce::Array<juce::File> PresetFolder::moveDefaultPresetToFront (juce::Array<juce::File> files)
{
    const int index = indexOfDefaultPreset (files);
    // Skips both -1 (none) and 0 (already first). The other entries may change order: A, B,
    // Default becomes Default, B, A.
    if (index > 0)
        files.swap (0, index);
    return files;
}
