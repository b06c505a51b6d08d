#include "presets/PresetFolder.h"

#include "platform/DocumentsFolder.h"
#include "processor/Identifiers.h"

PresetFolder::PresetFolder() : rootFolder (rootFolderFor (DocumentsFolder::getCommonDocuments())) {}

juce::File PresetFolder::rootFolderFor (const juce::File& commonDocuments)
{
    if (commonDocuments == juce::File())
        return {};
    return commonDocuments.getChildFile (Identifiers::makerFolder + Identifiers::productName + "/Presets");
}

juce::Array<juce::File>& PresetFolder::getPresetFiles (juce::Array<juce::File>& files) const
{
    return files;
}

juce::Array<juce::File> PresetFolder::moveDefaultPresetToFront (juce::Array<juce::File> files)
{
    return files;
}
