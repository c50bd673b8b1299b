#include "core/ModuleWorker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace
{
bool waitUntil (const std::function<bool()>& condition, int timeoutMs = 10000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    while (! condition())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    return true;
}
} // namespace

namespace worker = orv::moduleworker;

// One owner's loads behind a running one never pile up: each replaces the one still waiting.
TEST (ModuleWorker, AnOwnersWaitingJobIsReplacedByItsNextAndOtherOwnersKeepTheirs)
{
    std::atomic<bool> release { false }, started { false };
    std::atomic<int> ranA { 0 }, ranB { 0 }, lastA { 0 };
    int ownerA = 0, ownerB = 0;
    worker::post (&ownerA, [&] (const worker::StopCheck&)
                  {
                      started = true;
                      while (! release)
                          std::this_thread::sleep_for (std::chrono::milliseconds (1));
                  });
    ASSERT_TRUE (waitUntil ([&] { return started.load(); }));
    for (int i = 1; i <= 100; ++i)
        worker::post (&ownerA, [&, i] (const worker::StopCheck&) { ++ranA; lastA = i; });
    worker::post (&ownerB, [&] (const worker::StopCheck&) { ++ranB; });
    release = true;
    EXPECT_TRUE (waitUntil ([] { return worker::isIdle(); }));
    EXPECT_EQ (ranA.load(), 1);
    EXPECT_EQ (lastA.load(), 100);
    EXPECT_EQ (ranB.load(), 1);
    EXPECT_TRUE (worker::stop());
    EXPECT_FALSE (worker::isRunning());
}

// The module's end stops a running job that looks at its stop check, joins the thread, and a later
// job starts a new one.
TEST (ModuleWorker, StoppingEndsARunningJobWithinTheBoundAndALaterJobRunsAgain)
{
    std::atomic<bool> started { false }, sawStop { false };
    int owner = 0;
    worker::post (&owner, [&] (const worker::StopCheck& stopRequested)
                  {
                      started = true;
                      while (! stopRequested())
                          std::this_thread::sleep_for (std::chrono::milliseconds (1));
                      sawStop = true;
                  });
    ASSERT_TRUE (waitUntil ([&] { return started.load(); }));
    const auto before = std::chrono::steady_clock::now();
    EXPECT_TRUE (worker::stop());
    EXPECT_LT (std::chrono::steady_clock::now() - before, std::chrono::milliseconds (worker::kStopBoundMs));
    EXPECT_TRUE (sawStop.load());
    EXPECT_FALSE (worker::isRunning());

    std::atomic<bool> ranAgain { false };
    worker::post (&owner, [&] (const worker::StopCheck&) { ranAgain = true; });
    EXPECT_TRUE (waitUntil ([&] { return ranAgain.load(); }));
    EXPECT_TRUE (worker::stop());
}

// A job the system holds beyond the bound (a read that does not return): the end does not wait for
// it longer, keeps the module loaded, and the job's thread still ends once the read returns.
TEST (ModuleWorker, AJobHeldBeyondTheBoundIsLeftToEndOnItsOwn)
{
    std::atomic<bool> started { false }, release { false }, ended { false };
    int owner = 0;
    worker::post (&owner, [&] (const worker::StopCheck&)
                  {
                      started = true;
                      while (! release)
                          std::this_thread::sleep_for (std::chrono::milliseconds (1));
                      ended = true;
                  });
    ASSERT_TRUE (waitUntil ([&] { return started.load(); }));
    const auto before = std::chrono::steady_clock::now();
    EXPECT_FALSE (worker::stop());
    EXPECT_GE (std::chrono::steady_clock::now() - before, std::chrono::milliseconds (worker::kStopBoundMs));
    EXPECT_LT (std::chrono::steady_clock::now() - before, std::chrono::milliseconds (worker::kStopBoundMs + 5000));
    EXPECT_TRUE (worker::isRunning());

    // Meanwhile loads still run, on a thread of their own.
    std::atomic<bool> ranMeanwhile { false };
    worker::post (&owner, [&] (const worker::StopCheck&) { ranMeanwhile = true; });
    EXPECT_TRUE (waitUntil ([&] { return ranMeanwhile.load(); }));

    release = true;
    EXPECT_TRUE (waitUntil ([&] { return ended.load(); }));
    EXPECT_TRUE (worker::stop());
    EXPECT_TRUE (waitUntil ([] { return ! worker::isRunning(); }));
}
