#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/widgets/ButtonLAF.h"
#include "editor/browser/FavoritesTreeItem.h"
#include "editor/browser/LookAndFeel_MTree.h"
#include "editor/browser/MListBox.h"
#include "editor/browser/MListBoxModel.h"
#include "editor/browser/MTreeView.h"
#include "editor/browser/MTreeViewItem.h"
#include "editor/browser/SaveAsInlinePanel.h"
#include "editor/browser/SuperRootItem.h"
#include "editor/browser/TreeEditorLAF.h"
#include "editor/browser/WarningInlinePanel.h"
#include "presets/PresetSettingsFile.h"

#include <functional>
#include <memory>

class PluginProcessor;

/** The preset panel at the top centre of the editor window.

    Closed, it is one strip: the current preset's name on a flat button, chevrons left and right of it that
    load the previous and next preset of the current preset's own folder, and a red dot on the name once the
    sound has changed since the preset was loaded or saved. A click on the name opens the browser below the
    strip: the folder tree (favourites first, then the preset library) on the left, the presets of the picked
    folder on the right, and the row "New Fldr", "Save", "Save as", "Rename", "Delete", "Close" at the bottom.
    A click on a preset loads it, a double-click loads it and closes the browser; the arrow keys walk the tree
    and the list. Presets and folders are moved (copied with Shift) by dragging them onto a folder of the tree,
    and preset files dropped from outside are imported. A star and the current preset go with a preset or folder
    that is moved or renamed.

    The current preset is recorded in the state ("EXTRA" setting bv_k307_presetname: the path relative to the
    preset root, without the extension); a record that would lead outside the preset root names no preset.
    Each load marks presetChangedFlag, which the editor takes up to refresh its view.

    The red dot: after every load, save or reset the panel stops the processor's change watch
    and restarts it one second later (timer 3); while it runs the processor marks parameter changes other than
    Bypass, and its timer turns a mark into the shown flag and bv_k307_reddotstate = 1. Timer 0 of the panel
    repaints the dot every half second.

    Timers: 0 (500 ms) for the whole life, 3 (1000 ms, one shot) after each reset. Message thread only.
*/
class MPresetManager : public juce::Component,
                       public juce::DragAndDropContainer,
                       public juce::Button::Listener,
                       public juce::Slider::Listener,
                       public juce::KeyListener,
                       public juce::MultiTimer
{
public:
    using SaveAsInlinePanel = ::SaveAsInlinePanel;
    using WarningInlinePanel = ::WarningInlinePanel;

    explicit MPresetManager (PluginProcessor& processor);
    ~MPresetManager() override;

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;
    void sliderValueChanged (juce::Slider*) override {}
    bool keyPressed (const juce::KeyPress&, juce::Component*) override { return false; }
    void timerCallback (int timerID) override;

    //==============================================================================
    // Called by the editor

    /** Opens or closes the browser; either way the inline panels are hidden. */
    void showBrowser (bool show);
    /** Shows the name of the preset recorded in the state. */
    void updatePresetName();
    /** Rebuilds the tree at the recorded preset's folder, lists that folder, selects the preset's row and
        registers it as the current preset again (after an A/B switch). */
    void revealCurrentPreset();
    /** Clears the modified flag and re-arms its detection one second later. */
    void resetRedDot();
    /** For the AAX wrapper: loads the Default preset when the state holds no stored settings yet. */
    void loadDefaultPresetIfNeeded();

    //==============================================================================
    // Used by the preset operations

    /** Records file as the current preset (the state's record, the name shown, the red dot reset); with
        markChanged the editor is told (presetChangedFlag). */
    void setCurrentPreset (const juce::File& file, bool markChanged);
    /** Loads a preset file into the processor and records it as the current preset. */
    void loadPreset (const juce::File& file);
    /** Loads the list's row after (step 1), before (-1) or at (0) the first selected one. */
    void loadAdjacentPreset (int step);
    /** Recreates the tree's three fixed items and selects the folder (nothing for an empty file). */
    void rebuildTree (const juce::File& folderToSelect);
    /** "Delete" is enabled unless no row is selected while the list shows the preset root or the favourites. */
    void updateDeleteButton();
    /** True when the delete rule allows "Delete" (whether or not an operation is connected to it). */
    bool isDeleteAllowed() const;
    /** The last component of the recorded preset name. */
    juce::String getCurrentPresetName();
    /** Lists the folder (or the favourites, for the favourites path) picked in the tree. */
    void folderSelected (const juce::File& folder);

    /** The preset file that the state records, or an empty file when it names none inside the preset root. */
    juce::File getRecordedPresetFile();

    /** After a preset file or folder was moved or renamed: the favourites and the current-preset record that
        named it, or anything inside it, name the new path (the red dot stays as it is). */
    void followMovedEntry (const juce::File& from, const juce::File& to);

    //==============================================================================
    // Preset operations (MPresetManagerOperations.cpp): the bottom row's "Save", "Save as", "Rename",
    // "New Fldr" and "Delete" and the Ctrl+S key. connectOperations (end of construction) gives each of those
    // buttons its onClick, the inline panels their callbacks, and sets saveShortcut. A button without an
    // onClick stays disabled; while saveShortcut is empty Ctrl+S is not used.
    //
    // The current folder is the folder last listed (fileListModel.currentFolder), the selected file the file
    // of the list's selected row. A question (overwrite, rename, delete) fixes the file or folder it names when
    // it is asked: its check mark acts on that one, whatever row is clicked meanwhile. Files are written
    // through PresetFileIO (a failed write leaves the old file), renamed without ever replacing anything, and
    // deleted into the desktop's trash only. Every operation checks the disk again just before it acts.
    void connectOperations();
    std::function<void()> saveShortcut;
    /** Enables the bottom row's buttons that have an operation, as far as the folder or favourites allow. */
    void refreshOperationButtons();

    /** "Save": with a row selected, asks whether to overwrite that preset; otherwise opens the name panel with
        the current preset's name (saving there asks before it overwrites), or shows "Pick a preset to save!". */
    void saveButtonClicked();
    /** "Save as": opens (or closes) the name panel; the name confirmed there always makes a new file. */
    void openSaveAsPanel();
    /** "Rename": renames the selected preset, or the current folder when no row is selected. */
    void renameButtonClicked();
    /** "New Fldr": makes "New Folder" (or "New Folder (n)") in the current folder and opens its rename. */
    void createNewFolder();
    /** "Delete": asks before moving the selected preset, or the current folder, to the trash. */
    void deleteButtonClicked();

    /** The name panel's check mark. */
    void confirmSaveAsPanel (juce::String name);
    /** The overwrite question's check mark, and Ctrl+S: runs the waiting overwrite, or overwrites the preset
        the question names, or (no question open) the selected preset. */
    void confirmOverwrite();
    /** The rename panel's check mark. */
    void renamePreset (juce::String newName);
    /** The delete question's check mark. */
    void deleteConfirmed();

    /** Writes the state into the named preset of the current folder; asks first when it exists. */
    void saveWithOverwriteCheck (juce::String name);
    /** Writes the state into a new preset of the current folder: the name, or with "(2)", "(3)"... when taken. */
    void saveAsNewPreset (juce::String name);
    /** Records the file as the current preset and writes the state into it. */
    void overwritePreset (const juce::File& file);
    /** Opens the rename panel for the selected preset or the current folder. */
    void startRename();
    void toggleRenamePanel (const juce::String& name);

    /** A typed name made fit for a file name: control characters (line breaks, tabs), surrounding spaces,
        characters that no file name may hold, leading dots and trailing dots and spaces removed. Empty when
        nothing usable is left. Everything else stays as typed, a leading "~" too. */
    static juce::String makeLegalPresetName (const juce::String& name);

    //==============================================================================
    static constexpr int designWidth = 392;
    static constexpr int designHeight = 281;
    static constexpr int dotTimer = 0;
    static constexpr int detectionTimer = 3;

    int presetChangedFlag = 0;
    juce::String currentPresetPath;
    std::unique_ptr<PresetSettingsFile> settingsFileOwner;
    PresetSettingsFile* settingsFile = nullptr;
    std::function<void (const juce::File&)> onFolderSelected;
    LookAndFeel_MTree treeLookAndFeel;
    juce::File presetRoot;
    juce::File favoritesFolder;
    MTreeView presetTree;
    MTreeViewItem* rootFolderItem = nullptr;
    FavoritesTreeItem* favoritesItem = nullptr;
    SuperRootItem* superRootItem = nullptr;
    MListBoxModel fileListModel;
    MListBox fileList;
    LAFs::ButtonLAF newFolderButtonLAF { LAFs::ButtonLAF::textButtonSet, 0, false };
    juce::ToggleButton newFolderButton;
    LAFs::ButtonLAF deleteButtonLAF { LAFs::ButtonLAF::textButtonSet, 0, false };
    juce::ToggleButton deleteButton;
    LAFs::ButtonLAF renameButtonLAF { LAFs::ButtonLAF::textButtonSet, 0, false };
    juce::ToggleButton renameButton;
    LAFs::ButtonLAF closeButtonLAF { LAFs::ButtonLAF::textButtonSet, 0, false };
    juce::ToggleButton closeButton;
    LAFs::ButtonLAF previousPresetButtonLAF { 54, 0, false };
    juce::ToggleButton previousPresetButton;
    LAFs::ButtonLAF nextPresetButtonLAF { 55, 0, false };
    juce::ToggleButton nextPresetButton;
    PluginProcessor& processor;
    LAFs::ButtonLAF presetNameButtonLAF { LAFs::ButtonLAF::textButtonSet, 0, false };
    juce::ToggleButton presetNameButton;
    float backdropAlpha = 0.0f;
    LAFs::ButtonLAF savePresetButtonLAF { LAFs::ButtonLAF::textButtonSet, 0, false };
    juce::ToggleButton savePresetButton;
    WarningInlinePanel overwriteWarning;
    WarningInlinePanel deleteWarning;
    WarningInlinePanel renameWarning;
    LAFs::ButtonLAF saveAsButtonLAF { LAFs::ButtonLAF::textButtonSet, 0, false };
    juce::ToggleButton saveAsButton;
    TreeEditorLAF textEditorLookAndFeel;
    SaveAsInlinePanel saveAsPanel;
    SaveAsInlinePanel renamePanel;
    std::function<void()> pendingAction;
    std::function<void (juce::String)> pendingSaveAction;
    /** What the open overwrite, rename and delete questions name (empty: none, or a notice). */
    juce::File overwriteTarget;
    juce::File renameTarget;
    juce::File deleteTarget;

    /** The settings file of the preset manager: the user's configuration folder, "Brevandt", product name +
        "_Presets.settings" (JUCE's XML properties file, read as outside text: PresetSettingsFile). */
    static juce::PropertiesFile::Options getSettingsOptions();
    static juce::File getSettingsFileLocation();

private:
    void setUpButton (juce::Button& button, LAFs::ButtonLAF& look, const juce::String& text);
    void togglePresetBrowser();
    void revealFile (const juce::File& file);
    void selectFolderInTree (const juce::File& folder);
    void hideInlinePanels();
    void favoritesToggled();
    bool listKeyPressed (const juce::KeyPress& key);
    bool treeKeyPressed (const juce::KeyPress& key);
    void pageTree (int direction);
    /** Reads the file with the bounded read, clears the version and hands the bytes to the processor. */
    void applyPresetFile (const juce::File& file);
    /** The record of a preset file: its path below the preset root without the extension. */
    juce::String recordFor (const juce::File& file) const;
    void layOutTreeItems (MTreeViewItem& item, int depth, int height, float width, int indent);

    /** The selected row's file, or an empty file when no row is selected. */
    juce::File getSelectedFile() const;
    bool isPresetRoot (const juce::File& folder) const;
    bool isInsideLibrary (const juce::File& fileOrFolder) const;
    /** Shows one inline panel's question or notice, with every other panel hidden. */
    void showWarning (WarningInlinePanel& panel, const juce::String& text, bool singleButton);
    /** Lists the current folder (or the favourites) again and selects the file's row when it is listed. */
    void relistAndSelect (const juce::File& file);
    /** Writes the processor's state into the file; false when it could not be written completely. */
    bool writeState (const juce::File& file);
    /** The preset file of the current folder that a typed name saves into; an empty file, with the message box
        shown, when the folder is no folder of the library or the name is empty or reserved. */
    juce::File presetFileToSave (const juce::String& name);
    void renameFolder (const juce::File& folder, const juce::String& newName);
    void renamePresetFile (const juce::File& file, const juce::String& newName);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MPresetManager)
};
