#pragma once

#include <juce_events/juce_events.h>

#include <memory>

/** Holds the message thread still while an object is torn down on another thread.

    Hosts may destroy an instance on a thread of their own while the message thread runs the timers of the
    instance and of its members. The owner's destructor calls hold() first; as a base class the guard releases
    the message thread only after every member has been destroyed.
*/
class TeardownGuard
{
public:
    TeardownGuard() = default;
    ~TeardownGuard() = default;

    /** Waits until the message thread is between callbacks and keeps it there until this guard is destroyed.
        Does nothing on the message thread itself. */
    void hold() { lock = std::make_unique<juce::MessageManagerLock>(); }

private:
    std::unique_ptr<juce::MessageManagerLock> lock;

    JUCE_DECLARE_NON_COPYABLE (TeardownGuard)
};
