#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The look of the preset browser's name fields: a 30 % black background through which the browser's backdrop
    shows. Outline, text, caret and highlight are LookAndFeel_V4's. */
class TreeEditorLAF : public juce::LookAndFeel_V4
{
public:
    void fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor) override;
};
