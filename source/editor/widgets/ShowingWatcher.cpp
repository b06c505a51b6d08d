/*
 * Turns the base class's visibility and peer signals into one callback per real change, storing
 * the new state before calling out.
 */
#include "editor/widgets/ShowingWatcher.h"

ShowingWatcher::ShowingWatcher (juce::Component& target, std::function<void (bool)> callback)
    : juce::ComponentMovementWatcher (&target), watched (target), onChange (std::move (callback)),
      showing (target.isShowing())
{
}

void ShowingWatcher::update()
{
    const bool now = watched.isShowing();
    if (now == showing)
        return;
    showing = now;
    if (onChange)
        onChange (now);
}
