#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The knob and slider control of every page, named after the parameter it controls.

    Its mouse-hit area can be narrowed: hitMode 0 takes the whole bounds, 1 only hitRect (fractions of the
    width and height), 2 a circular knob (knobCentreX, knobCentreY, knobRadius) plus the label band labelArea.
    The knob fractions start at the middle of the bounds with the radius of the smaller half side, and hitRect
    at the whole bounds, so a page that switches the mode without setting them gets a sensible area.
*/
class MSlider : public juce::Slider
{
public:
    explicit MSlider (const juce::String& name);

    bool hitTest (int x, int y) override;
    void paint (juce::Graphics&) override;

    float knobCentreX = 1.0f; // fraction of half the width
    float knobCentreY = 1.0f; // fraction of half the height
    float knobRadius = 1.0f;  // fraction of the smaller half side
    int hitMode = 0;
    juce::Rectangle<float> hitRect { 0.0f, 0.0f, 1.0f, 1.0f };
    juce::Rectangle<float> lastLabelBounds; // the label band in pixels, as of the last mode-2 hit test
    juce::Rectangle<float> labelArea { 0.1f, 0.8f, 0.8f, 0.2f };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MSlider)
};
