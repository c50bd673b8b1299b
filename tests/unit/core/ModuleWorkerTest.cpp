#include "core/ModuleWorker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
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

// After one stop left a stuck job behind, every later stop still ends its own thread and returns
// at once: the stuck thread is not waited for again at every close of the last instance.
TEST (ModuleWorker, LaterStopsWaitOnlyForTheirOwnThreadWhileAnEarlierOneIsStuck)
{
    // Shared with the stuck job, which may outlive a failing test.
    struct Stuck
    {
        std::atomic<bool> started { false }, release { false }, ended { false };
    };
    const auto stuck = std::make_shared<Stuck>();
    struct ReleaseAtEnd
    {
        Stuck& s;
        ~ReleaseAtEnd() { s.release = true; }
    } releaseAtEnd { *stuck };

    int owner = 0;
    worker::post (&owner, [stuck] (const worker::StopCheck&)
                  {
                      stuck->started = true;
                      while (! stuck->release)
                          std::this_thread::sleep_for (std::chrono::milliseconds (1));
                      stuck->ended = true;
                  });
    ASSERT_TRUE (waitUntil ([&] { return stuck->started.load(); }));
    EXPECT_FALSE (worker::stop());

    for (int stop = 0; stop < 3; ++stop)
    {
        std::atomic<bool> ran { false };
        worker::post (&owner, [&] (const worker::StopCheck&) { ran = true; });
        EXPECT_TRUE (waitUntil ([&] { return ran.load(); }));
        const auto before = std::chrono::steady_clock::now();
        EXPECT_TRUE (worker::stop()) << "stop " << stop << " waited for the stuck thread";
        EXPECT_LT (std::chrono::steady_clock::now() - before, std::chrono::milliseconds (worker::kStopBoundMs));
    }
    EXPECT_TRUE (worker::isRunning()) << "the stuck thread still runs";

    stuck->release = true;
    EXPECT_TRUE (waitUntil ([&] { return stuck->ended.load(); }));
    EXPECT_TRUE (waitUntil ([] { return ! worker::isRunning(); }));
}

// Instances come and go on several host threads: an instance made while the last other one is
// being closed keeps its loads, queued or running, whichever thread gets to the worker first.
TEST (ModuleWorker, AnInstanceMadeWhileTheLastOneClosesKeepsItsJobs)
{
    std::atomic<bool> done { false };
    std::thread closing ([&]
                         {
                             while (! done)
                                 worker::Use comesAndGoes;
                         });

    int owner = 0;
    int lost = 0, stopped = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (3);
    while (std::chrono::steady_clock::now() < end)
    {
        worker::Use instance;
        std::atomic<bool> ran { false }, sawStop { false };
        worker::post (&owner, [&] (const worker::StopCheck& stopRequested)
                      {
                          std::this_thread::sleep_for (std::chrono::microseconds (50));
                          sawStop = stopRequested();
                          ran = true;
                      });
        // A job that was dropped never runs: the worker is idle without having run it.
        if (! waitUntil ([&] { return ran.load() || worker::isIdle(); }))
            FAIL() << "the job neither ran nor went";
        if (! waitUntil ([&] { return ran.load(); }, 200))
            ++lost;
        else if (sawStop)
            ++stopped;
    }
    done = true;
    closing.join();
    EXPECT_EQ (lost, 0) << "jobs dropped by the close of another instance";
    EXPECT_EQ (stopped, 0) << "jobs told to stop by the close of another instance";
    EXPECT_TRUE (worker::stop());
}
