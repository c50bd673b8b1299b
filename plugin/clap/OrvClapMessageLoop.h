#pragma once

#include <memory>

namespace juce::detail
{
class MessageThread;
}

// Runs JUCE's message loop inside a CLAP host, shared by every plug-in instance of the process
// (hold it through a juce::SharedResourcePointer).
//
// On Linux nobody else pumps JUCE's message queue. An instance whose host offers timer support
// makes the host's main thread JUCE's message thread and, from its timer, calls JUCE's due timers
// and dispatches the queue (JUCE's timer thread then sleeps); as long as no instance has such a
// host timer, JUCE's own background message thread does the work, as in JUCE's VST wrappers before
// the host shows it drives the loop. On other systems the host's native message loop already
// serves JUCE, and this class does nothing.
//
// Every call comes from the host's main thread.
class OrvClapMessageLoop
{
public:
    OrvClapMessageLoop();
    ~OrvClapMessageLoop();

    void attach (bool hostDrivesLoop);
    void detach (bool hostDrivesLoop);

    // Called from a host timer: runs what is pending and returns without waiting.
    void dispatchPendingMessages();

private:
    void runBackgroundThreadIfNeeded();

    int hostDrivenInstances = 0;
    int threadDrivenInstances = 0;
    unsigned int lastHostTickMs = 0;
    std::unique_ptr<juce::detail::MessageThread> backgroundThread;
};
