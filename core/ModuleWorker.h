#pragma once

#include <functional>

/*  The plug-in's one thread of its own in a process: it reads the presets folder for the preset
    lists, off the message thread, so that a slow folder holds up neither an editor nor the host.

    Jobs carry their owner: a later job of an owner replaces its job still waiting, so loads never
    pile up, however often the user reloads a folder that hangs, and an owner that goes away takes
    its waiting job with it. The thread belongs to the module, not to an editor: an editor closes
    at once, whatever the thread is doing.

    It ends with the module: with the last processor (each holds a Use), or at the latest when the
    library is unloaded. It is then asked to stop, which a running job sees through its stop
    check, and is joined within kStopBoundMs. A job the system holds up longer (a read from a hung
    network folder does not return) would, once the library is gone, run unmapped code and read
    destroyed data: the module then stays loaded in the process for good, so that whatever the
    thread still uses stays valid until it ends on its own.
*/
namespace orv::moduleworker
{
using StopCheck = std::function<bool()>;
using Job = std::function<void (const StopCheck& stopRequested)>;

// How long the end of the module waits for a running job to see its stop request.
constexpr int kStopBoundMs = 1000;

/** Queues the owner's job, starting the thread when none runs; a job the same owner queued
    earlier that has not started yet is dropped. */
void post (const void* owner, Job job);

/** Drops the owner's waiting job; a running one is left to its own checks. */
void cancel (const void* owner);

/** Stops the current thread and joins it within kStopBoundMs. False when its job did not end in
    time: the module then stays loaded until the process ends. A thread that an earlier stop left
    to end on its own is not waited for again. */
bool stop();

/** Whether the thread runs, and whether it has no job running or waiting (for tests). */
bool isRunning();
bool isIdle();

/** Held by every processor: the thread ends with the last one. */
class Use
{
public:
    Use();
    ~Use();
    Use (const Use&) = delete;
    Use& operator= (const Use&) = delete;
};
} // namespace orv::moduleworker
