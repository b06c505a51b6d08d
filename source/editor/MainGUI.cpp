/*
 * Builds the front panel's controls, binds them to host parameters and keeps their pictures in
 * step with values changed elsewhere. The constructor depends on its order: attachments load the
 * parameter values into the controls, the page then registers as listener, and what a callback
 * would have set is applied by hand. Later changes arrive through the slider and button callbacks
 * and through a timer that polls the processor. Looks are compared before they are changed, so
 * that polling costs little while nothing moves.
 */
#include "editor/MainGUI.h"

#include "processor/PluginProcessor.h"

#include <cmath>

namespace
{
// Step through the flat identifier table: band index 2 takes entries 26 to 38 (2 * 13 + 0 to 2 *
// 13 + 12), so five bands need at least 65 entries in band order.
constexpr int valuesPerBand = 13;
}

MainGUI::MainGUI (PluginProcessor& p)
    : juce::AudioProcessorEditor (p),
      pluginProcessor (p),
      leftMeter (p, rmsGetter (0), peakGetter (0, 0), rmsGetter (2), peakGetter (2, 2), 0),
      rightMeter (p, rmsGetter (1), peakGetter (1, 0), rmsGetter (3), peakGetter (3, 2), 1),
      responseView (p),
      gainReductionMeter ([this] { return (float) pluginProcessor.meters.gainReduction.load(); },
                          [this] { return (float) pluginProcessor.meters.gainReduction.load(); },
                          [this] { return (float) pluginProcessor.meters.spareMeterValue; })
{
    infoDumpButton.setName (Identifiers::infoDump);
    linkButton.setName (Identifiers::sliderLink);

    for (int band = 0; band < 5; ++band)
    {
        juce::StringArray ids;
        for (int i = 0; i < valuesPerBand; ++i)
            ids.add (Identifiers::bandSettings[band * valuesPerBand + i]);
        bandPanels.add (new BandGUI (p, "Band " + juce::String (band + 1), ids));
    }

    // Binding comes before setUpSlider and setUpButton add this page as listener, so the values
    // the attachments push in reach no callback of a half-built page.
    attach (Identifiers::infoDump, infoDumpButton);
    attach (Identifiers::input, inputSlider);
    attach (Identifiers::output, outputSlider);
    attach (Identifiers::shelfPosition, shelfPositionSlider);
    attach (Identifiers::lowShelfActive, lowShelfButton);
    attach (Identifiers::lowShelfGain, lowShelfGainSlider);
    attach (Identifiers::highShelfActive, highShelfButton);
    attach (Identifiers::highShelfGain, highShelfGainSlider);
    attach (Identifiers::tapeIps, ipsSlider);
    attach (Identifiers::tapeMode, tapeModeSlider);
    attach (Identifiers::tapeModel, formulaSlider);
    attach (Identifiers::lowBiasActive, lowBiasButton);
    attach (Identifiers::lowBias, lowBiasSlider);
    attach (Identifiers::highBiasActive, highBiasButton);
    attach (Identifiers::highBias, highBiasSlider);

    // The panel covers the whole page at the editor's fixed aspect ratio, so nothing behind it shows.
    setOpaque (mainBackground.isValid());

    leftMeter.partnerSwitch = &rightMeter.rawInputSwitch;
    rightMeter.partnerSwitch = &leftMeter.rawInputSwitch;
    addAndMakeVisible (leftMeter);
    addAndMakeVisible (rightMeter);

    addMouseListener (this, true);

    startTimer (pageTimer, pageTimerIntervalMs);
    // The direct call greys the switches at once rather than 250 ms later; it reads
    // tapeModeSlider, so it has to follow the attachments.
    timerCallback (pageTimer);

    // The link: stored as state + 1; never stored means linked.
    const int link = (int) pluginProcessor.getExtraValue (Identifiers::sliderLink, Identifiers::extraTag) - 1;
    // Stored 2 gives 1, linked; stored 1 gives 0, unlinked; a missing value gives -1, which is
    // turned into 1. The silent set skips buttonClicked, which would store the link again and
    // request a refresh, so the linker is told by hand below.
    linkButton.setToggleState ((link == -1 ? 1 : link) != 0, juce::dontSendNotification);
    setUpButton (linkButton, linkLook);
    linker.setLinked (linkButton.getToggleState());

    setUpSlider (inputSlider, inputLook);
    setUpSlider (outputSlider, outputLook);
    setUpSlider (shelfPositionSlider, shelfPositionLook);
    shelfPositionLook.showValueLabel = false;
    setUpButton (preButton, hitAreaLook);
    setUpButton (postButton, hitAreaLook);

    lowShelfButton.hitArea = { 0.3f, 0.0f, 0.8f, 1.0f };
    lowBiasButton.hitArea = { 0.3f, 0.0f, 0.8f, 1.0f };
    highShelfButton.hitArea = { 0.0f, 0.0f, 0.75f, 1.0f };
    highBiasButton.hitArea = { 0.0f, 0.0f, 0.75f, 1.0f };
    setUpButton (lowShelfButton, lowShelfLook);
    setUpButton (highShelfButton, highShelfLook);
    setUpButton (lowBiasButton, lowBiasLook);
    setUpButton (highBiasButton, highBiasLook);

    setUpSlider (lowShelfGainSlider, lowShelfGainLook);
    setUpSlider (highShelfGainSlider, highShelfGainLook);
    setUpSlider (lowBiasSlider, lowBiasAmountLook);
    setUpSlider (highBiasSlider, highBiasAmountLook);
    setUpSlider (tapeModeSlider, tapeModeLook);
    setUpSlider (formulaSlider, formulaLook);
    setUpSlider (ipsSlider, ipsLook);

    // The gains were loaded before the page listened to their sliders, so the switch overlays have
    // not seen them yet.
    updateSwitchOverlays();

    // The meter theme: stored as theme + 1, 0 or missing meaning Modern.
    const int theme = juce::jmax (0, (int) pluginProcessor.getExtraValue (Identifiers::meterTheme, Identifiers::extraTag) - 1);
    meterThemeButton.setClickingTogglesState (true);
    meterThemeButton.addListener (this);
    meterThemeButton.setToggleState (theme != 0, juce::dontSendNotification);
    // Called by hand because a toggle left at off sends no notification, and the Modern theme
    // needs its bypass overlay loaded as well.
    buttonClicked (&meterThemeButton);

    const double screw = pluginProcessor.getExtraValue (Identifiers::vuScrew, Identifiers::extraTag);
    screwSlider.setRange (-5.0, 5.0, 0.1);
    // The range is set first so that setValue clamps to it: a stored 7 becomes 5, while a NaN or
    // infinity becomes 0. The listener is added later, hence the explicit setBallistics calls.
    screwSlider.setValue (std::isfinite (screw) ? screw : 0.0, juce::dontSendNotification);
    screwSlider.setDoubleClickReturnValue (true, 0.0);
    setUpSlider (screwSlider, screwLook);
    leftMeter.setBallistics ((float) screwSlider.getValue());
    rightMeter.setBallistics ((float) screwSlider.getValue());

    // The never-shown parts: the EQ view's range and band selectors and the panel of the selected band.
    const double range = pluginProcessor.getExtraValue (Identifiers::sourceGainRange, Identifiers::extraTag);
    rangeSlider.setRange (1.0, 12.0);
    rangeSlider.setValue (std::isfinite (range) ? range : 1.0, juce::dontSendNotification);
    rangeSlider.addListener (this);
    bandSelectSlider.setRange (1.0, 5.0, 1.0);
    bandSelectSlider.setValue (pluginProcessor.params.bandSw.load(), juce::dontSendNotification);
    bandSelectSlider.addListener (this);
    responseView.bandSelector = &bandSelectSlider;
    showBandPanel ((int) bandSelectSlider.getValue());
}

