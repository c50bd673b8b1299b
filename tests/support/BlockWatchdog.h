#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

// Turns a step that blocks (a read from a pipe that no one writes, from a device, from a folder
// the system holds up) into a failure within a bound, rather than a test that hangs until ctest's
// timeout. A blocked read cannot be taken back, so the process ends at once, with a failing status
// and a line that says what blocked.
class BlockWatchdog
{
public:
    explicit BlockWatchdog (const char* stepName, int boundMs = 30000)
        : what (stepName),
          thread ([this, boundMs]
                  {
                      std::unique_lock<std::mutex> guard (lock);
                      if (! disarmed.wait_for (guard, std::chrono::milliseconds (boundMs), [this] { return done; }))
                      {
                          std::fprintf (stderr, "FAILED: %s did not return within %d ms: something it read blocked\n", what,
                                        boundMs);
                          std::fflush (stderr);
                          std::_Exit (1);
                      }
                  })
    {
    }

    ~BlockWatchdog()
    {
        {
            const std::lock_guard<std::mutex> guard (lock);
            done = true;
        }
        disarmed.notify_all();
        thread.join();
    }

    BlockWatchdog (const BlockWatchdog&) = delete;
    BlockWatchdog& operator= (const BlockWatchdog&) = delete;

private:
    const char* what;
    std::mutex lock;
    std::condition_variable disarmed;
    bool done = false;
    std::thread thread;
};
