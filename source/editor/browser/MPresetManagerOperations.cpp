// The preset panel's file operations: "Save" (with its overwrite question), "Save as", "Rename" of presets and
// folders, "New Fldr", "Delete" and Ctrl+S, with their inline questions, notices and message boxes.

#include "editor/browser/MPresetManager.h"

#include "common/Identifiers.h"
#include "platform/MessageBoxes.h"
#include "presets/ChildFile.h"
#include "presets/PresetFileIO.h"
#include "presets/PresetFileOperations.h"
#include "presets/PresetTrash.h"
#include "processor/PluginProcessor.h"

#include <utility>

namespace
{
const juce::String defaultPresetName ("Default");

/** The preset file of a cleaned name: the name as typed, dots included, plus the extension. */
juce::File presetFileFor (const juce::File& folder, const juce::String& cleanName)
{
    return ChildFile::of (folder, cleanName + Identifiers::presetExtension);
}

bool isTaken (const juce::File& file)
{
    return file.exists() || file.isSymbolicLink();
}

/** The first preset file of the name that is free, as "Name(2)", "Name(3)"... A name that already ends with a
    number in brackets counts on from that number. */
juce::File nonexistentPresetFile (const juce::File& folder, const juce::String& cleanName)
{
    auto file = presetFileFor (folder, cleanName);
    if (! isTaken (file))
        return file;

    auto prefix = cleanName;
    int number = 1;
    if (prefix.trim().endsWithChar (')'))
    {
        const int open = prefix.lastIndexOfChar ('(');
        const int close = prefix.lastIndexOfChar (')');
        if (open > 0 && close > open && prefix.substring (open + 1, close).containsOnly ("0123456789"))
        {
            number = prefix.substring (open + 1, close).getIntValue();
            prefix = prefix.substring (0, open);
        }
    }

    do
        file = presetFileFor (folder, prefix + "(" + juce::String (++number) + ")");
    while (isTaken (file));
    return file;
}

/** Whether anything at all is inside the folder (hidden entries too). Only the folder itself is listed, so no
    link inside it is followed. */
bool hasAnyEntry (const juce::File& folder)
{
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
    {
        juce::ignoreUnused (entry);
        return true;
    }
    return false;
}

void hideIfEnabled (juce::Component& panel)
{
    if (panel.isEnabled())
        panel.setVisible (false);
}

void showSaveMessage (const juce::String& message)
{
    MessageBoxes::showWarning ("Save Preset", message);
}

struct RenameMessages
{
    const char* title;
    const char* taken;
    const char* failed;
};

/** Gives the file or folder the target's name without ever replacing another entry, and shows the message box
    when the name is reserved or taken or the move fails. A new letter case of its own name is a rename; a
    separate entry whose name differs only in letter case stays as it is. True when the entry was renamed. */
bool renameWithoutReplacing (const juce::File& entry, const juce::File& target, bool nameReserved,
                             const RenameMessages& messages)
{
    const auto refuse = [&messages] { MessageBoxes::showWarning (messages.title, messages.taken); };
    if (nameReserved || (isTaken (target) && ! target.getFileName().equalsIgnoreCase (entry.getFileName())))
    {
        refuse();
        return false;
    }

    PresetFileOperations::Result result;
    {
        const juce::ScopedLock sl (PresetFileIO::getWriteLock());
        result = PresetFileOperations::moveNoReplace (entry, target);
    }
    if (result == PresetFileOperations::Result::targetExists)
    {
        refuse();
        return false;
    }
    if (result != PresetFileOperations::Result::done)
    {
        MessageBoxes::showWarning (messages.title, messages.failed);
        return false;
    }
    return true;
}
} // namespace

//==============================================================================
// Connections