MainGUI::~MainGUI()
{
    stopTimer (pageTimer);
    removeMouseListener (this);
    meterThemeButton.removeListener (this);
    responseView.bandSelector = nullptr;
    attachments.clear();
}

void MainGUI::attach (const juce::String& parameterID, juce::Button& button)
{
    auto& state = pluginProcessor.getValueTreeState();
    if (state.getParameter (parameterID) != nullptr)
        attachments.push_back ({ std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (state, parameterID, button), nullptr });
}

// A SliderAttachment also gives the slider its parameter's range, which is why the attached
// sliders get no setRange call on this page.
void MainGUI::attach (const juce::String& parameterID, juce::Slider& slider)
{
    auto& state = pluginProcessor.getValueTreeState();
    if (state.getParameter (parameterID) != nullptr)
        attachments.push_back ({ nullptr, std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (state, parameterID, slider) });
}

// The slider does not own its look. Each look is declared ahead of its control in the class and so
// outlives it; keep that order for new controls.
void MainGUI::setUpSlider (juce::Slider& slider, LAFs::SliderLAF& look)
{
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setLookAndFeel (&look);
    slider.addListener (this);
    addAndMakeVisible (slider);
}

void MainGUI::setUpButton (juce::Button& button, LAFs::ButtonLAF& look)
{
    button.setClickingTogglesState (true);
    button.setLookAndFeel (&look);
    addAndMakeVisible (button);
    button.addListener (this);
}

