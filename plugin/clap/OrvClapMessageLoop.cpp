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

void OrvClapMessageLoop::attach (bool hostDrivesLoop)
{
#if JUCE_LINUX || JUCE_BSD
    if (hostDrivesLoop)
    {
        ++hostDrivenInstances;

        if (backgroundThread != nullptr && backgroundThread->isRunning())
            backgroundThread->stop();

        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();

        // The host's timer calls JUCE's timers too (after the background thread has handed them
        // back), so JUCE's timer thread sleeps instead of posting every tick to the host's thread.
        if (hostDrivenInstances == 1)
            juce::detail::TimersCalledByMessageLoop::begin();
    }
    else
    {
        ++threadDrivenInstances;
        runBackgroundThreadIfNeeded();
    }
#else
    juce::ignoreUnused (hostDrivesLoop);
#endif
}

void OrvClapMessageLoop::detach (bool hostDrivesLoop)
{
#if JUCE_LINUX || JUCE_BSD
    if (hostDrivesLoop)
    {
        hostDrivenInstances = juce::jmax (0, hostDrivenInstances - 1);

        if (hostDrivenInstances == 0)
            juce::detail::TimersCalledByMessageLoop::end();
    }
    else
        threadDrivenInstances = juce::jmax (0, threadDrivenInstances - 1);

    runBackgroundThreadIfNeeded();
#else
    juce::ignoreUnused (hostDrivesLoop);
#endif
}

void OrvClapMessageLoop::dispatchPendingMessages()
{
#if JUCE_LINUX || JUCE_BSD
    if (hostDrivenInstances == 0)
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
    // Two threads must never dispatch at once: the background thread runs only while no host timer does.
    if (hostDrivenInstances > 0 || threadDrivenInstances == 0)
        return;

    if (backgroundThread == nullptr)
        backgroundThread = std::make_unique<juce::detail::MessageThread>();
    else if (! backgroundThread->isRunning())
        backgroundThread->start();
#endif
}