void MPresetManager::connectOperations()
{
    savePresetButton.onClick = [this] { saveButtonClicked(); };
    saveAsButton.onClick = [this] { openSaveAsPanel(); };
    renameButton.onClick = [this] { renameButtonClicked(); };
    newFolderButton.onClick = [this] { createNewFolder(); };
    deleteButton.onClick = [this] { deleteButtonClicked(); };
    saveShortcut = [this] { confirmOverwrite(); };

    saveAsPanel.onSave = [this] (juce::String name) { confirmSaveAsPanel (name); };
    saveAsPanel.onCancel = [this]
    {
        hideIfEnabled (saveAsPanel);
        pendingSaveAction = nullptr;
        repaint();
    };

    renamePanel.onSave = [this] (juce::String name)
    {
        renamePreset (name);
        renamePanel.setVisible (false);
    };
    renamePanel.onCancel = [this]
    {
        hideIfEnabled (renamePanel);
        renameTarget = juce::File();
        resized();
    };

    overwriteWarning.onConfirm = [this] { confirmOverwrite(); };
    overwriteWarning.onCancel = [this]
    {
        hideIfEnabled (overwriteWarning);
        pendingAction = nullptr;
        overwriteTarget = juce::File();
        resized();
    };

    deleteWarning.onConfirm = [this]
    {
        deleteConfirmed();
        deleteWarning.setVisible (false);
    };
    deleteWarning.onCancel = [this]
    {
        hideIfEnabled (deleteWarning);
        deleteTarget = juce::File();
        resized();
    };

    renameWarning.onConfirm = [this]
    {
        renamePanel.setVisible (false);
        renameWarning.setVisible (false);
    };
    renameWarning.onCancel = renameWarning.onConfirm;
}

void MPresetManager::refreshOperationButtons()
{
    savePresetButton.setEnabled (savePresetButton.onClick != nullptr);
    saveAsButton.setEnabled (saveAsButton.onClick != nullptr);
    renameButton.setEnabled (renameButton.onClick != nullptr);
    newFolderButton.setEnabled (newFolderButton.onClick != nullptr && ! fileListModel.showingFavorites);
    updateDeleteButton();
}

//==============================================================================
// Helpers

juce::String MPresetManager::makeLegalPresetName (const juce::String& name)
{
    // Control characters go: a line break would split the preset's path in the favourites list, which keeps
    // one path per line. A leading "~" stays: the name is only ever a plain entry of its folder (ChildFile).
    juce::String visible;
    for (auto p = name.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p >= 0x20 && *p != 0x7f)
            visible += *p;

    // Leading dots would hide the file from every listing.
    return juce::File::createLegalFileName (visible.trim()).trimCharactersAtEnd (". ").trimCharactersAtStart (". ");
}

juce::File MPresetManager::getSelectedFile() const
{
    if (fileList.getNumSelectedRows() == 0)
        return {};
    return fileListModel.getFile (fileList.getSelectedRow (0));
}

bool MPresetManager::isPresetRoot (const juce::File& folder) const
{
    return folder.getFullPathName() == presetRoot.getFullPathName()
        || folder.getFullPathName().equalsIgnoreCase (presetRoot.getFullPathName());
}

bool MPresetManager::isInsideLibrary (const juce::File& fileOrFolder) const
{
    if (presetRoot == juce::File() || ! fileOrFolder.isAChildOf (presetRoot))
        return false;

    // Below the root as written, and as the file system reads it: "Presets/.." starts like a path inside it.
    for (auto entry = fileOrFolder; entry != presetRoot; entry = entry.getParentDirectory())
        if (! ChildFile::isPlainName (entry.getFileName()))
            return false;
    return true;
}

void MPresetManager::showWarning (WarningInlinePanel& panel, const juce::String& text, bool singleButton)
{
    // One panel at a time: a question never waits unseen below another panel.
    hideInlinePanels();
    panel.setSingleButton (singleButton);
    panel.showMessage (text);
}

void MPresetManager::relistAndSelect (const juce::File& file)
{
    if (fileListModel.showingFavorites)
        fileListModel.showFavorites (true);
    else
        fileListModel.setFolder (fileListModel.currentFolder);
    fileList.updateContent();

    if (const int row = fileListModel.indexOfFile (file.getFullPathName()); row >= 0)
        fileList.selectRow (row);
}

bool MPresetManager::writeState (const juce::File& file)
{
    juce::MemoryBlock data;
    processor.getStateInformation (data);
    // An empty state would leave an empty preset: the file is kept as it is.
    if (data.isEmpty())
        return false;

    const juce::ScopedLock sl (PresetFileIO::getWriteLock());
    return PresetFileIO::writeFile (file, data);
}

//==============================================================================
// Save, save as and overwrite

