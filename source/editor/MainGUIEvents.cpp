#include "editor/MainGUI.h"

#include "processor/PluginProcessor.h"

void MainGUI::buttonClicked (juce::Button* button)
{
    if (button == &linkButton)
    {
        linker.setLinked (linkButton.getToggleState());
        pluginProcessor.setExtraValue (linkButton.getToggleState() ? 2 : 1, Identifiers::sliderLink, Identifiers::extraTag);
        pluginProcessor.editorRefreshRequested = true;
    }
    else if (button == &preButton)
    {
        shelfPositionSlider.setValue (1.0, juce::sendNotificationSync);
    }
    else if (button == &postButton)
    {
        shelfPositionSlider.setValue (0.0, juce::sendNotificationSync);
    }
    else if (button == &meterThemeButton)
    {
        applyMeterTheme();
    }
}

void MainGUI::applyMeterTheme()
{
    const bool classic = meterThemeButton.getToggleState();
    bypassOverlayName = classic ? "main_overlay_vu_unlit_png" : "main_overlay_dbfs_unlit_png";
    classicOverlayName = classic ? "main_overlay_vu_lit_png" : "";
    bypassOverlay = FilmStrip (bypassOverlayName, 1);
    classicOverlay = classic ? FilmStrip (classicOverlayName, 1) : FilmStrip();

    leftMeter.meterTheme = classic ? 1 : 0;
    rightMeter.meterTheme = classic ? 1 : 0;
    // The faces and, under Bypass, the whole unlit bridge change.
    repaint();
}

void MainGUI::sliderValueChanged (juce::Slider* slider)
{
    if (slider == &screwSlider)
    {
        leftMeter.setBallistics ((float) screwSlider.getValue());
        rightMeter.setBallistics ((float) screwSlider.getValue());
    }
    else if (slider == &bandSelectSlider)
    {
        showBandPanel ((int) bandSelectSlider.getValue());
    }

    updateSwitchOverlays();
}

void MainGUI::sliderDragEnded (juce::Slider* slider)
{
    // The EQ view's range is stored when the user sets it, not when the editor restores it from the state.
    if (slider == &rangeSlider)
        pluginProcessor.setExtraValue (rangeSlider.getValue(), Identifiers::sourceGainRange, Identifiers::extraTag);
}

void MainGUI::mouseDown (const juce::MouseEvent& e)
{
    // A click on a meter itself (not on its switch) toggles the theme.
    if (e.originalComponent != &leftMeter && e.originalComponent != &rightMeter)
        return;

    meterThemeButton.setToggleState (! meterThemeButton.getToggleState(), juce::sendNotification);
    const int stored = meterThemeButton.getToggleState() ? 2 : 1;
    pluginProcessor.setExtraValue (stored, Identifiers::meterTheme, Identifiers::extraTag);
    pluginProcessor.setAllPresetsExtraValueInSteps (stored, Identifiers::meterTheme, Identifiers::extraTag, 0);
}

void MainGUI::mouseUp (const juce::MouseEvent& e)
{
    if (e.eventComponent == &screwSlider)
        storeScrew();
}

void MainGUI::mouseDoubleClick (const juce::MouseEvent& e)
{
    // The slider returns to 0 after the release of the double click has been seen: store the reset too, or it
    // would only be kept at the next click.
    if (e.eventComponent == &screwSlider)
        storeScrew();
}

void MainGUI::storeScrew()
{
    const double screw = screwSlider.getValue();
    pluginProcessor.setExtraValue (screw, Identifiers::vuScrew, Identifiers::extraTag);
    pluginProcessor.setAllPresetsExtraValueInSteps (screw, Identifiers::vuScrew, Identifiers::extraTag, 0);
    pluginProcessor.editorRefreshRequested = true;
}
