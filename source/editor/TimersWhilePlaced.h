#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** True while the component is visible and placed somewhere it can be shown: inside a parent or on the
    desktop. Parts of a page that are built but never put on screen run their timers only while this holds, so
    they cost the message thread nothing. */
inline bool isPlacedForShowing (const juce::Component& component)
{
    return component.isVisible() && (component.getParentComponent() != nullptr || component.isOnDesktop());
}
