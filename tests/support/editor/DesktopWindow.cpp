/*
 * Turns pointer gestures in a test into mouse events handed straight to the component's window
 * peer. The gestures all end in send, which applies the modifiers globally and stamps the event
 * with a synthetic clock, time. Callers advance that clock before sending, so event times keep
 * rising regardless of how fast the test runs.
 */
#include "support/editor/DesktopWindow.h"

namespace EditorTest
{
DesktopWindow::DesktopWindow (juce::Component& c, juce::Point<int> topLeft)
    : content (c), time (juce::Time::getCurrentTime().toMilliseconds())
{
    jassert (content.getParentComponent() == nullptr);
    content.setTopLeftPosition (topLeft);
    content.addToDesktop (0);
    content.setVisible (true);
}

DesktopWindow::~DesktopWindow()
{
    // The current modifiers are global to the process; without this reset a button or key left by
    // the last event would leak into the next test.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
    content.removeFromDesktop();
}

juce::ComponentPeer& DesktopWindow::peer() const
{
    auto* p = content.getPeer();
    jassert (p != nullptr);
    return *p;
}

void DesktopWindow::send (juce::Point<int> position, juce::ModifierKeys mods)
{
    juce::ModifierKeys::currentModifiers = mods;
    peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position.toFloat(), mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             time);
}

void DesktopWindow::moveTo (juce::Point<int> position, juce::ModifierKeys keys)
{
    time += 10;
    send (position, keys.withoutMouseButtons());
}

void DesktopWindow::dragTo (juce::Point<int> position, juce::ModifierKeys buttons, juce::ModifierKeys keys)
{
    time += 10;
    // Sends directly rather than through moveTo, whose buttonless event would read as a release
    // and end the drag.
    send (position, keys.withoutMouseButtons().withFlags (buttons.getRawFlags()
                                                          & juce::ModifierKeys::allMouseButtonModifiers));
}

void DesktopWindow::press (juce::Point<int> position, juce::ModifierKeys buttons, juce::ModifierKeys keys)
{
    // The pointer arrives without buttons first, so hover state is settled before the button goes
    // down.
    moveTo (position, keys);
    time += 10;
    send (position, keys.withoutMouseButtons().withFlags (buttons.getRawFlags()
                                                          & juce::ModifierKeys::allMouseButtonModifiers));
}

void DesktopWindow::release (juce::Point<int> position, juce::ModifierKeys keys)
{
    time += 10;
    send (position, keys.withoutMouseButtons());
}

void DesktopWindow::click (juce::Point<int> position, juce::ModifierKeys buttons, juce::ModifierKeys keys)
{
    time += 1000;
    press (position, buttons, keys);
    release (position, keys);
}

void DesktopWindow::doubleClick (juce::Point<int> position)
{
    time += 1000;
    press (position, juce::ModifierKeys::leftButtonModifier);
    release (position);
    // The second press comes 30 ms after the first (down at +1020, up at +1030, move at +1040,
    // down at +1050), close enough to count as a double click.
    press (position, juce::ModifierKeys::leftButtonModifier);
    release (position);
}

void DesktopWindow::leave()
{
    time += 10;
    send ({ -1000, -1000 }, {});
}
} // namespace EditorTest
