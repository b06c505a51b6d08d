#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** What the controls ask the windowing system: display area, modifier keys, hover and pressed state.

    Every question goes through a replaceable function whose default asks JUCE. Tests replace them to give a
    fixed display, chosen modifier keys or a hover state without moving a real pointer, and call
    restoreDefaults afterwards. Message thread only.
*/
struct DesktopQueries
{
    /** The user area (work area without task bars) of the display holding the largest part of a screen
        rectangle; with no display found, the bounding box of the user areas of all displays. */
    static std::function<juce::Rectangle<int> (juce::Rectangle<int> screenArea)> displayUserArea;

    /** The modifier keys and mouse buttons held at the moment, as the last event to reach a JUCE window told. */
    static std::function<juce::ModifierKeys()> currentModifiers;

    /** The modifier keys held at the moment, asked of the windowing system (right even when no JUCE window has
        seen the keys change). */
    static std::function<juce::ModifierKeys()> realtimeModifiers;

    /** True while the window holding the component has the keyboard focus. */
    static std::function<bool (const juce::Component&)> windowHasFocus;

    /** True while the mouse is over the component (children excluded) or a drag started on it runs. */
    static std::function<bool (const juce::Component&)> isMouseOverOrDragging;

    /** True while a mouse button is held down on the component. */
    static std::function<bool (const juce::Component&)> isMouseButtonDown;

    static void restoreDefaults();

    DesktopQueries() = delete;
};