void MPresetManager::saveButtonClicked()
{
    pendingAction = nullptr;
    overwriteTarget = juce::File();

    if (fileList.getNumSelectedRows() > 0)
    {
        const auto file = getSelectedFile();
        if (file == juce::File() || ! file.existsAsFile() || ! isInsideLibrary (file))
            return;

        showWarning (overwriteWarning, "Overwrite the preset '" + file.getFileNameWithoutExtension() + "'?", false);
        overwriteTarget = file;
        return;
    }

    const auto name = getCurrentPresetName();
    if (name.isNotEmpty() && fileListModel.currentFolder.isDirectory())
    {
        pendingSaveAction = [this] (juce::String typed) { saveWithOverwriteCheck (typed); };
        hideInlinePanels();
        saveAsPanel.show (name);
        return;
    }

    showWarning (overwriteWarning, "Pick a preset to save!", true);
}

void MPresetManager::openSaveAsPanel()
{
    pendingSaveAction = nullptr;

    if (saveAsPanel.isVisible())
    {
        saveAsPanel.setVisible (false);
        resized();
        return;
    }

    auto name = getCurrentPresetName();
    if (name.isEmpty())
        name = "New Preset";
    hideInlinePanels();
    saveAsPanel.show (name);
}

void MPresetManager::confirmSaveAsPanel (juce::String name)
{
    if (pendingSaveAction)
    {
        const auto action = std::exchange (pendingSaveAction, nullptr);
        action (name);
        return;
    }
    saveAsNewPreset (name);
}

juce::File MPresetManager::presetFileToSave (const juce::String& name)
{
    const auto folder = fileListModel.currentFolder;
    if (! folder.isDirectory() || ! (isPresetRoot (folder) || isInsideLibrary (folder)))
    {
        showSaveMessage ("Destination folder is invalid.");
        return {};
    }

    const auto clean = makeLegalPresetName (name);
    if (clean.isEmpty())
    {
        showSaveMessage ("Please enter a name.");
        return {};
    }

    const auto file = presetFileFor (folder, clean);
    if (file == juce::File())
    {
        showSaveMessage ("Please enter a name.");
        return {};
    }
    // The library has one Default preset: another letter case of its name would make a second one.
    if (isPresetRoot (folder) && clean.equalsIgnoreCase (defaultPresetName) && ! file.existsAsFile())
    {
        showSaveMessage ("A file with that name already exists.");
        return {};
    }
    return file;
}

void MPresetManager::saveWithOverwriteCheck (juce::String name)
{
    const auto file = presetFileToSave (name);
    if (file == juce::File())
        return;

    if (file.existsAsFile())
    {
        hideIfEnabled (saveAsPanel);
        pendingAction = [this, file] { overwritePreset (file); };
        showWarning (overwriteWarning, "Overwrite the preset '" + file.getFileNameWithoutExtension() + "'?", false);
        overwriteTarget = juce::File();
        resized();
        return;
    }

    overwritePreset (file);
}

void MPresetManager::confirmOverwrite()
{
    if (pendingAction)
    {
        const auto action = std::exchange (pendingAction, nullptr);
        action();
        return;
    }

    // The open question names its file: that one is written, whatever row was clicked since.
    if (overwriteWarning.isVisible() && overwriteTarget != juce::File())
    {
        const auto file = std::exchange (overwriteTarget, juce::File());
        if (file.existsAsFile())
            overwritePreset (file);
        else
            overwriteWarning.setVisible (false);
        return;
    }
    overwriteTarget = juce::File();

    if (fileList.getNumSelectedRows() == 0)
    {
        overwriteWarning.setVisible (false);
        return;
    }

    if (const auto file = getSelectedFile(); file != juce::File() && file.existsAsFile())
        overwritePreset (file);
}

void MPresetManager::overwritePreset (const juce::File& file)
{
    if (! isInsideLibrary (file))
        return;

    resetRedDot();
    // Recorded first, so that the state written names its own file.
    setCurrentPreset (file, true);

    if (writeState (file))
    {
        relistAndSelect (file);
        showBrowser (false);
        return;
    }

    overwriteWarning.setVisible (false);
    MessageBoxes::showWarning (juce::translate ("Error whilst saving"),
                               juce::translate ("Couldn't overwrite the selected preset!"));
}

void MPresetManager::saveAsNewPreset (juce::String name)
{
    auto file = presetFileToSave (name);
    if (file == juce::File())
        return;
    if (file.existsAsFile())
        file = nonexistentPresetFile (file.getParentDirectory(), file.getFileNameWithoutExtension());

    resetRedDot();
    setCurrentPreset (file, true);

    if (! writeState (file))
    {
        showSaveMessage ("Couldn't write the preset file.");
        return;
    }

    relistAndSelect (file);
    showBrowser (false);
    hideIfEnabled (saveAsPanel);
    resized();
}

