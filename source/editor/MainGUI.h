#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "common/Identifiers.h"
#include "editor/BWLimiterGRMeter.h"
#include "editor/BandGUI.h"
#include "editor/IOMeter.h"
#include "editor/StaticRCComponent.h"
#include "editor/widgets/ButtonLAF.h"
#include "editor/widgets/FilmStrip.h"
#include "editor/widgets/MSlider.h"
#include "editor/widgets/MToggleButton.h"
#include "editor/widgets/SliderLAF.h"
#include "editor/widgets/SliderLinker.h"
#include "editor/widgets/ToastMessage.h"

#include <memory>
#include <vector>

class PluginProcessor;

/** The tape machine's front panel, the always-visible middle page of the editor (784 x 255 design units): two
    VU meters with the calibration screw between them, the INPUT and OUTPUT knobs with their link, the SHLF
    section (LO and HI switches and gains, PRE/POST), the BIAS section (LO and HI switches and amounts), the
    Tape SW keys between the big knobs and the FORMULA and IPS keys on the right.

    Controls bound to host parameters carry the parameter's identifier as their name. The page keeps the meter
    theme, the link state and the screw position as stored settings; the theme and the screw also go into
    every preset file, written in steps so that a click never waits for the library. Every 250 ms it greys out
    the switches that have no effect under Bypass or Tape SW, and after a stored view setting it flips the
    hidden InfoDump parameter.

    Public members the rest of the editor uses: meterThemeButton (the theme toggle: set it with
    juce::sendNotification and the page swaps its overlays and meter faces), linkButton (set with
    juce::sendNotification, it couples or uncouples INPUT and OUTPUT and stores the link), rangeSlider (the EQ
    view's range, "bv_k307_srcgainrange_sldr"), ipsSlider and tapeModeSlider (driven by the deck page's keys),
    the four section-switch looks for the colour-blind swap and the four section knobs for the Ctrl+Alt gesture.

    While the link is on, the user's gestures on INPUT move OUTPUT the other way (the linker); values from the
    host, a preset or a restored state move only their own knob.

    The page also builds, but never shows, the five dynamic-EQ band panels, the EQ response view with its
    range and band-select sliders, the gain-reduction meter and a message bubble. Message thread only.
*/
class MainGUI : public juce::AudioProcessorEditor,
                public juce::Button::Listener,
                public juce::Slider::Listener,
                public juce::MultiTimer
{
public:
    explicit MainGUI (PluginProcessor& processor);
    ~MainGUI() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseMove (const juce::MouseEvent&) override {}
    void mouseEnter (const juce::MouseEvent&) override {}
    void mouseExit (const juce::MouseEvent&) override {}
    void mouseDrag (const juce::MouseEvent&) override {}
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override {}
    void timerCallback (int timerID) override;
    void buttonClicked (juce::Button*) override;
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;

    /** Design size of the page and of its background image (twice the design size). */
    static constexpr int designWidth = 784, designHeight = 255;
    static constexpr int imageWidth = 1568, imageHeight = 510;
    static constexpr int pageTimer = 0;
    static constexpr int pageTimerIntervalMs = 250;

    // Drawn resampled once for their size (the meters repaint over them), decoded only to be resampled.
    FilmStrip mainBackground { backgroundName, 1 };
    FilmStrip bypassOverlay, classicOverlay;
    PluginProcessor& pluginProcessor;
    LAFs::ButtonLAF hitAreaLook { 0, 0, false };
    juce::ToggleButton infoDumpButton;
    IOMeter leftMeter, rightMeter;
    LAFs::SliderLAF inputLook { 3, 0 };
    MSlider inputSlider { Identifiers::input };
    LAFs::SliderLAF outputLook { 2, 0 };
    MSlider outputSlider { Identifiers::output };
    LAFs::ButtonLAF linkLook { 33, 0, false };
    juce::ToggleButton linkButton;
    LAFs::ButtonLAF lowShelfLook { 2, 0, false };
    MToggleButton lowShelfButton { Identifiers::lowShelfActive };
    LAFs::SliderLAF lowShelfGainLook { 10, 0 };
    MSlider lowShelfGainSlider { Identifiers::lowShelfGain };
    LAFs::ButtonLAF highShelfLook { 2, 0, false };
    MToggleButton highShelfButton { Identifiers::highShelfActive };
    LAFs::SliderLAF highShelfGainLook { 11, 0 };
    MSlider highShelfGainSlider { Identifiers::highShelfGain };
    LAFs::ButtonLAF lowBiasLook { 2, 0, false };
    MToggleButton lowBiasButton { Identifiers::lowBiasActive };
    LAFs::SliderLAF lowBiasAmountLook { 10, 0 };
    MSlider lowBiasSlider { Identifiers::lowBias };
    LAFs::ButtonLAF highBiasLook { 2, 0, false };
    MToggleButton highBiasButton { Identifiers::highBiasActive };
    LAFs::SliderLAF highBiasAmountLook { 11, 0 };
    MSlider highBiasSlider { Identifiers::highBias };
    LAFs::SliderLAF tapeModeLook { 18, 1 };
    MSlider tapeModeSlider { Identifiers::tapeMode };
    LAFs::SliderLAF formulaLook { 20, 1 };
    MSlider formulaSlider { Identifiers::tapeModel };
    LAFs::SliderLAF ipsLook { 19, 1 };
    MSlider ipsSlider { Identifiers::tapeIps };
    LAFs::SliderLAF shelfPositionLook { 21, 0 };
    MSlider shelfPositionSlider { Identifiers::shelfPosition };
    MToggleButton preButton, postButton;
    SliderLinker linker { pluginProcessor, &inputSlider, &outputSlider };
    MToggleButton meterThemeButton;
    LAFs::SliderLAF screwLook { 29, 0 };
    MSlider screwSlider { Identifiers::vuScrew };

    // Built with the page, never put on screen.
    juce::OwnedArray<BandGUI> bandPanels;
    MSlider rangeSlider { Identifiers::sourceGainRange };
    MSlider bandSelectSlider { Identifiers::bandSwitch };
    StaticRCComponent responseView;
    meters::BWLimiterGRMeter gainReductionMeter;
    ToastMessage toast;

private:
    struct Attachment
    {
        std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> button;
        std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> slider;
    };

    void attach (const juce::String& parameterID, juce::Button& button);
    void attach (const juce::String& parameterID, juce::Slider& slider);
    void setUpSlider (juce::Slider& slider, LAFs::SliderLAF& look);
    void setUpButton (juce::Button& button, LAFs::ButtonLAF& look);
    void updateSwitchOverlays();
    void updateInactiveLooks();
    void applyMeterTheme();
    void showBandPanel (int band);
    void storeScrew();
    MeterValueGetter rmsGetter (int meter);
    MeterValueGetter peakGetter (int meter, int monoMeter);

    bool bypassShown = false;

    // The resources of the three pictures, which name their resampled copies.
    static constexpr const char* backgroundName = "main_background_png";
    const char* bypassOverlayName = "";
    const char* classicOverlayName = "";

    // Destroyed first.
    std::vector<Attachment> attachments;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainGUI)
};
