// The preset panel's current preset: the record in the state, the name shown, loading and stepping, the red
// dot and the Default preset of AAX hosts.

#include "editor/browser/MPresetManager.h"

#include "common/Identifiers.h"
#include "presets/ChildFile.h"
#include "presets/PresetFileIO.h"
#include "presets/PresetRecord.h"
#include "processor/PluginProcessor.h"

//==============================================================================
// The current preset

juce::File MPresetManager::getRecordedPresetFile()
{
    const auto record = processor.getExtraValue (Identifiers::presetName, Identifiers::extraTag).toString();
    return PresetRecord::toFile (record, presetRoot);
}

// The record is the path relative to presetRoot with as many characters cut from its end as
// presetExtension has. The ending itself is not checked, so pass only files that carry that
// extension.
juce::String MPresetManager::recordFor (const juce::File& file) const
{
    const auto relative = file.getRelativePathFrom (presetRoot);
    return relative.dropLastCharacters (Identifiers::presetExtension.length());
}

void MPresetManager::setCurrentPreset (const juce::File& file, bool markChanged)
{
    processor.setExtraValue (recordFor (file), Identifiers::presetName, Identifiers::extraTag);
    // Raised when a preset was really loaded; revealCurrentPreset passes false because it only
    // shows the one already recorded.
    if (markChanged)
        presetChangedFlag = 1;
    resetRedDot();

    currentPresetPath = file.getFullPathName();
    presetNameButton.setButtonText (file.getFileNameWithoutExtension());
}

// Takes a moved file or a moved folder alike. Favourites hold absolute paths and the record a
// relative one, so each is rewritten in its own form.
void MPresetManager::followMovedEntry (const juce::File& from, const juce::File& to)
{
    const auto fromPath = from.getFullPathName();
    const auto toPath = to.getFullPathName();
    const auto separator = juce::File::getSeparatorString();
    // The new path of what was at path, or nothing when it was neither the entry nor inside it.
    const auto movedPath = [&] (const juce::String& path)
    {
        if (path == fromPath)
            return toPath;
        // The separator keeps siblings apart: moving /P/Bass must not catch /P/Bass 2/Deep. For a
        // move to /P/Old/Bass, /P/Bass/Deep becomes /P/Old/Bass plus /Deep.
        if (path.startsWith (fromPath + separator))
            return toPath + path.substring (fromPath.length());
        return juce::String();
    };

    bool starsMoved = false;
    for (auto& favourite : fileListModel.favorites)
    {
        if (const auto moved = movedPath (favourite); moved.isNotEmpty())
        {
            favourite = moved;
            starsMoved = true;
        }
    }
    if (starsMoved)
        fileListModel.saveFavorites();

    if (const auto current = getRecordedPresetFile(); current != juce::File())
    {
        if (const auto moved = ChildFile::fromAbsolutePath (movedPath (current.getFullPathName())); moved != juce::File())
        {
            // Written directly rather than through setCurrentPreset, which would also reset the
            // red dot: a move changes where the preset lies, not whether it has been edited.
            processor.setExtraValue (recordFor (moved), Identifiers::presetName, Identifiers::extraTag);
            currentPresetPath = moved.getFullPathName();
            presetNameButton.setButtonText (moved.getFileNameWithoutExtension());
        }
    }
}

void MPresetManager::updatePresetName()
{
    const auto file = getRecordedPresetFile();
    // With no usable record the button and currentPresetPath keep their last values.
    if (const auto name = file.getFileNameWithoutExtension(); name.isNotEmpty())
    {
        presetNameButton.setButtonText (name);
        currentPresetPath = file.getFullPathName();
    }
}

juce::String MPresetManager::getCurrentPresetName()
{
    const auto record = processor.getExtraValue (Identifiers::presetName, Identifiers::extraTag).toString();
    // For "Bass/Deep" the last separator is at 4, so the text from 5 on, "Deep", is returned.
    // Without a separator the index is -1 and the whole record comes back.
    return record.substring (record.lastIndexOfAnyOf ("/\\") + 1);
}

