// A host that closes an instance while one of its blocks is held in the time it asked for, past
// the plug-in's bound, so that the close is kept for later; lets the block go after the given
// milliseconds; and then at once ends: `exit` ends the process, `unload` lets the module go first
// and waits for the plug-in's threads to end.
//
// Or, with `exitHoldingItsLock`, a host that holds a lock of its own across its calls and its
// exit, and takes it in its callback too: a rate it sets while a block is held is kept for later,
// the plug-in's thread makes it once the block has come out and is held in the host's callback
// there (JUCE asks whether the instance wants MIDI as it switches on); the host closes the
// instance, which is kept too, and ends the process still holding the lock.
//
// Its exit code: 0 when all went as a host expects, 2 where a thread of the plug-in's stayed behind
// the unload, 3 where no block asked the time, 4 where the loader refused the unload, 5 where the
// plug-in's thread never asked the host, 1 for arguments it does not know.

#include "tests/support/ProcessThreads.h"
#include "tests/vst2/Vst2TestHost.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
std::mutex hostLock;
std::thread::id mainThread;
std::atomic<bool> askedFromAnotherThread { false };

void takeTheHostLockOffTheMainThread (vst24::AEffect*, int32_t opcode)
{
    if (opcode != vst24::host::wantMidi || std::this_thread::get_id() == mainThread)
        return;
    askedFromAnotherThread = true;
    const std::lock_guard<std::mutex> held (hostLock);
}

// Switches the instance on for blocks of 1,024 and processes `block` on a thread of its own, held
// in the time it asks for: that thread (the process ends with 3 where no block asked the time).
std::thread aBlockHeldInItsTime (Vst2Instance& plugin, const std::vector<std::vector<float>>& block)
{
    plugin.start (48000.0, 1024);
    Vst2TestHost::get().holdNext (vst24::host::getTime);
    std::thread audio ([&] { plugin.process (block); });
    if (! Vst2TestHost::get().waitUntilHeld())
        std::_Exit (3);
    return audio;
}

// See exitHoldingItsLock above.
int exitHoldingItsLock()
{
    mainThread = std::this_thread::get_id();
    auto& host = Vst2TestHost::get();
    Vst2Instance plugin;
    if (! plugin.isValid())
        return 1;
    const std::vector<std::vector<float>> noise (2, std::vector<float> (1024, 0.1f));
    std::thread audio = aBlockHeldInItsTime (plugin, noise);

    hostLock.lock();
    host.callBack = takeTheHostLockOffTheMainThread;
    plugin.dispatch (vst24::effect::setSampleRate, 0, 0, nullptr, 44100.0f);
    host.letGo();
    audio.join();
    if (! waitUntil ([] { return askedFromAnotherThread.load(); }))
        std::_Exit (5);
    plugin.dispatch (vst24::effect::close);
    plugin.effect = nullptr;
    std::exit (0);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc == 3 && std::strcmp (argv[1], "exitHoldingItsLock") == 0)
        return exitHoldingItsLock();
    if (argc != 3 || (std::strcmp (argv[1], "exit") != 0 && std::strcmp (argv[1], "unload") != 0))
        return 1;
    const bool unload = std::strcmp (argv[1], "unload") == 0;
    const auto hold = std::chrono::milliseconds (std::atoi (argv[2]));

    // A thread of the host's own first: a runtime that starts one of its own with the process's
    // first thread (ThreadSanitizer's) has it running before the count.
    std::thread ([] {}).join();
    const int threadsBefore = threadsOfThisProcess();
    auto& host = Vst2TestHost::get();
    {
        Vst2Instance plugin;
        if (! plugin.isValid())
            return 1;
        const std::vector<std::vector<float>> noise (2, std::vector<float> (4 * 1024, 0.1f));
        std::thread audio = aBlockHeldInItsTime (plugin, noise);
        plugin.dispatch (vst24::effect::close);
        plugin.effect = nullptr;
        std::this_thread::sleep_for (hold);
        host.letGo();
        audio.join();
    }

    if (unload)
    {
        if (! host.unloadTheModule())
            return 4;
        if (! waitUntil ([&] { return threadsOfThisProcess() <= threadsBefore; }))
            return 2;
    }
    return 0;
}
