#pragma once

// Mouse events for calling a component's or a look's mouse handlers directly, as JUCE would deliver them.

#include <juce_gui_basics/juce_gui_basics.h>

namespace EditorTest
{
/** An event on target at a position in target's coordinates, with the given buttons and keys. */
juce::MouseEvent mouseEvent (juce::Component& target, juce::Point<float> position,
                             juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier, int clicks = 1);

inline const juce::ModifierKeys leftButton { juce::ModifierKeys::leftButtonModifier };
inline const juce::ModifierKeys rightButton { juce::ModifierKeys::rightButtonModifier };
} // namespace EditorTest
