// The preset panel: construction and teardown, the settings file, layout, painting, opening and closing the
// browser, the chevrons and the timers. Loading and the current preset are in MPresetManagerPresets.cpp, the
// tree, the list and the keys in MPresetManagerBrowser.cpp, the file operations in MPresetManagerOperations.cpp.

#include "editor/browser/MPresetManager.h"

#include "common/Identifiers.h"
#include "common/NumberParser.h"
#include "platform/ConfigurationFolder.h"
#include "platform/DocumentsFolder.h"
#include "presets/PresetFolder.h"
#include "processor/PluginProcessor.h"

// The order matters: the tree and the rows are filled first, the callbacks and settings follow,
// then the children are added, and showBrowser (false) runs only when all of them exist, because
// it hides and lays them out.
MPresetManager::MPresetManager (PluginProcessor& p) : processor (p)
{
    const auto documents = DocumentsFolder::getCommonDocuments();
    presetRoot = PresetFolder::rootFolderFor (documents);
    favoritesFolder = PresetFolder::favoritesPathFor (documents);
    // An empty root means there is no documents folder to work in, so nothing is created.
    if (presetRoot != juce::File() && ! presetRoot.isDirectory())
        presetRoot.createDirectory();

    presetTree.setRootItemVisible (true);
    presetTree.setDefaultOpenness (true);
    presetTree.setLookAndFeel (&treeLookAndFeel);

    rebuildTree (juce::File());

    // The model lists no favourites until it knows the root.
    fileListModel.presetRoot = presetRoot;
    fileListModel.setFolder (presetRoot);
    fileList.updateContent();

    fileListModel.onFileClicked = [this] (const juce::File& file)
    {
        loadPreset (file);
        updateDeleteButton();
    };
    // The first click of a double-click has already loaded the preset through onFileClicked; this
    // one loads it again and closes the browser.
    fileListModel.onFileDoubleClicked = [this] (const juce::File& file)
    {
        loadPreset (file);
        showBrowser (false);
    };
    fileListModel.onFavoriteToggled = [this] (const juce::File&) { favoritesToggled(); };
    // "Delete" follows every change of the selection, also the row that opening the browser selects.
    fileListModel.onSelectionChanged = [this] { updateDeleteButton(); };
    // Until this is set the model ignores clicks on rows, star clicks included.
    fileListModel.listBox = &fileList;

    // Without a configuration folder there is no settings file. The model accepts that, and
    // favourites then last only for this panel's lifetime.
    if (const auto location = getSettingsFileLocation(); location != juce::File())
    {
        // A file that cannot be read is kept aside by the settings file: the panel starts with no favourites.
        settingsFileOwner = std::make_unique<PresetSettingsFile> (location, getSettingsOptions());
        settingsFile = settingsFileOwner.get();
    }
    // Must come before loadFavorites, which reads through this pointer.
    fileListModel.settings = settingsFile;
    fileListModel.loadFavorites();

    addAndMakeVisible (presetTree);
    addAndMakeVisible (fileList);
    fileList.setModel (&fileListModel);
    fileList.setMultipleSelectionEnabled (false);
    fileList.setRowSelectedOnMouseDown (true);
    fileList.setMouseMoveSelectsRows (false);

    const juce::Colour dark (0xe6000000), thumb (0xe6808080);
    presetTree.setColour (juce::TreeView::backgroundColourId, dark);
    fileList.setColour (juce::ListBox::backgroundColourId, dark);
    // The colour is also set on each scroll bar, because a JUCE component does not take over its
    // parent's colours by default.
    for (auto* viewport : { presetTree.getViewport(), fileList.getViewport() })
    {
        if (viewport == nullptr)
            continue;
        viewport->setColour (juce::ScrollBar::thumbColourId, thumb);
        viewport->getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, thumb);
        viewport->getHorizontalScrollBar().setColour (juce::ScrollBar::thumbColourId, thumb);
    }

    fileList.onKeyPress = [this] (const juce::KeyPress& key) { return listKeyPressed (key); };
    presetTree.onKeyPress = [this] (const juce::KeyPress& key) { return treeKeyPressed (key); };
    // A star and the current preset go with a preset or folder that a drop moves.
    presetTree.onEntryMoved = [this] (const juce::File& from, const juce::File& to) { followMovedEntry (from, to); };

    setUpButton (savePresetButton, savePresetButtonLAF, "Save");
    setUpButton (newFolderButton, newFolderButtonLAF, "New Fldr");
    setUpButton (deleteButton, deleteButtonLAF, "Delete");
    setUpButton (renameButton, renameButtonLAF, "Rename");
    setUpButton (closeButton, closeButtonLAF, "Close");
    setUpButton (saveAsButton, saveAsButtonLAF, "Save as");
    setUpButton (presetNameButton, presetNameButtonLAF, {});
    setUpButton (previousPresetButton, previousPresetButtonLAF, {});
    setUpButton (nextPresetButton, nextPresetButtonLAF, {});
    previousPresetButtonLAF.showWhilePressed = 1;
    nextPresetButtonLAF.showWhilePressed = 1;
    // These buttons act through onClick. The panel also listens to them, but buttonClicked reacts
    // to the chevrons alone.
    presetNameButton.onClick = [this] { togglePresetBrowser(); };
    closeButton.onClick = [this] { showBrowser (false); };

    // Added last so that they lie above the tree and the list when shown. addAndMakeVisible shows
    // them, so each is hidden again at once.
    for (auto* panel : std::initializer_list<juce::Component*> { &overwriteWarning, &deleteWarning, &renameWarning,
                                                                 &saveAsPanel, &renamePanel })
    {
        addAndMakeVisible (panel);
        panel->setVisible (false);
    }
    saveAsPanel.nameEditor.setLookAndFeel (&textEditorLookAndFeel);
    renamePanel.nameEditor.setLookAndFeel (&textEditorLookAndFeel);

    setWantsKeyboardFocus (true);
    addKeyListener (this);
    setOpaque (false);
    // The panel itself lets clicks through to what lies beneath; its children still receive
    // theirs. Otherwise a closed browser would block the area it covers.
    setInterceptsMouseClicks (false, true);

    startTimer (dotTimer, 500);
    // Fires once: timerCallback stops it at its first tick.
    startTimer (detectionTimer, 1000);

    showBrowser (false);

    // The flag comes from the processor's stored extra values, and any number other than 0 means
    // modified. It drives the red dot.
    processor.presetModified
        = NumberParser::toInt (processor.getExtraValue (Identifiers::presetModifiedState, Identifiers::extraTag), 0) != 0;

    updatePresetName();
    updateDeleteButton();

    connectOperations();
    refreshOperationButtons();
}

