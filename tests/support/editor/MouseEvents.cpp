/*
 * Builds a mouse event without a window or peer, for handing directly to a handler.
 */
#include "support/editor/MouseEvents.h"

namespace EditorTest
{
juce::MouseEvent mouseEvent (juce::Component& target, juce::Point<float> position, juce::ModifierKeys mods,
                             int clicks)
{
    // One time and one position serve as both the event's and the mouse-down's, so the event reads
    // as an undragged press with no distance.
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &target, &target, now, position, now, clicks,
                             false);
}
} // namespace EditorTest
