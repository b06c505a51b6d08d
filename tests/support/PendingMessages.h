#pragma once

#include <juce_events/juce_events.h>

namespace juce
{
// JUCE's Linux message queue (juce_linux_Messaging.cpp): dispatches one waiting message or event.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

/** Delivers every message already posted to the message thread (asynchronous updates, callAsync calls) and
    returns once none is left; it never waits for new ones. Returns how many were delivered. */
inline int dispatchPendingMessages (int limit = 10000)
{
    int delivered = 0;
    while (delivered < limit && juce::dispatchNextMessageOnSystemQueue (true))
        ++delivered;
    return delivered;
}
