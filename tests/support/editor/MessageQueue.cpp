#include "support/editor/MessageQueue.h"

#include <juce_events/juce_events.h>

namespace juce
{
// JUCE's own dispatcher of one batch of pending events (juce_events, Linux run loop): with true it returns
// false at once when nothing is pending instead of waiting.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace EditorTest
{
int dispatchPendingMessages()
{
    JUCE_ASSERT_MESSAGE_THREAD
    int dispatched = 0;
    while (dispatched < 10000 && juce::dispatchNextMessageOnSystemQueue (true))
        ++dispatched;
    return dispatched;
}
} // namespace EditorTest