void MPresetManager::revealCurrentPreset()
{
    const auto file = getRecordedPresetFile();
    if (file == juce::File())
    {
        // The record names nothing inside the library: the library itself is shown, nothing is registered.
        rebuildTree (presetRoot);
        fileListModel.setFolder (presetRoot);
        fileList.updateContent();
        resetRedDot();
        repaint();
        return;
    }

    const auto folder = file.getParentDirectory();
    rebuildTree (folder);
    fileListModel.setFolder (folder);
    fileList.updateContent();
    // A file that is not in the list selects no row, yet it is still registered as current below.
    if (const int row = fileListModel.indexOfFile (file.getFullPathName()); row >= 0)
        fileList.selectRow (row);

    setCurrentPreset (file, false);
    repaint();
}

//==============================================================================
// Loading

void MPresetManager::applyPresetFile (const juce::File& file)
{
    // A preset is a few kilobytes: larger files, pipes and devices are never read.
    juce::MemoryBlock data;
    const bool readable = PresetFileIO::readFile (file, data);

    // Must come before the state is loaded; afterwards it would overwrite a version the preset
    // brought with it.
    processor.setExtraValue (0, Identifiers::version, Identifiers::extraTag);
    // A file that is no state of this product leaves the state as it was.
    if (readable)
        processor.setStateInformation (data.getData(), (int) data.getSize());
}

void MPresetManager::loadPreset (const juce::File& file)
{
    if (file == juce::File() || ! file.existsAsFile())
        return;

    applyPresetFile (file);
    // Registered after the load, so that the record names this file whatever the loaded state
    // contains, and the red dot is cleared last.
    setCurrentPreset (file, true);
    repaint();
}

void MPresetManager::loadAdjacentPreset (int step)
{
    // With nothing selected getSelectedRow gives -1: a step of 1 then loads row 0, while a step of
    // -1 gives -2 and is refused. Stepping stops at both ends and does not wrap.
    const int row = fileList.getSelectedRow (0) + step;
    if (row < 0 || row > fileListModel.getNumRows() - 1)
        return;

    const auto file = fileListModel.getFile (row);
    applyPresetFile (file);

    // Setting the folder again may change the rows, so the file is found again by its path instead
    // of reusing the row number.
    fileListModel.setFolder (fileListModel.currentFolder);
    fileList.updateContent();
    if (const int index = fileListModel.indexOfFile (file.getFullPathName()); index >= 0)
        fileList.selectRow (index);

    setCurrentPreset (file, true);
    repaint();
}

//==============================================================================
// The red dot and the Default preset

void MPresetManager::resetRedDot()
{
    processor.setExtraValue (0, Identifiers::presetModifiedState, Identifiers::extraTag);
    processor.presetModified = false;
    processor.stopPresetChangeWatch();
    // Starting a running timer restarts its count, so quick stepping through presets pushes the
    // next tick to a full second after the last one.
    startTimer (detectionTimer, 1000);
    // Cleared after the watch is stopped, so a change noted before that does not linger as
    // pending.
    processor.presetModifiedPending.store (false);
}

void MPresetManager::loadDefaultPresetIfNeeded()
{
    // A state that already has the extra node is kept; the Default preset would replace it.
    if (! processor.wrapperTypeName.equalsIgnoreCase ("AAX")
        || PluginProcessor::stateHasExtraNode (processor.getValueTreeState()))
        return;

    // The loader only borrows these two pointers from the processor, and they are set before
    // loadDefaultPreset runs.
    processor.defaultPresetLoader.apvts = &processor.getValueTreeState();
    processor.defaultPresetLoader.undoManager = &processor.getUndoManager();
    processor.defaultPresetLoader.loadDefaultPreset (processor);
    updatePresetName();
}
