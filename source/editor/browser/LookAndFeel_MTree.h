#pragma once

#include "editor/browser/MTreeView.h"

/** The preset tree's look: white chevrons as open/close arrows, pointing right for a closed folder and down for
    an open one, brighter while the mouse is over the box. Everything else is LookAndFeel_V4's. */
class LookAndFeel_MTree : public juce::LookAndFeel_V4,
                          public MTreeView::LookAndFeelMethods
{
public:
    /** Draws the arrow for both tree interfaces; backgroundColour is ignored. */
    void drawTreeviewPlusMinusBox (juce::Graphics& g, const juce::Rectangle<float>& area,
                                   juce::Colour backgroundColour, bool isOpen, bool isMouseOver) override;

    using juce::LookAndFeel_V4::areLinesDrawnForTreeView;
    using juce::LookAndFeel_V4::getTreeViewIndentSize;
    bool areLinesDrawnForTreeView (MTreeView&) override { return false; }
    int getTreeViewIndentSize (MTreeView&) override { return 18; }
};
