#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/widgets/ButtonLAF.h"
#include "presets/FavoritesTreeItem.h"
#include "presets/LookAndFeel_MTree.h"
#include "presets/MListBox.h"
#include "presets/MListBoxModel.h"
#include "presets/MTreeView.h"
#include "presets/MTreeViewItem.h"
#include "presets/SaveAsInlinePanel.h"
#include "presets/SuperRootItem.h"
#include "presets/TreeEditorLAF.h"
#include "presets/WarningInlinePanel.h"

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
    and preset files dropped from outside are imported.

    The current preset is recorded in the state ("EXTRA" setting bv_k307_presetname: the path relative to the
    preset root, without the extension); a record that would lead outside the preset root names no preset.
    Each load marks presetChangedFlag, which the editor takes up to refresh its view.

    The red dot: after every load, save or reset the panel stops the processor's change watch (its timer 0)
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

    //==============================================================================
    // Preset operations: the bottom row's "Save", "Save as", "Rename", "New Fldr" and "Delete" and the Ctrl+S
    // key. connectOperations (end of construction) gives each of those buttons its onClick and sets
    // saveShortcut. A button without an onClick stays disabled; while saveShortcut is empty Ctrl+S is not used.
    void connectOperations();
    std::function<void()> saveShortcut;
    /** Enables the bottom row's buttons that have an operation, as far as the folder or favourites allow. */
    void refreshOperationButtons();

    //==============================================================================
    static constexpr int designWidth = 392;
    static constexpr int designHeight = 281;
    static constexpr int dotTimer = 0;
    static constexpr int detectionTimer = 3;

    int presetChangedFlag = 0;
    juce::String currentPresetPath;
    std::unique_ptr<juce::PropertiesFile> settingsFileOwner;
    juce::PropertiesFile* settingsFile = nullptr;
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

    /** The settings file of the preset manager: the user's configuration folder, "Brevandt", product name +
        "_Presets.settings" (JUCE's XML properties file). */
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

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MPresetManager)
};
