/*
 * Draws the tree's open/close arrow as a stroked, two-segment chevron scaled to the box it is
 * given.
 */
#include "editor/browser/LookAndFeel_MTree.h"

void LookAndFeel_MTree::drawTreeviewPlusMinusBox (juce::Graphics& g, const juce::Rectangle<float>& area,
                                                  juce::Colour, bool isOpen, bool isMouseOver)
{
    const auto cx = area.getX() + area.getWidth() * 0.5f;
    const auto cy = area.getY() + area.getHeight() * 0.5f;
    // The shorter side sets the size, so the arrow keeps its shape in an oblong box: 20 by 30
    // gives s = 7.
    const auto s = juce::jmin (area.getWidth(), area.getHeight()) * 0.35f;

    juce::Path arrow;
    // The path is left unclosed; closing it would stroke a triangle.
    if (isOpen)
    {
        arrow.startNewSubPath (cx - s, cy - 0.5f * s);
        arrow.lineTo (cx, cy + 0.6f * s);
        arrow.lineTo (cx + s, cy - 0.5f * s);
    }
    else
    {
        arrow.startNewSubPath (cx - 0.4f * s, cy - s);
        arrow.lineTo (cx + 0.6f * s, cy);
        arrow.lineTo (cx - 0.4f * s, cy + s);
    }

    g.setColour (juce::Colour (isMouseOver ? 0xffffffff : 0xe6ffffff));
    g.strokePath (arrow, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
