/*
 * Supplies the JUCE-backed answers behind the replaceable questions and installs them twice: when
 * the program initialises its static objects, and again in restoreDefaults. The order of static
 * initialisation across source files is not fixed, so static objects elsewhere must not ask these
 * questions while being constructed.
 */
#include "editor/widgets/DesktopQueries.h"

namespace
{
juce::Rectangle<int> askDisplayUserArea (juce::Rectangle<int> screenArea)
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    if (const auto* display = displays.getDisplayForRect (screenArea))
        return display->userArea;

    // The first area replaces the empty rectangle instead of being united with it, because a union
    // would pull in the origin: a lone area starting at x = 100 would grow to start at 0. With no
    // displays the result stays empty.
    juce::Rectangle<int> all;
    for (const auto& display : displays.displays)
        all = all.isEmpty() ? display.userArea : all.getUnion (display.userArea);
    return all;
}

juce::ModifierKeys askCurrentModifiers()
{
    return juce::ModifierKeys::getCurrentModifiers();
}

juce::ModifierKeys askRealtimeModifiers()
{
    return juce::ModifierKeys::getCurrentModifiersRealtime();
}

bool askWindowHasFocus (const juce::Component& component)
{
    const auto* peer = component.getPeer();
    // A component that is not in a window on the desktop has no peer and counts as unfocused.
    return peer != nullptr && peer->isFocused();
}

bool askMouseOverOrDragging (const juce::Component& component)
{
    return component.isMouseOverOrDragging (false);
}

bool askMouseButtonDown (const juce::Component& component)
{
    return component.isMouseButtonDown (false);
}
} // namespace

std::function<juce::Rectangle<int> (juce::Rectangle<int>)> DesktopQueries::displayUserArea = askDisplayUserArea;
std::function<juce::ModifierKeys()> DesktopQueries::currentModifiers = askCurrentModifiers;
std::function<juce::ModifierKeys()> DesktopQueries::realtimeModifiers = askRealtimeModifiers;
std::function<bool (const juce::Component&)> DesktopQueries::windowHasFocus = askWindowHasFocus;
std::function<bool (const juce::Component&)> DesktopQueries::isMouseOverOrDragging = askMouseOverOrDragging;
std::function<bool (const juce::Component&)> DesktopQueries::isMouseButtonDown = askMouseButtonDown;

void DesktopQueries::restoreDefaults()
{
    // This list has to match the initialisers above; a question left out here would keep a test's
    // replacement.
    displayUserArea = askDisplayUserArea;
    currentModifiers = askCurrentModifiers;
    realtimeModifiers = askRealtimeModifiers;
    windowHasFocus = askWindowHasFocus;
    isMouseOverOrDragging = askMouseOverOrDragging;
    isMouseButtonDown = askMouseButtonDown;
}
