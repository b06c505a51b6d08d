/*
 * Chooses which modifier swaps the slider into velocity mode; with both buttons held, the right
 * button's setting wins, being made last.
 */
#include "editor/widgets/FineAdjustment.h"

void prepareFineAdjustment (juce::Slider& slider, juce::ModifierKeys held)
{
    if (held.isLeftButtonDown())
        slider.setVelocityModeParameters (0.01, 0, 0.1, true, juce::ModifierKeys::ctrlModifier);
    if (held.isRightButtonDown())
        slider.setVelocityModeParameters (0.01, 0, 0.1, true, juce::ModifierKeys::rightButtonModifier);
}
