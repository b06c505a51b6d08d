// The editor's menu: its items and ticks, what each item does, the user guides and their missing-file warning,
// and the stored layout options.

#include "editor/PluginEditor.h"

#include "common/Identifiers.h"
#include "common/ProcessWideValues.h"
#include "common/StaticValueLists.h"
#include "editor/widgets/ThemeMenu.h"
#include "platform/DesktopOpener.h"
#include "platform/DocumentsFolder.h"
#include "presets/PresetFolder.h"
#include "processor/PluginProcessor.h"

#include <cmath>

const std::array<PluginEditor::UserGuide, PluginEditor::numUserGuides> PluginEditor::userGuides { {
    { "EN", true, 12, true },  { "EN", false, 5, true },  { "FR", true, 13, false }, { "FR", false, 6, false },
    { "DE", true, 14, true },  { "DE", false, 7, true },  { "IT", true, 15, false }, { "IT", false, 8, false },
    { "ES", true, 17, false }, { "ES", false, 10, false }, { "JA", true, 16, true }, { "JA", false, 9, true },
    { "ZH", true, 11, false }, { "ZH", false, 4, false },
} };

const juce::String PluginEditor::quickGuideAddress ("https://www.brevandt.example/k307/quick-guide");

namespace
{
/** An option value read as an int is not 0 (a NaN or an infinity counts as not 0). */
bool truncatesToNonZero (float value) noexcept
{
    return ! (std::abs (value) < 1.0f);
}
} // namespace

//==============================================================================
void PluginEditor::buildUserGuidePaths()
{
    const auto documents = DocumentsFolder::getCommonDocuments();
    const auto prefix = Identifiers::makerFolder + Identifiers::productName + "/User Guides/"
                      + Identifiers::productName + " User Guide-";

    for (size_t i = 0; i < userGuides.size(); ++i)
    {
        // Without a documents folder every path stays empty, and choosing a guide shows the warning.
        if (documents == juce::File())
        {
            userGuidePaths[i] = {};
            continue;
        }
        const auto& guide = userGuides[i];
        userGuidePaths[i] = documents.getChildFile (prefix + guide.language + (guide.dark ? "_D.pdf" : ".pdf"))
                                .getFullPathName();
    }
}

juce::String PluginEditor::userGuidePathFor (int itemId) const
{
    for (size_t i = 0; i < userGuides.size(); ++i)
        if (userGuides[i].itemId == itemId)
            return userGuidePaths[i];
    return {};
}

bool PluginEditor::isAudioDimmingOn()
{
    // Stored as on + 1; never stored (0) means the processor's default. A missing entry or Default preset
    // reads as -1 and so as on.
    int a = (int) processor.getDefaultPresetExtraValue (Identifiers::audioDimming, Identifiers::extraTag) - 1;
    if (a == -1)
        a = processor.audioDimmingTransitionDefault;
    return a != 0;
}

juce::PopupMenu PluginEditor::buildMenu()
{
    juce::PopupMenu manuals;
    manuals.addItem (quickGuidesItem, "Quick Guides");
    for (size_t i = 0; i + 1 < userGuides.size(); i += 2)
        if (userGuides[i].inMenu)
            manuals.addSubMenu (userGuides[i].language, buildThemeMenu (userGuides[i].itemId, userGuides[i + 1].itemId));

    const int theme = (int) processor.getExtraValue (Identifiers::meterTheme, Identifiers::extraTag) - 1;
    juce::PopupMenu meterThemes;
    meterThemes.addItem (modernThemeItem, "Modern", true, theme <= 0);
    meterThemes.addItem (classicThemeItem, "Classic ", true, theme > 0);

    juce::PopupMenu menu;
    menu.addItem (aboutItem, "About");
    menu.addSubMenu ("Manuals", manuals);
    menu.addItem (openPresetFolderItem, "Open Preset Folder");
    menu.addItem (setDefaultSizeItem, "Set Default Size");
    menu.addItem (audioDimmingItem, "Audio Dimming Transition", true, isAudioDimmingOn());
    menu.addItem (hissDimItem, "Hiss Dim", true, truncatesToNonZero (ProcessWideValues::hissDim.load()));
    menu.addItem (colourBlindItem, "Colorblind Mode", true,
                  truncatesToNonZero (ProcessWideValues::colourBlindMode.load()));
    menu.addSubMenu ("VU Theme", meterThemes);
    return menu;
}

void PluginEditor::showMenu()
{
    // The channel engine returns to its defaults. Its setter only hands each value to the audio thread, which
    // applies them at the start of its next block.
    for (int i = 0; i < ChannelEngine::numParameters; ++i)
        processor.channelEngine.setParameter (i, i < channelEngineDefaults.size() ? channelEngineDefaults[i] : 0.0f);

    editorMenu.clear();
    popupMenuLookAndFeel.menuFontHeight = 0.02f * (float) getHeight();
    editorMenu = buildMenu();
    editorMenu.setLookAndFeel (&popupMenuLookAndFeel);
    editorMenu.showMenuAsync (juce::PopupMenu::Options().withMousePosition().withParentComponent (this),
                              makeMenuCallback());

    // The menu window is a child of this window; it is closed with it (see dismissOpenMenu).
    openMenuWindow = nullptr;
    if (auto* modal = juce::Component::getCurrentlyModalComponent(); modal != nullptr && isParentOf (modal))
        openMenuWindow = modal;
}

