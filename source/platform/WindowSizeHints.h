#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The size limits and aspect ratio that a top-level window gives the window manager (the X11 window's
    WM_NORMAL_HINTS), so that the desktop keeps the window within the sizes its content accepts.

    The content is a component with a bounds constrainer (an editor) inside the window's bars (a title bar,
    a notification bar, borders). The limits are the content's plus the bars; the bars are the base size,
    which the window manager takes off before it applies the content's aspect ratio.
*/
struct WindowSizeHints
{
    int minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
    int baseWidth = 0, baseHeight = 0;
    int aspectWidth = 0, aspectHeight = 0; // 0 when the content keeps no aspect ratio

    /** The hints for content limited by the constrainer, inside bars that take barWidth and barHeight pixels. */
    static WindowSizeHints forContent (const juce::ComponentBoundsConstrainer& constrainer, int barWidth,
                                       int barHeight);

    /** Publishes the hints on the window's X window; false when the window has none. The window's position
        and size go with them, as JUCE publishes them. */
    bool publish (juce::Component& window) const;

    bool operator== (const WindowSizeHints& other) const noexcept;
    bool operator!= (const WindowSizeHints& other) const noexcept { return ! operator== (other); }
};
