#pragma once

// A component shown in a real (Xvfb) window and driven by mouse events through the window's peer, the way
// the windowing system delivers them: hit tests, mouse listeners, button clicks and double-click counting all
// run as they do for a user. Event times advance by a second between separate clicks, so clicks never merge
// into double-clicks by accident.
//
//   MToggleButton button;  button.setSize (60, 38);
//   EditorTest::DesktopWindow window (button);
//   window.click ({ 10, 10 });                                 // left click
//   window.click ({ 10, 10 }, EditorTest::rightButton);         // right click
//   window.click ({ 10, 10 }, EditorTest::leftButton, juce::ModifierKeys::shiftModifier);
//
// While a button is held, juce::ModifierKeys::getCurrentModifiers() reports it, as on a real desktop.

#include <juce_gui_basics/juce_gui_basics.h>

namespace EditorTest
{
class DesktopWindow
{
public:
    /** Puts the (parentless) component on the desktop at topLeft, keeping its size. */
    explicit DesktopWindow (juce::Component& content, juce::Point<int> topLeft = { 100, 100 });
    ~DesktopWindow();

    /** Moves the mouse with no button held (any button in keys is left out). */
    void moveTo (juce::Point<int> position, juce::ModifierKeys keys = {});
    /** Moves the mouse with the buttons held down (after press): a drag. */
    void dragTo (juce::Point<int> position, juce::ModifierKeys buttons = juce::ModifierKeys::leftButtonModifier,
                 juce::ModifierKeys keys = {});
    void press (juce::Point<int> position, juce::ModifierKeys buttons, juce::ModifierKeys keys = {});
    void release (juce::Point<int> position, juce::ModifierKeys keys = {});
    void click (juce::Point<int> position, juce::ModifierKeys buttons = juce::ModifierKeys::leftButtonModifier,
                juce::ModifierKeys keys = {});
    void doubleClick (juce::Point<int> position);

    /** Moves the mouse out of the window. */
    void leave();

    juce::ComponentPeer& peer() const;

    DesktopWindow (const DesktopWindow&) = delete;
    DesktopWindow& operator= (const DesktopWindow&) = delete;

private:
    void send (juce::Point<int> position, juce::ModifierKeys mods);

    juce::Component& content;
    juce::int64 time;
};
} // namespace EditorTest