std::function<void (int)> PluginEditor::makeMenuCallback()
{
    return [editor = juce::Component::SafePointer<PluginEditor> (this)] (int result)
    {
        if (auto* e = editor.getComponent())
            e->handleMenuResult (result);
    };
}

void PluginEditor::dismissOpenMenu()
{
    // The menu's completion then reports 0 to a callback whose editor is gone, and the menu window is deleted.
    if (auto* menuWindow = openMenuWindow.getComponent(); menuWindow != nullptr && menuWindow->isCurrentlyModal (false))
    {
        menuWindow->setLookAndFeel (nullptr);
        menuWindow->setVisible (false);
        menuWindow->exitModalState (0);
    }
    openMenuWindow = nullptr;
}

void PluginEditor::handleMenuResult (int result)
{
    switch (result)
    {
        case aboutItem:
            processor.updateHostInfo();
            showAboutWindow();
            break;

        case quickGuidesItem:
            if (quickGuideAddress.isNotEmpty())
                DesktopOpener::open (juce::URL (quickGuideAddress));
            break;

        case openPresetFolderItem:
            openPresetFolder();
            break;

        case setDefaultSizeItem:
            storeLayoutOptions();
            break;

        case audioDimmingItem:
            toggleAudioDimming();
            processor.editorRefreshRequested = true;
            break;

        case hissDimItem:
            // The attachment sets the parameter; the processor's handler keeps the option in every preset.
            hissDimButton.setToggleState (! hissDimButton.getToggleState(), juce::sendNotification);
            break;

        case colourBlindItem:
            toggleColourBlindMode();
            break;

        case modernThemeItem:
        case classicThemeItem:
            selectMeterTheme (result == classicThemeItem);
            break;

        default:
            if (result >= 4 && result <= 17)
                openUserGuide (userGuidePathFor (result));
            break;
    }
}

//==============================================================================
void PluginEditor::openUserGuide (const juce::String& path)
{
    // Opened by the desktop's PDF application; a file with the execute bit is opened too, never run.
    if (path.isNotEmpty() && juce::File::isAbsolutePath (path))
        if (const juce::File guide (path); guide.existsAsFile())
        {
            DesktopOpener::open (guide);
            return;
        }

    showFileMissingAlert();
}

void PluginEditor::showFileMissingAlert()
{
    auto label = std::make_unique<juce::Label> (juce::String(), "File does not exist!");
    label->setJustificationType (juce::Justification::centred);
    label->setColour (juce::Label::textColourId, juce::Colour (0xfff5f5f5));
    label->setSize (300, 200);

    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = "WARNING";
    options.dialogBackgroundColour = juce::Colour (0xff555555);
    options.content.setOwned (label.release());
    options.componentToCentreAround = nullptr;
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = true;
    options.useBottomRightCornerResizer = false;
    options.launchAsync();
}

void PluginEditor::openPresetFolder()
{
    const auto folder = PresetFolder::rootFolderFor (DocumentsFolder::getCommonDocuments());
    if (folder != juce::File() && folder.isDirectory())
        DesktopOpener::open (folder);
}

//==============================================================================
void PluginEditor::storeLayoutOptions()
{
    const juce::var width (getWidth());
    processor.setExtraValue (width, Identifiers::windowWidth, Identifiers::extraTag);
    processor.setDefaultPresetExtraValue (width, Identifiers::windowWidth, Identifiers::extraTag);
    processor.setDefaultPresetExtraValue (juce::var (pageContainer.expandFxButton.getToggleState() ? 2 : 1),
                                          Identifiers::expandFx, Identifiers::extraTag);
    processor.setDefaultPresetExtraValue (juce::var (pageContainer.expandLowerBarButton.getToggleState() ? 2 : 1),
                                          Identifiers::expandLowerBar, Identifiers::extraTag);
    processor.editorRefreshRequested = true;
}

void PluginEditor::toggleAudioDimming()
{
    // The option flips relative to what the tick showed; the processor uses it from the next tape switch on.
    const int next = isAudioDimmingOn() ? 0 : 1;
    processor.setAllPresetsExtraValueInSteps (juce::var (next + 1), Identifiers::audioDimming, Identifiers::extraTag,
                                              juce::var (0));
    processor.parameterChanged (Identifiers::audioDimming, (float) next);
}

void PluginEditor::toggleColourBlindMode()
{
    // Every open editor swaps its pictures at its next refresh tick.
    const float next = ProcessWideValues::colourBlindMode.load() == 0.0f ? 1.0f : 0.0f;
    ProcessWideValues::colourBlindMode.exchange (next);
    processor.setAllPresetsExtraValueInSteps (juce::var ((double) next + 1.0), Identifiers::colourBlind,
                                              Identifiers::extraTag, juce::var (0));
}

void PluginEditor::selectMeterTheme (bool classic)
{
    auto& toggle = pageContainer.mainPage.meterThemeButton;
    toggle.setToggleState (classic, juce::sendNotification);
    const juce::var stored (toggle.getToggleState() ? 2 : 1);
    processor.setExtraValue (stored, Identifiers::meterTheme, Identifiers::extraTag);
    processor.setAllPresetsExtraValueInSteps (stored, Identifiers::meterTheme, Identifiers::extraTag, juce::var (0));
}
