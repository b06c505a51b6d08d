/*
 * Sends each warning either to the installed handler, which runs before showWarning returns, or to
 * an asynchronous alert window. Both entry points belong to the message thread, so the shared
 * handler needs no lock.
 */
#include "platform/MessageBoxes.h"

#include "platform/JuceCompat.h"

#include <utility>

namespace
{
MessageBoxes::Handler& installedHandler()
{
    static MessageBoxes::Handler handler;
    return handler;
}
} // namespace

void MessageBoxes::showWarning (const juce::String& title, const juce::String& message)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (const auto& handler = installedHandler())
    {
        handler (title, message);
        return;
    }

    // The null callback means the user's dismissal is not reported.
    juce::AlertWindow::showAsync (JuceCompat::makeOptionsOk (juce::MessageBoxIconType::WarningIcon, title, message),
                                  static_cast<juce::ModalComponentManager::Callback*> (nullptr));
}

MessageBoxes::Handler MessageBoxes::setHandler (Handler handler)
{
    JUCE_ASSERT_MESSAGE_THREAD
    return std::exchange (installedHandler(), std::move (handler));
}