MPresetManager::~MPresetManager()
{
    // Timers stop first, so no tick reaches a panel that is being taken apart.
    stopTimer (dotTimer);
    stopTimer (detectionTimer);

    // The list lets go of the model and the callbacks are cleared, so a late selection change
    // cannot call into the panel.
    fileList.setModel (nullptr);
    fileListModel.onFileDoubleClicked = nullptr;
    fileListModel.onSelectionChanged = nullptr;
    // Deletes the items, so the pointers into the tree are cleared directly afterwards. resized
    // relies on a null superRootItem to skip the item layout.
    presetTree.deleteRootItem();
    superRootItem = nullptr;
    favoritesItem = nullptr;
    rootFolderItem = nullptr;
    // A look must be detached before it is destroyed, which is also why the name editors are reset
    // below.
    presetTree.setLookAndFeel (nullptr);

    // The model's plain pointer goes first, then changes still waiting for the delayed save are
    // written, and only then is the file object destroyed.
    fileListModel.settings = nullptr;
    if (settingsFile != nullptr)
        settingsFile->saveIfNeeded();
    settingsFile = nullptr;
    settingsFileOwner.reset();

    saveAsPanel.nameEditor.setLookAndFeel (nullptr);
    renamePanel.nameEditor.setLookAndFeel (nullptr);
    removeKeyListener (this);
}

// Used both to open the settings file and to build its path, so a name changed here changes in
// both places.
juce::PropertiesFile::Options MPresetManager::getSettingsOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = Identifiers::productName + "_Presets";
    options.filenameSuffix = "settings";
    options.folderName = "Brevandt";
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    // A change waits 200 ms before it is written, so quick successive changes can share one write.
    // The destructor saves what is still waiting.
    options.millisecondsBeforeSaving = 200;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    return options;
}

juce::File MPresetManager::getSettingsFileLocation()
{
    const auto base = ConfigurationFolder::getUserConfiguration();
    if (base == juce::File())
        return {};
    const auto options = getSettingsOptions();
    // The suffix is stored without its dot, so the dot is added here.
    return base.getChildFile (options.folderName).getChildFile (options.applicationName + "." + options.filenameSuffix);
}

void MPresetManager::setUpButton (juce::Button& button, LAFs::ButtonLAF& look, const juce::String& text)
{
    button.setClickingTogglesState (true);
    button.setLookAndFeel (&look);
    button.setButtonText (text);
    addAndMakeVisible (button);
    // Every button set up here reports to buttonClicked, in addition to its onClick if it has one.
    button.addListener (this);
}

