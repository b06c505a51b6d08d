#pragma once

// A bounded wait for work that can only fail by never returning (a parser that loops on a damaged text): the
// work runs on the calling thread, as it would in use (the message thread, for instance), while a watchdog
// thread waits for it. When it has not returned in time, the watchdog names it and ends the test process with a
// failure: the test fails within seconds instead of waiting for the test runner's time-out.

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace Deadline
{
inline void runWithin (std::chrono::milliseconds limit, const std::string& what, const std::function<void()>& work)
{
    std::mutex lock;
    std::condition_variable finishedChanged;
    bool finished = false;

    std::thread watchdog ([&]
                          {
                              std::unique_lock<std::mutex> guard (lock);
                              if (! finishedChanged.wait_for (guard, limit, [&] { return finished; }))
                              {
                                  std::fprintf (stderr, "FAILED: %s did not return within %lld ms\n", what.c_str(),
                                                (long long) limit.count());
                                  std::fflush (stderr);
                                  std::_Exit (1);
                              }
                          });
    work();
    {
        const std::lock_guard<std::mutex> guard (lock);
        finished = true;
    }
    finishedChanged.notify_all();
    watchdog.join();
}
} // namespace Deadline
