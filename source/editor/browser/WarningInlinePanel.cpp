/*
 * Shows a message with a confirm and an optional cancel button, and passes clicks on to the
 * owner's callbacks. Showing a message only changes the text and visibility, while the mode
 * decides which buttons resized lays out. Confirming never hides the panel here, so that is left
 * to onConfirm.
 */
#include "editor/browser/WarningInlinePanel.h"

#include "editor/browser/InlinePanelLayout.h"

using namespace InlinePanelLayout;

WarningInlinePanel::WarningInlinePanel()
{
    setUpButton (*this, okButton, okButtonLAF, checkMark, "Save");
    setUpButton (*this, cancelButton, cancelButtonLAF, ballotCross, "Cancel");
    okButton.onClick = [this]
    {
        if (onConfirm)
            onConfirm();
    };
    // A set onCancel replaces the default hiding, so such a callback has to hide the panel itself.
    cancelButton.onClick = [this]
    {
        if (onCancel)
            onCancel();
        else
            setVisible (false);
    };

    setVisible (false);
}

WarningInlinePanel::~WarningInlinePanel() = default;

void WarningInlinePanel::showMessage (const juce::String& text)
{
    setVisible (true);
    message = text;
    repaint();
}

void WarningInlinePanel::setSingleButton (bool shouldShowOnlyConfirm)
{
    singleButton = shouldShowOnlyConfirm;
    // A mode change leaves the bounds alone, so the layout has to be run by hand.
    resized();
    repaint();
}

void WarningInlinePanel::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();

    g.setFont (juce::Font ((float) h * 0.18f, juce::Font::plain));
    fillBackground (g);

    g.setColour (juce::Colour (0xffffffff));
    g.drawFittedText (message, { 0, fraction (h, 0.3f), w, fraction (h, 0.2f) }, juce::Justification::centred, 2, 0.0f);

    drawOutline (g, *this);
}

void WarningInlinePanel::resized()
{
    const int w = getWidth(), h = getHeight();

    int okX = fraction (w, 0.5f);
    if (singleButton)
    {
        cancelButton.setVisible (false);
        // The button is 0.2 of the width, so starting at 0.4 puts its middle at 0.4 + 0.1 = 0.5.
        okX = fraction (w, 0.4f);
    }
    else
    {
        cancelButton.setVisible (true);
        placeButton (cancelButton, cancelButtonLAF, fraction (w, 0.3f), fraction (h, 0.7f), fraction (w, 0.2f),
                     fraction (h, 0.25f));
    }

    placeButton (okButton, okButtonLAF, okX, preciseFraction (h, 0.7), fraction (w, 0.2f), fraction (h, 0.25f));
}
