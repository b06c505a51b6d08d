/*
 * A toggle button that reacts to the mouse only inside a fraction of its bounds.
 */
#include "editor/widgets/MToggleButton.h"

MToggleButton::MToggleButton() = default;

MToggleButton::MToggleButton (const juce::String& name)
{
    setName (name);
}

bool MToggleButton::hitTest (int x, int y)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    // An area starting at 0.25 with width 0.5 on a button 80 wide takes x from 20 to 59.
    const auto left = w * hitArea.getX();
    const auto top = h * hitArea.getY();
    const auto right = left + w * hitArea.getWidth();
    const auto bottom = top + h * hitArea.getHeight();
    return (float) x >= left && (float) y >= top && (float) x < right && (float) y < bottom;
}

void MToggleButton::paint (juce::Graphics& g)
{
    juce::ToggleButton::paint (g);
}
