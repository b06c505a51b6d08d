#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "editor/BarGUI.h"
#include "editor/PluginGUI.h"
#include "editor/VersionWindowGui.h"
#include "editor/widgets/ButtonLAF.h"
#include "editor/widgets/MSlider.h"
#include "editor/widgets/PopupMenuLookAndFeel.h"
#include "editor/widgets/SliderLAF.h"
#include "editor/browser/MPresetManager.h"

#include <array>
#include <functional>
#include <memory>

class PluginProcessor;

/** The plug-in's window.

    It fills itself with the page container and lays its own header row over the container's header strip:
    the menu button, Bypass, Polarity, Stage Focus, Center SW, the preset manager panel and the A/B pair.
    Its size comes from the stored width and panel states, keeps the aspect 784 : H (H the logical height of
    the panel states) and stays within 90 % of the display. It installs the embedded typeface as the default
    sans-serif face, shows the about card over a blurred picture of itself, refreshes the view after a preset
    load or save and swaps the colour-blind pictures when the option changes. Its menu (PluginEditorMenu.cpp)
    offers the about card, the user guides, the preset folder, the default window size, three options kept
    in every preset file and the VU meter theme.

    Timers: 0 (100 ms) and 8 (50 ms) for the whole life; 18 after a panel transition, for 27 repaints.
*/
class PluginEditor : public juce::AudioProcessorEditor,
                     public juce::Button::Listener,
                     public juce::Slider::Listener,
                     public juce::MultiTimer
{
public:
    explicit PluginEditor (PluginProcessor& processor);
    ~PluginEditor() override;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void moved() override;
    int getControlParameterIndex (juce::Component&) override;
    void buttonClicked (juce::Button*) override;
    void sliderValueChanged (juce::Slider*) override {}
    void timerCallback (int timerID) override;

    /** Sizes the window from the stored width and panel states, within 90 % of the display. */
    void applyStoredSize();
    /** Makes the window resizable within 90 % of the display (and not below the design size where it fits). */
    void updateResizeLimits();
    /** applyStoredSize, the limits and the fixed aspect ratio, then the stored size once more. */
    void updateSizeAndAspect();
    /** Shows or hides the header row and the pages (the about card covers them). */
    void setControlsVisible (bool visible);
    /** The dark point of a panel transition: the new height, the stored width, the new size, the repaints. */
    void finishPanelTransition();
    /** After a preset load or save: the current width stays, the view settings come from the state. */
    void refreshViewSettings();
    /** Takes a blurred picture of the window and asks the next tick to show the about card over it. */
    void showAboutWindow();
    void stampVersion();

    //==============================================================================
    // The menu (PluginEditorMenu.cpp)

    /** Result ids of the menu's items. The user guides have ids 4 to 17 (see userGuides). */
    enum MenuItemId
    {
        aboutItem = 1,
        quickGuidesItem = 3,
        openPresetFolderItem = 18,
        setDefaultSizeItem = 19,
        audioDimmingItem = 20,
        hissDimItem = 21,
        colourBlindItem = 22,
        modernThemeItem = 23,
        classicThemeItem = 24
    };

    /** One user guide: language code, edition (dark or printable) and the menu item that opens it. */
    struct UserGuide
    {
        const char* language;
        bool dark;
        int itemId;
        bool inMenu;
    };
    static constexpr int numUserGuides = 14;
    /** The user guides in the order of userGuidePaths. */
    static const std::array<UserGuide, numUserGuides> userGuides;

    /** The maker's quick-guide page for this product. */
    static const juce::String quickGuideAddress;

    /** The menu as it shows now: the ticks follow the stored options. */
    juce::PopupMenu buildMenu();
    /** What a click on the menu button does: the channel engine's defaults, then the menu at the pointer. */
    void showMenu();
    /** What the menu's completion hands the chosen item to; it reaches the editor only while it exists. */
    std::function<void (int)> makeMenuCallback();
    /** Carries out the chosen item (0: the menu was dismissed). */
    void handleMenuResult (int result);
    /** The user-guide paths below the common documents folder; empty when there is none. */
    void buildUserGuidePaths();
    /** The path of the user guide a menu item opens; empty for any other id. */
    juce::String userGuidePathFor (int itemId) const;
    /** Opens an existing user-guide file with the desktop's application; otherwise the missing-file warning. */
    void openUserGuide (const juce::String& path);
    /** The "WARNING" dialog: "File does not exist!". */
    static void showFileMissingAlert();
    /** "Set Default Size": the width and panel states become those a new instance opens with. */
    void storeLayoutOptions();
    /** The Audio Dimming Transition option as the menu shows it: on unless the Default preset says off. */
    bool isAudioDimmingOn();

    /** The display area used for the size limits: the user area of the display holding the largest part of
        the window, or of all displays; empty when there is no display at all. */
    juce::Rectangle<int> displayArea() const;

    static constexpr int aboutTimer = 0;
    static constexpr int refreshTimer = 8;
    static constexpr int repaintRetryTimer = 18;

    PluginProcessor& processor;
    LAFs::ButtonLAF menuLook { 21, 0, true };
    juce::ToggleButton menuButton;
    PluginGUI pageContainer;
    /** A second lower bar, constructed and destroyed with the editor but never shown: it runs no timers and
        binds no parameters. */
    BarGUI spareLowerBar;
    juce::Rectangle<int> lastDisplayArea;
    juce::PopupMenu editorMenu;
    PopupMenuLookAndFeel popupMenuLookAndFeel;
    /** The menu window while the menu is open (a child of this window). */
    juce::Component::SafePointer<juce::Component> openMenuWindow;
    juce::Image blurredSnapshot;
    juce::Colour veilColour { 0xff232323 };
    VersionWindowGui aboutWindow;
    std::array<juce::String, numUserGuides> userGuidePaths;
    LAFs::ButtonLAF bypassLook { 5, 0, false };
    juce::ToggleButton bypassButton { "bv_k307_bypass_btn" };
    LAFs::ButtonLAF polarityLook { 6, 0, false };
    juce::ToggleButton polarityButton { "bv_k307_pol_btn" };
    LAFs::ButtonLAF hissDimLook { 0, 0, false };
    juce::ToggleButton hissDimButton { "bv_k307_hissdim_sldr" };
    LAFs::SliderLAF stageFocusLook { 28, 2 };
    MSlider stageFocusSlider { "bv_k307_widener_sldr" };
    LAFs::ButtonLAF centerLook { 52, 0, false };
    juce::ToggleButton centerButton { "bv_k307_widenerstage_sldr" };
    MPresetManager presetManager { processor };
    LAFs::ButtonLAF abLook { 19, 0, false };
    juce::ToggleButton abSwitchButton;
    LAFs::ButtonLAF copyLook { 20, 0, true };
    juce::ToggleButton abCopyButton;
    LAFs::SliderLAF mixLook { 4, 3 };
    MSlider mixSlider { "bv_k307_mix_sldr" };
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> polarityAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> bypassAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> hissDimAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> stageFocusAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> centerAttachment;

private:
    void setupButton (juce::Button& button, LAFs::ButtonLAF& look, bool click);
    void setupSlider (juce::Slider& slider, LAFs::SliderLAF& look);
    void placeButton (float x2, float w2, juce::Button& button, LAFs::ButtonLAF& look);
    void installEmbeddedTypeface();
    void startPanelTransition();
    void switchSlot();
    void swapColourBlindLooks();
    bool hasStereoInput() const;
    void toggleAudioDimming();
    void toggleColourBlindMode();
    void selectMeterTheme (bool classic);
    void openPresetFolder();
    void dismissOpenMenu();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginEditor)
};