//==============================================================================
// Rename

void MPresetManager::renameButtonClicked()
{
    if (fileList.getNumSelectedRows() > 0)
    {
        const auto file = getSelectedFile();
        if (file == juce::File() || ! file.existsAsFile())
            return;

        if (file.getFileNameWithoutExtension().equalsIgnoreCase (defaultPresetName))
        {
            showWarning (renameWarning, "Cannot rename the Default Preset!", true);
            return;
        }
        renameWarning.setSingleButton (false);
    }
    startRename();
}

void MPresetManager::startRename()
{
    if (fileList.getNumSelectedRows() == 0)
    {
        const auto folder = fileListModel.currentFolder;
        if (! isPresetRoot (folder) && isInsideLibrary (folder) && folder.isDirectory())
        {
            renameTarget = folder;
            toggleRenamePanel (folder.getFileName());
        }
        return;
    }

    if (const auto file = getSelectedFile(); file != juce::File() && file.existsAsFile() && isInsideLibrary (file))
    {
        renameTarget = file;
        toggleRenamePanel (file.getFileNameWithoutExtension());
    }
}

void MPresetManager::toggleRenamePanel (const juce::String& name)
{
    if (! renamePanel.isVisible())
    {
        hideInlinePanels();
        renamePanel.show (name);
    }
    else
    {
        renamePanel.setVisible (false);
        renameTarget = juce::File();
    }
    resized();
}

void MPresetManager::renamePreset (juce::String newName)
{
    // The file or folder that the panel was opened for, whatever row was clicked since.
    const auto target = std::exchange (renameTarget, juce::File());
    if (target == juce::File())
        return;

    if (target.isDirectory())
        renameFolder (target, newName);
    else
        renamePresetFile (target, newName);
}

void MPresetManager::renameFolder (const juce::File& folder, const juce::String& newName)
{
    if (isPresetRoot (folder) || ! isInsideLibrary (folder) || ! folder.isDirectory())
        return;

    const auto clean = makeLegalPresetName (newName);
    if (clean.isEmpty())
        return;

    const auto parent = folder.getParentDirectory();
    const auto target = ChildFile::of (parent, clean);
    if (target.getFullPathName() == folder.getFullPathName())
        return;

    // The tree's favourites entry stands for this name in the root: a folder called so could never be opened.
    const bool reserved = isPresetRoot (parent) && clean.equalsIgnoreCase (favoritesFolder.getFileName());
    if (! renameWithoutReplacing (folder, target, reserved,
                                  { "Rename Folder", "A folder with that name already exists.", "Could not rename folder." }))
        return;
    // The stars and the current preset inside go with the folder.
    followMovedEntry (folder, target);

    fileListModel.setFolder (target);
    fileList.updateContent();
    rebuildTree (target);
    resized();
    updateDeleteButton();
}

void MPresetManager::renamePresetFile (const juce::File& file, const juce::String& newName)
{
    if (! file.existsAsFile() || ! isInsideLibrary (file))
        return;

    const auto oldName = file.getFileNameWithoutExtension();
    if (oldName.equalsIgnoreCase (defaultPresetName))
        return;

    const auto clean = makeLegalPresetName (newName);
    if (clean.isEmpty())
        return;

    const auto folder = file.getParentDirectory();
    const auto target = presetFileFor (folder, clean);
    if (target.getFullPathName() == file.getFullPathName())
        return;

    // The Default preset keeps its name to itself.
    const bool reserved = isPresetRoot (folder) && clean.equalsIgnoreCase (defaultPresetName);
    if (! renameWithoutReplacing (file, target, reserved,
                                  { "Rename Preset", "A file with that name already exists.", "Could not rename preset." }))
        return;

    // A favourite stays one under its new name. Paths are compared exactly: a favourite of another file whose
    // name differs only in letter case is not touched.
    const auto oldPath = file.getFullPathName();
    if (fileListModel.favorites.contains (oldPath))
    {
        fileListModel.favorites.removeString (oldPath, false);
        fileListModel.saveFavorites();
        fileListModel.addFavorite (target.getFullPathName());
    }

    relistAndSelect (target);
    repaint();

    // Renaming the current preset renames what the state records.
    const auto current = getRecordedPresetFile();
    if (current != juce::File() && current.getParentDirectory().getFullPathName() == folder.getFullPathName()
        && current.getFileNameWithoutExtension() == oldName)
        setCurrentPreset (target, true);

    if (const int row = fileListModel.indexOfFile (target.getFullPathName()); row >= 0)
        fileList.selectRow (row);
    updateDeleteButton();
}

