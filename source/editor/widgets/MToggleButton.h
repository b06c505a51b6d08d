#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A toggle button whose mouse-hit area is the rectangle hitArea, given as fractions of its width and height
    (the whole bounds by default). Pages name it after the parameter it controls. */
class MToggleButton : public juce::ToggleButton
{
public:
    MToggleButton();
    explicit MToggleButton (const juce::String& name);

    bool hitTest (int x, int y) override;
    void paint (juce::Graphics&) override;

    juce::Rectangle<float> hitArea { 0.0f, 0.0f, 1.0f, 1.0f };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MToggleButton)
};