MeterValueGetter MainGUI::rmsGetter (int meter)
{
    return [this, meter] { return (float) pluginProcessor.meters.readRms (meter); };
}

// The channel count is asked at each call, so a changed input layout takes effect without
// rebuilding the meters: peakGetter (1, 0) reads index 1 with two input channels and index 0 with
// one.
MeterValueGetter MainGUI::peakGetter (int meter, int monoMeter)
{
    // A mono input: the right meter's peak needles follow the left channel's ramps.
    return [this, meter, monoMeter]
    { return (float) pluginProcessor.meters.getPeak (pluginProcessor.getMainBusNumInputChannels() > 1 ? meter : monoMeter); };
}

//==============================================================================
void MainGUI::timerCallback (int timerID)
{
    if (timerID != pageTimer)
        return;

    if (pluginProcessor.editorRefreshRequested)
    {
        // Cleared before the click, so requests made between two ticks collapse into one flip and
        // a later one waits for the next tick.
        pluginProcessor.editorRefreshRequested = false;
        infoDumpButton.triggerClick();
    }

    updateInactiveLooks();

    // Bypass changed by the host or the header: the unlit bridge comes or goes.
    const bool bypassed = pluginProcessor.params.bypass.load() != 0.0f;
    if (bypassed != bypassShown)
    {
        bypassShown = bypassed;
        repaint();
    }
}

void MainGUI::updateInactiveLooks()
{
    const int t = (int) tapeModeSlider.getValue();
    const int b = (int) pluginProcessor.params.bypass.load();

    // Only a change is passed on: each call repaints its control.
    auto setSlider = [] (LAFs::SliderLAF& look, bool inactive)
    {
        if ((look.inactive != 0) != inactive)
            look.setInactive (inactive);
    };
    auto setButton = [] (LAFs::ButtonLAF& look, bool inactive)
    {
        // A greyed-out section switch shows no amber overlay either, or it would still look lit.
        look.overlaySuppressed = inactive ? 1 : 0;
        const bool shownInactive = look.frames.size() > 1 && look.onImage == look.frames.getReference (0);
        if (shownInactive != inactive)
            look.setInactive (inactive);
    };

    // Tape SW at 1 without bypass greys the IPS and FORMULA keys only; bypass greys these, the
    // Tape SW keys and the five button looks.
    setSlider (ipsLook, t != 0 || b != 0);
    setSlider (formulaLook, t != 0 || b != 0);
    setSlider (tapeModeLook, b != 0);
    for (auto* look : { &linkLook, &lowShelfLook, &highShelfLook, &lowBiasLook, &highBiasLook })
        setButton (*look, b != 0);
}

void MainGUI::updateSwitchOverlays()
{
    const std::pair<LAFs::ButtonLAF*, juce::Slider*> pairs[] = { { &lowShelfLook, &lowShelfGainSlider },
                                                                  { &highShelfLook, &highShelfGainSlider },
                                                                  { &lowBiasLook, &lowBiasSlider },
                                                                  { &highBiasLook, &highBiasSlider } };
    for (const auto& [look, slider] : pairs)
    {
        // The look keeps the value truncated to hundredths; an unchanged one needs no repaint.
        const auto block = (float) (int) (slider->getValue() * 100.0) / 100.0f;
        // 1.234 and 1.239 both cut to 1.23, so moving between them repaints nothing. The formula
        // has to match the look's own truncation for this test to work.
        if (block != look->overlayBlock)
            look->setLinkedValue (*slider);
    }
}

// Takes a band number counted from 1: band 3 shows bandPanels[2], and a number outside 1 to 5
// hides all panels. Listening is switched off on the chosen panel too, with a notification so that
// listeners of a lit button see it go off.
void MainGUI::showBandPanel (int band)
{
    for (int i = 0; i < bandPanels.size(); ++i)
    {
        bandPanels[i]->setVisible (i + 1 == band);
        bandPanels[i]->listenButton.setToggleState (false, juce::sendNotification);
    }
}
