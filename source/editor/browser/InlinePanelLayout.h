#pragma once

#include "editor/widgets/ButtonLAF.h"

/** Geometry and drawing shared by the preset browser's inline panels. A fraction of the panel's size is a
    single-precision product truncated toward zero, except where the panels ask for a double-precision one
    (the field's and the confirm button's y), so the two kinds can differ by a pixel for some heights. */
namespace InlinePanelLayout
{
inline int fraction (int size, float factor)
{
    return (int) ((float) size * factor);
}

inline int preciseFraction (int size, double factor)
{
    return (int) ((double) size * factor);
}

/** Places one of the panel's buttons and tells its look the drawn size and centre. */
inline void placeButton (juce::Button& button, LAFs::ButtonLAF& look, int x, int y, int width, int height)
{
    button.setBounds (x, y, width, height);
    look.setImageGeometry ((float) width, (float) height, (float) width, (float) height, (float) (width / 2),
                           (float) (height / 2));
}

/** The panels' backdrop: black under a 30 % grey. */
inline void fillBackground (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff000000));
    g.fillAll (juce::Colour (0x4c555555));
}

inline void drawOutline (juce::Graphics& g, const juce::Component& panel)
{
    g.setColour (juce::Colour (0xffd3d3d3));
    g.drawRect (panel.getLocalBounds().toFloat(), 1.0f);
}

/** Sets up a confirm (check mark) or cancel (ballot cross) button: look, text, tooltip, visible child. */
inline void setUpButton (juce::Component& panel, juce::ToggleButton& button, LAFs::ButtonLAF& look,
                         juce::juce_wchar glyph, const juce::String& tooltip)
{
    button.setLookAndFeel (&look);
    button.setButtonText (juce::String::charToString (glyph));
    button.setTooltip (tooltip);
    panel.addAndMakeVisible (button);
}

constexpr juce::juce_wchar checkMark = 0x2714;  // heavy check mark
constexpr juce::juce_wchar ballotCross = 0x2718; // heavy ballot X
} // namespace InlinePanelLayout
