#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The preset browser's file list: a juce::ListBox with the browser's dark background, a light outline on its
    top, left and bottom edges, and no keys of its own. Every key goes to the owner's onKeyPress (when set) and
    counts as used, so the list never moves its selection by itself. A click gives it the keyboard focus. */
class MListBox : public juce::ListBox
{
public:
    MListBox();

    std::function<bool (const juce::KeyPress&)> onKeyPress;

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MListBox)
};