//==============================================================================
// New folder

void MPresetManager::createNewFolder()
{
    if (fileListModel.showingFavorites)
        return;

    const auto folder = fileListModel.currentFolder;
    if (folder == juce::File() || ! (isPresetRoot (folder) || isInsideLibrary (folder)))
        return;
    if (! folder.exists())
        folder.createDirectory();

    auto candidate = ChildFile::of (folder, "New Folder");
    for (int n = 2; isTaken (candidate); ++n)
        candidate = ChildFile::of (folder, "New Folder (" + juce::String (n) + ")");

    if (candidate == juce::File() || candidate.createDirectory().failed())
    {
        MessageBoxes::showWarning ("New Folder", "Could not create folder.");
        return;
    }

    fileListModel.setFolder (candidate);
    fileList.updateContent();
    rebuildTree (candidate);
    resized();
    if (onFolderSelected)
        onFolderSelected (candidate);
    startRename();
    updateDeleteButton();
}

//==============================================================================
// Delete

void MPresetManager::deleteButtonClicked()
{
    if (fileList.getNumSelectedRows() == 0)
    {
        // The current folder; never the library itself, nor the folder hidden behind the favourites view.
        const auto folder = fileListModel.currentFolder;
        if (fileListModel.showingFavorites || isPresetRoot (folder) || ! isInsideLibrary (folder)
            || ! folder.isDirectory())
            return;

        auto message = "Delete folder '" + folder.getFileName() + "'?";
        if (hasAnyEntry (folder))
            message << " " << juce::String::charToString ((juce::juce_wchar) 13) << " It is not empty";

        showWarning (deleteWarning, message, false);
        deleteTarget = folder;
        return;
    }

    const auto file = getSelectedFile();
    if (file == juce::File() || ! file.existsAsFile() || ! isInsideLibrary (file))
        return;

    if (file.getFileNameWithoutExtension().equalsIgnoreCase (defaultPresetName))
    {
        showWarning (deleteWarning, "Cannot delete the Default Preset!", true);
        deleteTarget = juce::File();
        return;
    }

    showWarning (deleteWarning, "Delete preset '" + file.getFileNameWithoutExtension() + "'?", false);
    deleteTarget = file;
}

void MPresetManager::deleteConfirmed()
{
    // What the question named, whatever row was clicked since.
    const auto target = std::exchange (deleteTarget, juce::File());
    if (target == juce::File() || isPresetRoot (target) || ! isInsideLibrary (target))
        return;

    if (target.isDirectory())
    {
        bool trashed;
        {
            const juce::ScopedLock sl (PresetFileIO::getWriteLock());
            trashed = PresetTrash::moveToTrash (target);
        }
        // Nothing is deleted for good: a folder that cannot go to the trash stays, and the user is told.
        if (! trashed)
        {
            MessageBoxes::showWarning ("Delete Folder", "Could not move folder '" + target.getFileName() + "' to the trash.");
            return;
        }

        const auto parent = target.getParentDirectory();
        fileListModel.setFolder (parent);
        fileList.updateContent();
        rebuildTree (parent);
        resized();
        updateDeleteButton();
        return;
    }

    if (! target.existsAsFile() || target.getFileNameWithoutExtension().equalsIgnoreCase (defaultPresetName))
        return;

    bool trashed;
    {
        const juce::ScopedLock sl (PresetFileIO::getWriteLock());
        trashed = PresetTrash::moveToTrash (target);
    }
    if (! trashed)
    {
        MessageBoxes::showWarning ("Delete Preset", "Could not move preset '" + target.getFileNameWithoutExtension()
                                                        + "' to the trash.");
        return;
    }

    // Its star goes with it (only once it is in the trash: a preset that stays keeps its star).
    const auto path = target.getFullPathName();
    if (fileListModel.favorites.contains (path))
    {
        fileListModel.favorites.removeString (path, false);
        fileListModel.saveFavorites();
    }

    if (fileListModel.showingFavorites)
        fileListModel.showFavorites (true);
    else
        fileListModel.setFolder (fileListModel.currentFolder);
    fileList.updateContent();
    fileList.deselectAllRows();
    updateDeleteButton();
    repaint();
}
