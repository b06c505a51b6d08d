#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "editor/BarGUI.h"
#include "editor/FXGUI.h"
#include "editor/MainGUI.h"
#include "editor/widgets/ButtonLAF.h"
#include "editor/widgets/MSlider.h"
#include "editor/widgets/SliderLAF.h"
#include "editor/widgets/TransitionComponent.h"

#include <memory>

class PluginProcessor;

/** The editor's one content component: a 25-unit header strip painted here, then from top to bottom the FX
    page, the main page and the lower bar.

    The FX page and the lower bar are optional panels, expanded or collapsed by two small toggles; their states
    give the editor's logical height H (787, 630, 457 or 300 design units), which the layout stores in the
    processor. Design units: the container is 784 units wide and H high; a design x or width is scaled by the
    pixel width / 784, a y or height by the pixel height / H, truncated toward zero.

    It also owns the Hiss knob with its lit HISS label, keeps the FX page's 30 IPS lamp in step with the main
    page's IPS switch, and while Ctrl and Alt are held over one of the thirteen continuous controls has the
    processor use that control's neutral value (the control is shown dimmed and disabled) until the keys are
    released.

    The pages are members (fxPage, mainPage, lowerBar), each given the processor; the FX page shows only while
    its panel is expanded, the lower bar likewise (it keeps its bounds while hidden). The FX page's keys drive
    the main page's IPS and Tape SW switches.
*/
class PluginGUI : public juce::AudioProcessorEditor,
                  public juce::Button::Listener,
                  public juce::Slider::Listener,
                  public juce::MultiTimer
{
public:
    explicit PluginGUI (PluginProcessor& processor);
    ~PluginGUI() override;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    void visibilityChanged() override;
    void timerCallback (int timerID) override;
    void sliderValueChanged (juce::Slider*) override;
    void buttonClicked (juce::Button*) override {}
    void mouseDown (const juce::MouseEvent&) override {}
    void mouseUp (const juce::MouseEvent&) override {}

    /** Keeps the 30 IPS lamp of the FX page in step with the main page's IPS switch (lamp on at IPS 0) from now
        on, starting at once. */
    void connectIpsSwitch (juce::Slider& ipsSwitch, juce::Button& thirtyIpsLamp);

    /** Adds a control to those the Ctrl+Alt gesture neutralises (after those added before); it is identified
        to the processor by its component name, its parameter identifier. */
    void addNeutralisableControl (juce::Component& control);

    /** Adds a look whose pictures follow the colour-blind option, reloaded with this image set (in the order
        added; the first one decides whether a swap is due). */
    void addColourBlindLook (LAFs::ButtonLAF& look, int imageSet);
    void addColourBlindLook (LAFs::SliderLAF& look, int imageSet);

    struct ColourBlindLook
    {
        LAFs::ButtonLAF* buttonLook = nullptr;
        LAFs::SliderLAF* sliderLook = nullptr;
        int imageSet = 0;
        int variant() const { return buttonLook != nullptr ? buttonLook->colourBlindVariant : sliderLook->colourBlindVariant; }
    };
    const juce::Array<ColourBlindLook>& getColourBlindLooks() const noexcept { return colourBlindLooks; }

    /** The pages' areas of the last layout, in pixels. */
    juce::Rectangle<int> getFxPageArea() const noexcept { return fxPageArea; }
    juce::Rectangle<int> getMainPageArea() const noexcept { return mainPageArea; }
    juce::Rectangle<int> getLowerBarArea() const noexcept { return lowerBarArea; }

    /** The logical height for the two panel states: 787, minus 330 without the FX panel, minus 157 without the
        lower bar. */
    static float logicalHeightFor (bool fxExpanded, bool lowerBarExpanded) noexcept;

    static constexpr float designWidth = 784.0f;
    static constexpr int ctrlAltTimer = 8;
    static constexpr int ctrlAltIntervalMs = 20;

    PluginProcessor& processor;
    LAFs::ButtonLAF expandFxLook { 46, 0, false };
    juce::ToggleButton expandFxButton;
    LAFs::ButtonLAF expandLowerBarLook { 47, 0, false };
    juce::ToggleButton expandLowerBarButton;
    TransitionComponent transition;
    FXGUI fxPage;
    MainGUI mainPage;
    BarGUI lowerBar;
    juce::Image hissLabelImage;
    juce::Rectangle<float> hissLabelArea;
    LAFs::SliderLAF hissLook { 9, 0 };
    MSlider hissSlider { "bv_k307_hiss_sldr" };
    juce::Image headerImage;
    juce::Image bottomTrimImage;
    int defaultFxExpanded = 1;
    int defaultLowerBarExpanded = 0;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> hissAttachment;

private:
    void setupToggle (juce::ToggleButton& toggle, LAFs::ButtonLAF& look);
    void setupSlider (juce::Slider& slider, LAFs::SliderLAF& look);
    void applyIpsRule();
    juce::Rectangle<float> computeHissLabelArea() const;
    /** The Ctrl+Alt gesture: neutralises a hovered control while both keys are held, restores the neutralised
        ones once both are up. */
    void handleCtrlAlt();
    void disableHoveredControl (juce::Component& a, juce::Component& b, juce::ModifierKeys keys);
    void enableControl (juce::Component& a, juce::Component& b, juce::ModifierKeys keys);
    void setNeutralised (juce::Component& control, bool neutralised);
    /** Gives every neutralised control its own value back (the editor closes or hides the controls). */
    void restoreNeutralisedControls();

    juce::Array<juce::Component::SafePointer<juce::Component>> neutralisableControls;
    juce::Array<ColourBlindLook> colourBlindLooks;
    juce::Component::SafePointer<juce::Slider> ipsSwitch;
    juce::Component::SafePointer<juce::Button> thirtyIpsLamp;
    juce::Rectangle<int> fxPageArea, mainPageArea, lowerBarArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginGUI)
};