//==============================================================================
// Layout and painting

void MPresetManager::resized()
{
    const int W = getWidth();
    const int H = getHeight();
    const auto w = (float) W;
    const auto h = (float) H;

    // Design units of the 784-wide editor: x and widths scale by W / 784 (twice the panel's 392).
    const int hB = H * 19 / designHeight;
    // Multiplies before dividing, as x / 784 alone would be 0 in whole numbers. At a width of 1176
    // the name button's 182 and 420 become 273 and 630.
    const auto placeTop = [&] (juce::Button& button, LAFs::ButtonLAF& look, int x, int width)
    {
        button.setBounds (x * W / (2 * designWidth), 0, width * W / (2 * designWidth), hB);
        look.setImageGeometry ((float) button.getWidth(), (float) button.getHeight(), 0.0f, 0.0f, 0.0f, 0.0f);
    };
    placeTop (presetNameButton, presetNameButtonLAF, 182, 420);
    placeTop (previousPresetButton, previousPresetButtonLAF, 150, 30);
    placeTop (nextPresetButton, nextPresetButtonLAF, 604, 30);

    // All five inline panels share this rectangle; a width of 784 gives x = 78 and a width of 627.
    const juce::Rectangle<int> panelArea ((int) (w * 0.1f), (int) (h * 0.3f), (int) (w * 0.8f), (int) (h * 0.4f));
    for (auto* panel : std::initializer_list<juce::Component*> { &overwriteWarning, &deleteWarning, &renameWarning,
                                                                 &saveAsPanel, &renamePanel })
        panel->setBounds (panelArea);

    const int nameHeight = presetNameButton.getHeight();
    // One name height is kept free at the top and one and a half at the bottom for the button row.
    // With a height of 300 and a name height of 20 the lists run from 20 to 270, and the buttons
    // start at 274.
    const int browserHeight = (int) (h - (float) nameHeight * 2.5f);
    presetTree.setBounds (0, nameHeight, (int) (w * 0.4f), browserHeight);
    fileList.setBounds ((int) (w * 0.4f), nameHeight, (int) (w * 0.6f), browserHeight);

    // Set before the items are laid out, since their widths include the indent.
    const int indent = (int) (w * 0.03f);
    if (indent != presetTree.getIndentSize())
        presetTree.setIndentSize (indent);

    if (superRootItem != nullptr)
    {
        const int itemHeight = (int) (h * 0.075f);
        // At a width of 784 the base is 156.8 and the indent 23, so an item at depth 2 becomes
        // 156.8 + 46, truncated to 202.
        layOutTreeItems (*superRootItem, 0, itemHeight, w * 0.2f, presetTree.getIndentSize());
        if (favoritesItem != nullptr)
        {
            favoritesItem->itemHeight = itemHeight;
            favoritesItem->itemWidth = (int) (w * 0.2f + (float) presetTree.getIndentSize());
        }
        // The sizes were written straight into the items, so the tree has to be told to lay itself
        // out again.
        presetTree.itemsChanged();
    }

    // The constructor gets here through showBrowser before the panel has a size; the minimum keeps
    // the row height above zero.
    fileList.setRowHeight (juce::jmax (1, (int) (h * 0.075f)));

    juce::Button* bottomRow[] = { &newFolderButton, &savePresetButton, &saveAsButton,
                                  &renameButton, &deleteButton, &closeButton };
    LAFs::ButtonLAF* bottomLooks[] = { &newFolderButtonLAF, &savePresetButtonLAF, &saveAsButtonLAF,
                                       &renameButtonLAF, &deleteButtonLAF, &closeButtonLAF };
    for (int i = 0; i < 6; ++i)
    {
        // Each start is computed from the full width, so rounding does not add up: at 784 the
        // buttons start at 0, 130, 261 and so on up to 653, each 130 wide.
        bottomRow[i]->setBounds ((int) ((double) W / 6.0 * i), (int) (h - (float) hB * 1.3f), W / 6, hB);
        bottomLooks[i]->setImageGeometry ((float) bottomRow[i]->getWidth(), (float) bottomRow[i]->getHeight(),
                                          0.0f, 0.0f, 0.0f, 0.0f);
    }
}

void MPresetManager::layOutTreeItems (MTreeViewItem& item, int depth, int height, float width, int indent)
{
    item.itemHeight = height;
    item.itemWidth = (int) (width + (float) (indent * depth));
    // Visits closed folders too, so their items already have a size when they are opened.
    for (int i = 0; i < item.getNumSubItems(); ++i)
        if (auto* sub = item.getSubItem (i))
            layOutTreeItems (*sub, depth + 1, height, width, indent);
}

