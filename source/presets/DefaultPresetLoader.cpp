#include "presets/DefaultPresetLoader.h"

#include "common/Identifiers.h"
#include "common/StateBlob.h"
#include "platform/DocumentsFolder.h"
#include "presets/PresetFileIO.h"
#include "presets/PresetFolder.h"

namespace
{
void appendExtra (juce::ValueTree& state, const juce::String& id, const juce::var& value)
{
    juce::ValueTree extra (Identifiers::extraTag);
    extra.setProperty ("id", id, nullptr);
    extra.setProperty ("value", value, nullptr);
    state.appendChild (extra, nullptr);
}
} // namespace

DefaultPresetLoader::DefaultPresetLoader()
    : presetRoot (PresetFolder::rootFolderFor (DocumentsFolder::getCommonDocuments()))
{
    // Without a documents folder there is no root: nothing is created anywhere else.
    if (presetRoot != juce::File() && ! presetRoot.isDirectory())
        presetRoot.createDirectory();
}

juce::Array<juce::File> DefaultPresetLoader::createDefaultPresetIfMissing (juce::Array<juce::File> files)
{
    for (const auto& file : files)
        if (PresetFolder::isDefaultPresetFile (file))
            return files;

    if (apvts == nullptr || presetRoot == juce::File())
        return files;

    const auto target = presetRoot.getChildFile (PresetFolder::getDefaultPresetFileName());
    if (! target.getParentDirectory().isDirectory())
        return files;

    // The new entries go into a copy: when the file cannot be written the live state stays as it was.
    auto state = apvts->copyState();
    appendExtra (state, Identifiers::presetName, "Default");
    appendExtra (state, Identifiers::windowWidth, defaultEditorWidth);
    appendExtra (state, Identifiers::windowHeight, defaultEditorHeight);

    juce::MemoryBlock blob;
    if (auto xml = state.createXml())
        StateBlob::encode (*xml, blob);
    else
        return files;

    {
        const juce::ScopedLock sl (PresetFileIO::getWriteLock());
        // Another instance may have written it meanwhile; never replace an existing file or folder.
        if (! target.exists())
            PresetFileIO::writeFile (target, blob);
    }

    files.add (target);
    return files;
}

void DefaultPresetLoader::loadDefaultPreset (juce::AudioProcessor& processor)
{
    if (presetRoot == juce::File())
        return;

    juce::Array<juce::File> files;
    PresetFolder::appendPresetFilesIn (presetRoot, files);

    files = createDefaultPresetIfMissing (files);

    // When both "Default" and a case variant exist, the exact name is the Default preset.
    const int index = PresetFolder::indexOfDefaultPreset (files);
    if (index < 0)
        return;

    juce::MemoryBlock data;
    if (PresetFileIO::readFile (files.getReference (index), data))
        processor.setStateInformation (data.getData(), (int) data.getSize());
}
