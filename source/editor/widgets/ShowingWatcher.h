#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** Tells its owner when a component comes on screen or leaves it: when the component or any of its parents is
    shown or hidden, or the component is put into or taken out of a window.

    Pages run their timers only while they can be seen, so a collapsed panel or a page that is never added to
    a window costs the message thread nothing. (JUCE reports no removal from the desktop as such: a window
    taken off the desktop without being hidden or deleted is not noticed.) Message thread only.
*/
class ShowingWatcher : private juce::ComponentMovementWatcher
{
public:
    /** onChange runs with the new state each time it changes; it does not run for the state at construction. */
    ShowingWatcher (juce::Component& watched, std::function<void (bool isShowing)> onChange);

    /** The state last reported (false at construction unless the component was already on screen). */
    bool isShowing() const noexcept { return showing; }

private:
    using juce::ComponentMovementWatcher::componentMovedOrResized;
    using juce::ComponentMovementWatcher::componentVisibilityChanged;
    void componentMovedOrResized (bool, bool) override {}
    void componentPeerChanged() override { update(); }
    void componentVisibilityChanged() override { update(); }
    void update();

    juce::Component& watched;
    std::function<void (bool)> onChange;
    bool showing;

    JUCE_DECLARE_NON_COPYABLE (ShowingWatcher)
};