void MPresetManager::paint (juce::Graphics& g)
{
    g.setColour (juce::Colours::black.withAlpha (backdropAlpha));
    // The rectangle is as tall as the panel but starts a tenth down; the surplus is clipped. With
    // the browser closed the alpha is 0 and nothing shows.
    g.fillRect (juce::Rectangle<int> (0, (int) ((float) getHeight() * 0.1f), getWidth(), getHeight()));
}

void MPresetManager::paintOverChildren (juce::Graphics& g)
{
    const auto hB = (float) presetNameButton.getHeight();
    // The Close button's visibility stands for "browser open", here and in togglePresetBrowser.
    if (closeButton.isVisible())
    {
        g.setColour (juce::Colour (0xb2d3d3d3));
        g.drawRect (juce::Rectangle<float> (0.0f, hB, (float) getWidth(), (float) getHeight()), 1.0f);
    }

    // Drawn over the children, as the dot sits on the name button's top left corner. With a button
    // height of 20 it is 8 wide.
    if (processor.presetModified)
    {
        g.setColour (juce::Colour (0xffff0000));
        g.fillEllipse ((float) presetNameButton.getX(), (float) presetNameButton.getY(), hB / 2.5f, hB / 2.5f);
    }
}

//==============================================================================
// Opening and closing, buttons, keys and timers

void MPresetManager::hideInlinePanels()
{
    for (auto* panel : std::initializer_list<juce::Component*> { &saveAsPanel, &overwriteWarning, &deleteWarning,
                                                                 &renamePanel, &renameWarning })
        panel->setVisible (false);
}

// The single place that switches the browser's parts together. The name button and the chevrons
// are not in the list and stay visible. Inline panels close either way, so none is left over from
// the last time.
void MPresetManager::showBrowser (bool show)
{
    for (auto* child : std::initializer_list<juce::Component*> { &presetTree, &fileList, &newFolderButton,
                                                                 &renameButton, &closeButton, &saveAsButton,
                                                                 &savePresetButton, &deleteButton })
        child->setVisible (show);

    hideInlinePanels();

    backdropAlpha = show ? 0.7f : 0.0f;
    repaint();
    resized();
}

void MPresetManager::togglePresetBrowser()
{
    const auto file = getRecordedPresetFile();
    // With no recorded file the button's text and the current path stay as they were.
    if (const auto name = file.getFileNameWithoutExtension(); name.isNotEmpty())
    {
        presetNameButton.setButtonText (name);
        currentPresetPath = file.getFullPathName();
    }

    revealFile (file);
    showBrowser (! closeButton.isVisible());

    hideInlinePanels();
    resized();
    // Focus can go only to a component that is showing, so this comes after showBrowser; the list
    // then receives the keys.
    if (fileList.isVisible())
        fileList.grabKeyboardFocus();
}

void MPresetManager::buttonClicked (juce::Button* button)
{
    if (button != &previousPresetButton && button != &nextPresetButton)
        return;

    // The chevrons step through the current preset's own folder, whatever the browser shows.
    const auto folder = juce::File (currentPresetPath).getParentDirectory();
    rebuildTree (folder);
    fileListModel.setFolder (folder);
    fileList.updateContent();
    // No row is selected when the current preset is not in the folder's list. Selecting from code
    // loads nothing, since loading hangs on a click.
    if (const int row = fileListModel.indexOfFile (currentPresetPath); row >= 0)
        fileList.selectRow (row);
    loadAdjacentPreset (button == &previousPresetButton ? -1 : 1);
    // Gives the items of the rebuilt tree their sizes.
    resized();
}

bool MPresetManager::keyPressed (const juce::KeyPress& key)
{
    const int code = key.getKeyCode();
    // Without a save handler the key counts as unused and is passed on.
    if (key.getModifiers().isCtrlDown() && (code == 's' || code == 'S') && saveShortcut)
    {
        saveShortcut();
        return true;
    }
    return false;
}

void MPresetManager::timerCallback (int timerID)
{
    if (timerID == dotTimer)
    {
        // The modified flag is a plain value that announces no change, so the dot's square is
        // repainted twice a second. It must match the size in paintOverChildren.
        const int size = (int) ((float) presetNameButton.getHeight() / 2.5f);
        repaint (presetNameButton.getX(), presetNameButton.getY(), size, size);
    }
    else if (timerID == detectionTimer)
    {
        // Stopped before the watch starts, so the watch is started once, about a second after
        // construction.
        stopTimer (detectionTimer);
        processor.startPresetChangeWatch();
    }
}
