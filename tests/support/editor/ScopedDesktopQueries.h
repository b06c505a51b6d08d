#pragma once

// Fixed answers to what the windowing system would tell the controls (see editor/widgets/DesktopQueries.h):
//
//   EditorTest::ScopedDesktopQueries desktop;          // 1920 x 1080 display, no keys, nothing hovered
//   desktop.modifiers = juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier;
//   desktop.hovered.insert (&slider);                  // the mouse is over the slider
//   desktop.pressed.insert (&button);                  // a mouse button is held on the button
//   desktop.realtimeModifiers = juce::ModifierKeys::shiftModifier;  // what the windowing system reports
//   desktop.focused = false;                            // no window of ours has the keyboard focus
//
// The previous answers come back when the object is destroyed.

#include <juce_gui_basics/juce_gui_basics.h>

#include <set>

namespace EditorTest
{
class ScopedDesktopQueries
{
public:
    ScopedDesktopQueries();
    ~ScopedDesktopQueries();

    juce::Rectangle<int> displayArea { 0, 0, 1920, 1080 };
    juce::ModifierKeys modifiers;
    juce::ModifierKeys realtimeModifiers;
    bool focused = true;
    std::set<const juce::Component*> hovered;
    std::set<const juce::Component*> pressed;

    ScopedDesktopQueries (const ScopedDesktopQueries&) = delete;
    ScopedDesktopQueries& operator= (const ScopedDesktopQueries&) = delete;
};
} // namespace EditorTest
