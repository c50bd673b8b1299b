// JUCE's message-thread helper for plug-ins needs the X window system declarations.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "plugin/clap/OrvClapMessageLoop.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <utility>

#if JUCE_LINUX || JUCE_BSD
 #include <juce_audio_plugin_client/detail/juce_LinuxMessageThread.h>
#else
namespace juce::detail
{
class MessageThread
{
};
} // namespace juce::detail
#endif

namespace
{
// Keeps one timer tick short when something floods the queue; the rest waits for the next tick.
constexpr int kMaxMessagesPerTick = 512;
} // namespace

OrvClapMessageLoop::OrvClapMessageLoop() = default;

OrvClapMessageLoop::~OrvClapMessageLoop() = default;

void OrvClapMessageLoop::attach (Driver driver)
{
#if JUCE_LINUX || JUCE_BSD
    if (driver == Driver::backgroundThread)
    {
        ++threadDrivenInstances;
        runBackgroundThreadIfNeeded();
        return;
    }

    if (backgroundThread != nullptr && backgroundThread->isRunning())
        backgroundThread->stop();

    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();

    if (driver == Driver::hostDescriptors)
    {
        // One more descriptor among JUCE's, ready when a timer is due: the host's watch of them
        // (joined by the first instance's editor side) wakes its thread for the timers too.
        if (++descriptorDrivenInstances == 1)
            juce::detail::TimersCalledByMessageLoop::beginOnDescriptor();
    }
    else
    {
        // The host's timer calls JUCE's timers too (after the background thread has handed them
        // back), so JUCE's timer thread sleeps instead of posting every tick to the host's thread.
        if (++timerDrivenInstances == 1)
            juce::detail::TimersCalledByMessageLoop::begin();
    }
#else
    juce::ignoreUnused (driver);
#endif
}

void OrvClapMessageLoop::detach (Driver driver)
{
#if JUCE_LINUX || JUCE_BSD
    switch (driver)
    {
        case Driver::backgroundThread:
            threadDrivenInstances = juce::jmax (0, threadDrivenInstances - 1);
            break;

        case Driver::hostDescriptors:
            if (--descriptorDrivenInstances == 0)
                juce::detail::TimersCalledByMessageLoop::endOnDescriptor();
            descriptorDrivenInstances = juce::jmax (0, descriptorDrivenInstances);
            break;

        case Driver::hostTimer:
            if (--timerDrivenInstances == 0)
                juce::detail::TimersCalledByMessageLoop::end();
            timerDrivenInstances = juce::jmax (0, timerDrivenInstances);
            break;
    }

    runBackgroundThreadIfNeeded();
#else
    juce::ignoreUnused (driver);
#endif
}

void OrvClapMessageLoop::dispatchPendingMessages()
{
#if JUCE_LINUX || JUCE_BSD
    if (timerDrivenInstances == 0)
        return;

    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();

    // Half the host's tick as it comes (hosts keep their own rate): a timer due before the next
    // tick is nearer to this one, and the processor's 20 ms tick keeps its rate on 16 ms ticks.
    const auto now = juce::Time::getMillisecondCounter();
    const auto sinceLastTick = (int) (now - std::exchange (lastHostTickMs, now));
    juce::detail::TimersCalledByMessageLoop::callDueTimers (juce::jlimit (0, 25, sinceLastTick / 2));

    for (int i = 0; i < kMaxMessagesPerTick; ++i)
        if (! juce::detail::dispatchNextMessageOnSystemQueue (true))
            break;
#endif
}

void OrvClapMessageLoop::runBackgroundThreadIfNeeded()
{
#if JUCE_LINUX || JUCE_BSD
    // Two threads must never dispatch at once: the background thread runs only while no host serves the loop.
    if (descriptorDrivenInstances > 0 || timerDrivenInstances > 0 || threadDrivenInstances == 0)
        return;

    if (backgroundThread == nullptr)
        backgroundThread = std::make_unique<juce::detail::MessageThread>();
    else if (! backgroundThread->isRunning())
        backgroundThread->start();
#endif
}
