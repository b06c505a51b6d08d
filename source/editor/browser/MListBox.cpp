#include "editor/browser/MListBox.h"

MListBox::MListBox() : juce::ListBox ({}, nullptr)
{
    setMouseClickGrabsKeyboardFocus (true);
}

void MListBox::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff000000));
    g.fillAll (juce::Colour (0x4c555555));
}

void MListBox::paintOverChildren (juce::Graphics& g)
{
    // 1.1 times as wide: the right edge lies outside and is clipped away.
    g.setColour (juce::Colour (0x80d3d3d3));
    g.drawRect (juce::Rectangle<float> (0.0f, 0.0f, (float) getWidth() * 1.1f, (float) getHeight()), 1.0f);
}

bool MListBox::keyPressed (const juce::KeyPress& key)
{
    if (onKeyPress)
        onKeyPress (key);
    return true;
}
