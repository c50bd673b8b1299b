#pragma once

#include <memory>

namespace juce::detail
{
class MessageThread;
}

// Runs JUCE's message loop inside a CLAP host, shared by every plug-in instance of the process
// (hold it through a juce::SharedResourcePointer).
//
// On Linux nobody else pumps JUCE's message queue. An instance whose host serves it makes the
// host's main thread JUCE's message thread, and JUCE's timer thread then sleeps:
// - where the host watches the plug-in's file descriptors (posix-fd-support), it serves JUCE's
//   descriptors, among them one that becomes ready only when a JUCE timer is due, so a plug-in
//   with nothing to do costs the host nothing;
// - where it offers only its timer, that timer calls JUCE's due timers and dispatches the queue.
// As long as no instance has such a host, JUCE's own background message thread does the work, as
// in JUCE's VST wrappers before the host shows it drives the loop. On other systems the host's
// native message loop already serves JUCE, and this class does nothing.
//
// Every call comes from the host's main thread.
class OrvClapMessageLoop
{
public:
    enum class Driver
    {
        backgroundThread,
        hostDescriptors,
        hostTimer
    };

    OrvClapMessageLoop();
    ~OrvClapMessageLoop();

    void attach (Driver driver);
    void detach (Driver driver);

    // Called from a host timer: runs what is pending and returns without waiting.
    void dispatchPendingMessages();

private:
    void runBackgroundThreadIfNeeded();

    int descriptorDrivenInstances = 0;
    int timerDrivenInstances = 0;
    int threadDrivenInstances = 0;
    unsigned int lastHostTickMs = 0;
    std::unique_ptr<juce::detail::MessageThread> backgroundThread;
};
