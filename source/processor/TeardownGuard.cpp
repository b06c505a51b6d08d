#include "processor/TeardownGuard.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

TeardownGuard::~TeardownGuard()
{
    if (locked)
        lock.exit();
}

bool TeardownGuard::hold (const std::function<bool()>& ownerCallbackRunning, int boundMs)
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    if (messageManager == nullptr || messageManager->isThisTheMessageThread()
        || messageManager->currentThreadHasLockedMessageManager())
        return true;

    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds (boundMs);
    constexpr auto attemptLength = std::chrono::milliseconds (50);

    // Each attempt posts a message that parks the message thread when it arrives; a watchdog ends an attempt
    // that has waited attemptLength, so that the bound can be checked. An abandoned attempt's message does
    // nothing when it arrives later.
    std::mutex mutex;
    std::condition_variable finishedSignal;
    bool finished = false;
    std::thread watchdog (
        [&]
        {
            std::unique_lock<std::mutex> scoped (mutex);
            while (! finishedSignal.wait_for (scoped, attemptLength, [&] { return finished; }))
                lock.abort();
        });

    for (;;)
    {
        if (lock.tryEnter())
        {
            locked = true;
            break;
        }
        if (Clock::now() >= deadline && ! (ownerCallbackRunning && ownerCallbackRunning()))
            break;
    }

    {
        const std::lock_guard<std::mutex> scoped (mutex);
        finished = true;
    }
    finishedSignal.notify_one();
    watchdog.join();
    return locked;
}
