// The message thread that a loaded plug-in runs for itself on Linux while no host drives its events
// (a VST2 or VST3 with no editor open, a CLAP in a host without timers). It calls the timers itself
// and sleeps until the next one is due, so JUCE's timer thread has nothing to do; when a host takes
// the events over (an editor opens), the timer thread posts the timers again, and when the thread
// starts once more, it takes them back. Nothing here waits a fixed time: each step waits until what
// it checks holds, within a bound.

// gtest comes first: the X headers that the thread needs define names such as None.
#include <gtest/gtest.h>

#include "support/ThreadWakeUps.h"

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_audio_plugin_client/detail/juce_LinuxMessageThread.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

class CountingTimer final : private juce::Timer
{
public:
    ~CountingTimer() override { stopTimer(); }

    void start (int periodMs) { startTimer (periodMs); }
    void stop() { stopTimer(); }

    std::atomic<int> calls { 0 };
    std::atomic<int> callsOffTheMessageThread { 0 };

private:
    void timerCallback() override
    {
        if (! juce::MessageManager::getInstance()->isThisTheMessageThread())
            ++callsOffTheMessageThread;
        ++calls;
    }
};

bool waitUntil (const std::function<bool()>& holds, std::chrono::milliseconds bound,
                const std::function<void()>& meanwhile = {})
{
    const auto end = Clock::now() + bound;
    while (! holds())
    {
        if (Clock::now() > end)
            return false;
        if (meanwhile)
            meanwhile();
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    return true;
}

// The threads the tests have stopped. Destroying one ends the dispatch loop of the process for good,
// so they go once every test of the program has run, while JUCE is still up: as a static of their
// own they would go after JUCE's statics, into a message system that is no more.
class StoppedThreads final : public ::testing::Environment
{
public:
    void keep (std::unique_ptr<juce::detail::MessageThread> thread) { threads.push_back (std::move (thread)); }
    void TearDown() override { threads.clear(); }

private:
    std::vector<std::unique_ptr<juce::detail::MessageThread>> threads;
};

StoppedThreads& stoppedThreads = *static_cast<StoppedThreads*> (::testing::AddGlobalTestEnvironment (new StoppedThreads));

// The threads of the runtime rather than of the program: ThreadSanitizer starts its own when the
// program starts its first thread, so a thread of ours that does nothing goes first, in a static
// initialiser, before any code under test has run.
const std::set<int> runtimeThreads = []
{
    std::thread ([] {}).join();
    return threadIdsOfThisProcess();
}();

class PluginMessageThread : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { juceInitialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    static void TearDownTestSuite() { juceInitialiser.reset(); }

    void SetUp() override { thread = std::make_unique<juce::detail::MessageThread>(); }

    void TearDown() override
    {
        if (thread->isRunning())
            thread->stop();
        // Destroying the thread would end the dispatch loop of this process for good.
        stoppedThreads.keep (std::move (thread));
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    }

    // Stops the timers and waits until a callback that had begun has returned, so that they can go.
    template <typename... Timers>
    void stopAll (Timers&... timers)
    {
        (timers.stop(), ...);
        if (thread->isRunning())
            roundTrip();
    }

    // Runs a call on the message thread and waits until it has run: the loop is then idle again.
    static bool roundTrip()
    {
        auto done = std::make_shared<std::atomic<bool>> (false);
        juce::MessageManager::callAsync ([done] { *done = true; });
        return waitUntil ([done] { return done->load(); }, std::chrono::seconds (5));
    }

    std::unique_ptr<juce::detail::MessageThread> thread;

    static inline std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juceInitialiser;
};
} // namespace

// A 20 ms timer runs on the message thread, never more often than asked, and the program's other
// threads (JUCE's timer thread) sleep throughout: a tick wakes the loop alone, not a second thread
// to post it and wait for its return (which woke about four times a tick). The loop itself also
// wakes for what happens on the X display, which other programs share, so its own count is not
// checked; nor are the runtime's threads (a sanitizer's, which wakes on its own schedule).
TEST_F (PluginMessageThread, CallsTheTimersItselfAtTheirPeriodWhileTheTimerThreadSleeps)
{
    std::atomic<long> loopTid { 0 };
    juce::MessageManager::callAsync ([&loopTid] { loopTid = (long) syscall (SYS_gettid); });
    ASSERT_TRUE (waitUntil ([&] { return loopTid != 0; }, std::chrono::seconds (5)));

    CountingTimer timer;
    timer.start (20);
    ASSERT_TRUE (waitUntil ([&] { return timer.calls >= 3; }, std::chrono::seconds (5)));

    const auto before = sleepsOfThreadsBut (runtimeThreads, loopTid);
    const int callsBefore = timer.calls;
    const auto start = Clock::now();
    ASSERT_TRUE (waitUntil ([&] { return timer.calls >= callsBefore + 25; }, std::chrono::seconds (10)));
    const double elapsedMs = std::chrono::duration<double, std::milli> (Clock::now() - start).count();
    const auto ticks = timer.calls - callsBefore;
    const auto after = sleepsOfThreadsBut (runtimeThreads, loopTid);
    const auto wakeUps = after.sleeps - before.sleeps;

    EXPECT_GE (after.threads, 1) << "JUCE's timer thread is not there to be counted";
    EXPECT_EQ (timer.callsOffTheMessageThread, 0);
    EXPECT_LE (ticks, elapsedMs / 20.0 + 2.0);
    EXPECT_LE (wakeUps, 3) << "other threads woke " << wakeUps << " times in " << ticks << " ticks";
    stopAll (timer);
}

// The loop sleeps until its one timer is due in 10 s; a timer started meanwhile from another
// thread wakes it and is called at its own time.
TEST_F (PluginMessageThread, ATimerStartedFromAnotherThreadWakesTheSleepingLoop)
{
    CountingTimer slow, fast;
    slow.start (10000);
    ASSERT_TRUE (roundTrip());

    fast.start (20);
    EXPECT_TRUE (waitUntil ([&] { return fast.calls >= 2; }, std::chrono::seconds (3)))
        << "the loop slept on towards the slow timer";
    EXPECT_EQ (slow.calls, 0);
    EXPECT_EQ (fast.callsOffTheMessageThread, 0);
    stopAll (slow, fast);
}

// An editor opens: the host's thread stops the loop and dispatches the events itself; the timer
// thread posts the timers to it. The editor closes: the loop starts again and calls them.
TEST_F (PluginMessageThread, TimersFollowTheEventsToTheHostsThreadAndBack)
{
    CountingTimer timer;
    timer.start (20);
    ASSERT_TRUE (waitUntil ([&] { return timer.calls >= 3; }, std::chrono::seconds (5)));

    thread->stop();
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    const int atStop = timer.calls;
    EXPECT_TRUE (waitUntil ([&] { return timer.calls >= atStop + 5; }, std::chrono::seconds (5),
                            [] { while (juce::detail::dispatchNextMessageOnSystemQueue (true)) {} }))
        << "no timer reached the host's thread";

    thread->start();
    const int atRestart = timer.calls;
    EXPECT_TRUE (waitUntil ([&] { return timer.calls >= atRestart + 5; }, std::chrono::seconds (5)))
        << "the restarted loop did not call the timer";
    EXPECT_EQ (timer.callsOffTheMessageThread, 0);
    stopAll (timer);
}
