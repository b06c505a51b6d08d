#pragma once

#include <juce_events/juce_events.h>

#include <functional>

/** Holds the message thread still while an object is torn down on another thread, waiting for it no longer
    than a bound.

    Hosts may destroy an instance on a thread of their own while the message thread runs the timers of the
    instance and of its members. The owner's destructor calls hold() first; as a base class the guard releases
    the message thread only after every member has been destroyed.

    Some hosts join that thread from the message thread, which then never comes to be held. hold() therefore
    gives up after a bound, once the owner says that none of its callbacks is running: a message thread that
    has not answered for that long is blocked elsewhere, outside the owner's callbacks, and the owner stops
    its timers itself (the timer list is locked on its own), so none of them can start again.
*/
class TeardownGuard
{
public:
    TeardownGuard() = default;
    ~TeardownGuard();

    static constexpr int defaultBoundMs = 400;

    /** Waits until the message thread is between callbacks and keeps it there until this guard is destroyed.
        Does nothing on the message thread itself or without a message thread. Gives up once boundMs have
        passed and ownerCallbackRunning() is false (it is asked only then). True when the message thread is
        held, or when there is nothing to hold. */
    bool hold (const std::function<bool()>& ownerCallbackRunning, int boundMs = defaultBoundMs);

private:
    juce::MessageManager::Lock lock;
    bool locked = false;

    JUCE_DECLARE_NON_COPYABLE (TeardownGuard)
};
