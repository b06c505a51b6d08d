#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** Every message box of the plug-in goes through here: an asynchronous warning with a title, a message and one
    "OK" button, tied to no component. Tests install a handler that records the boxes instead of showing them.
*/
class MessageBoxes
{
public:
    /** Shows the warning and returns at once. */
    static void showWarning (const juce::String& title, const juce::String& message);

    using Handler = std::function<void (const juce::String& title, const juce::String& message)>;

    /** Routes every warning to the handler instead of the screen; an empty handler shows them again.
        Returns the handler that was installed before. */
    static Handler setHandler (Handler handler);

private:
    MessageBoxes() = delete;
};
