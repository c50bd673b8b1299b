// A host call that switches a VST2 instance (its block size, its rate, on or off) or closes it, made
// when the plug-in cannot keep the instance's blocks out of the way (a block the host holds up
// past the plug-in's bound, the host's own call from inside a block or from inside another
// switch), must not reach the instance under that block: what it asked is kept, and made once the
// block is out, with no further call of the host's. A block size of 0 or less is taken as unknown.
// In every case nothing breaks (scripts/test-extra.sh runs these under AddressSanitizer), the
// instance never switches itself on inside a block nor is switched on while a block is being
// processed, and the sound goes on at the rate and block size the host asked last.

#include "tests/support/DecayTime.h"
#include "tests/support/ProcessingRace.h"
#include "tests/vst2/Vst2TestHost.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{
constexpr int kBlock = 4096, kSmallerBlock = 256, kProbeBlock = 8192;
constexpr int kJuceFirstBlockSize = 1024; // what an instance goes on with before a host sets a size
constexpr double kTailSeconds = 2.0;
constexpr unsigned int kSeed = 3;

using Block = std::vector<std::vector<float>>;

// The decay of a full-scale click in both channels, in seconds at the given rate, rendered in
// blocks of 512.
double clickDecaySeconds (Vst2Instance& plugin, double rate)
{
    constexpr int kTailBlock = 512;
    std::vector<float> tail;
    Block input (2, std::vector<float> (kTailBlock, 0.0f));
    input[0][0] = input[1][0] = 1.0f;
    for (int b = 0; b < (int) (kTailSeconds * rate) / kTailBlock; ++b)
    {
        const auto output = plugin.process (input);
        input[0][0] = input[1][0] = 0.0f;
        for (int i = 0; i < kTailBlock; ++i)
            tail.push_back (0.5f * (output[0][(size_t) i] + output[1][(size_t) i]));
    }
    return orv::test::decaySeconds (tail, rate, 0.3); // from past the onset
}

// The same of an instance set up at that rate from the start.
double referenceDecaySeconds (double rate)
{
    static std::map<double, double> measured;
    if (const auto known = measured.find (rate); known != measured.end())
        return known->second;
    std::srand (kSeed);
    Vst2Instance plugin;
    plugin.start (rate, 512);
    return measured[rate] = clickDecaySeconds (plugin, rate);
}

// A host with one instance, switched on at a rate and block size, and what it asked last.
struct KeptSwitchHost
{
    KeptSwitchHost (double r, int size, Vst2Instance::Outputs o) : rate (r), blockSize (size), outputs (o)
    {
        plugin->start (rate, blockSize);
    }

    Block noise (int frames)
    {
        Block block (2, std::vector<float> ((size_t) frames));
        for (auto& channel : block)
            for (auto& sample : channel)
                sample = level (random);
        return block;
    }

    void setRate (double r)
    {
        rate = r;
        plugin->dispatch (vst24::effect::setSampleRate, 0, 0, nullptr, (float) r);
    }

    void setBlockSize (int size)
    {
        blockSize = size;
        plugin->dispatch (vst24::effect::setBlockSize, 0, size);
    }

    // Makes `call` on a thread of its own while a block (the first since the switch-on, before
    // JUCE's wrapper has made any channels of its own) is held up by the host in the question for
    // the time, on another thread; whether the call returned while the block was held there. The
    // block is let go after that, or after kHopelessly.
    bool callWhileABlockIsHeld (const std::function<void()>& call)
    {
        auto& host = Vst2TestHost::get();
        host.holdNext (vst24::host::getTime);
        int insane = 0;
        std::thread audio ([&] { insane = insaneSamples (plugin->process (noise (kBlock), outputs)); });
        const bool held = host.waitUntilHeld();

        std::atomic<bool> returned { false };
        std::thread caller;
        if (held)
            caller = std::thread ([&] {
                call();
                returned = true;
            });
        const bool returnedWhileHeld = held && waitUntil ([&] { return returned.load(); });
        host.letGo();
        audio.join();
        if (caller.joinable())
        {
            if (! waitUntil ([&] { return returned.load(); }))
            {
                // A call that never returns cannot be joined, nor the instance closed under it.
                ADD_FAILURE() << "the host's call never returned";
                std::fflush (stdout);
                std::_Exit (1);
            }
            caller.join();
        }

        EXPECT_TRUE (held) << "no block asked the time";
        EXPECT_EQ (insane, 0);
        return returnedWhileHeld;
    }

    std::unique_ptr<Vst2Instance> plugin = std::make_unique<Vst2Instance>();
    double rate;
    int blockSize;
    Vst2Instance::Outputs outputs;
    std::minstd_rand random { kSeed };
    std::uniform_real_distribution<float> level { -0.25f, 0.25f };
};

// A block size from inside the first block's question for the time.
std::atomic<bool> sizeSetFromInside { false };

void setASmallerBlockSizeOnce (vst24::AEffect* effect, int32_t opcode)
{
    if (opcode == vst24::host::getTime && ! sizeSetFromInside.exchange (true))
        effect->dispatcher (effect, vst24::effect::setBlockSize, 0, kSmallerBlock, nullptr, 0.0f);
}

struct KeptSwitch
{
    const char* name;
    double rate, lastRate; // the host's at the start, and the last it asks
    int blockSize;
    Vst2Instance::Outputs outputs;
    std::function<void (KeptSwitchHost&)> hostDoes;
};

void PrintTo (const KeptSwitch& c, std::ostream* os) { *os << c.name; }

class Vst2SwitchKeptForLater : public ::testing::TestWithParam<KeptSwitch>
{
protected:
    void TearDown() override
    {
        auto& host = Vst2TestHost::get();
        host.callBack = nullptr;
        host.letGo();
    }
};

void blockSizePastTheBound (KeptSwitchHost& h)
{
    EXPECT_TRUE (h.callWhileABlockIsHeld ([&] { h.setBlockSize (kSmallerBlock); }))
        << "the block size call did not return while a block was held";
}

void blockSizeFromInsideABlock (KeptSwitchHost& h)
{
    sizeSetFromInside = false;
    Vst2TestHost::get().callBack = setASmallerBlockSizeOnce;
    const auto output = h.plugin->process (h.noise (kBlock), h.outputs);
    Vst2TestHost::get().callBack = nullptr;
    ASSERT_TRUE (sizeSetFromInside.load()) << "the block never asked the time";
    h.blockSize = kSmallerBlock;
    EXPECT_EQ (insaneSamples (output), 0);
}

// One thread sets a new rate: JUCE switches the instance off and on, and the host holds that
// switch-on up in a question of JUCE's; a second thread switches the instance off meanwhile.
void switchedOffWhileASwitchOnIsHeld (KeptSwitchHost& h)
{
    auto& host = Vst2TestHost::get();
    host.holdNext (vst24::host::wantMidi, false);
    std::atomic<bool> rateSet { false }, switchedOff { false };
    std::thread settings ([&] {
        h.setRate (44100.0);
        rateSet = true;
    });
    const bool held = host.waitUntilHeld();
    std::thread other ([&] {
        h.plugin->dispatch (vst24::effect::mainsChanged, 0, 0);
        switchedOff = true;
    });
    const bool returnedWhileHeld = held && waitUntil ([&] { return switchedOff.load(); });
    host.letGo();
    if (! waitUntil ([&] { return rateSet && switchedOff; }))
    {
        ADD_FAILURE() << "a switch never returned";
        std::fflush (stdout);
        std::_Exit (1);
    }
    settings.join();
    other.join();
    EXPECT_TRUE (held) << "the switch-on never asked whether the host wants MIDI";
    EXPECT_TRUE (returnedWhileHeld) << "the switch-off did not return while the switch-on was held";

    // Off, as asked last: blocks come out silent, and the instance stays off for them.
    for (int b = 0; b < 4; ++b)
        EXPECT_TRUE (isSilent (h.plugin->process (h.noise (kBlock), h.outputs)));
    EXPECT_EQ (host.switchOnsInsideBlocks.load(), 0) << "switched itself on inside a block";
    h.plugin->dispatch (vst24::effect::mainsChanged, 0, 1);
}

// The host closes the instance while a block of it is held up, then goes on with a new one.
void closedPastTheBound (KeptSwitchHost& h)
{
    EXPECT_TRUE (h.callWhileABlockIsHeld ([&] { h.plugin->dispatch (vst24::effect::close); }))
        << "the close did not return while a block was held";
    h.plugin->effect = nullptr; // closed
    h.plugin = std::make_unique<Vst2Instance>();
    h.plugin->start (h.rate, h.blockSize);
}

const KeptSwitch keptSwitches[] = {
    { "BlockSizePastTheBoundIntoOneOutputBuffer", 48000.0, 48000.0, kBlock, Vst2Instance::Outputs::oneBuffer, blockSizePastTheBound },
    { "BlockSizePastTheBoundIntoOwnBuffers", 48000.0, 48000.0, kBlock, Vst2Instance::Outputs::ownBuffers, blockSizePastTheBound },
    { "BlockSizeFromInsideABlockIntoOneOutputBuffer", 48000.0, 48000.0, kBlock, Vst2Instance::Outputs::oneBuffer, blockSizeFromInsideABlock },
    { "BlockSizeFromInsideABlockIntoOwnBuffers", 48000.0, 48000.0, kBlock, Vst2Instance::Outputs::ownBuffers, blockSizeFromInsideABlock },
    { "SwitchedOffWhileASwitchOnIsHeldInTheHost", 96000.0, 44100.0, kBlock, Vst2Instance::Outputs::ownBuffers, switchedOffWhileASwitchOnIsHeld },
    { "ClosedPastTheBound", 48000.0, 48000.0, kBlock, Vst2Instance::Outputs::oneBuffer, closedPastTheBound },
    { "BlockSizeZero", 48000.0, 48000.0, 0, Vst2Instance::Outputs::oneBuffer, [] (KeptSwitchHost&) {} },
    { "BlockSizeMinusOne", 48000.0, 48000.0, -1, Vst2Instance::Outputs::ownBuffers, [] (KeptSwitchHost&) {} },
};
} // namespace

TEST_P (Vst2SwitchKeptForLater, NothingBreaksAndTheSoundGoesOnAsAskedLast)
{
    const auto& c = GetParam();
    auto& host = Vst2TestHost::get();
    const double reference = referenceDecaySeconds (c.lastRate);
    std::srand (kSeed);
    KeptSwitchHost h (c.rate, c.blockSize, c.outputs);
    ASSERT_TRUE (h.plugin->isValid());
    host.resetCounts();

    c.hostDoes (h);
    if (HasFatalFailure())
        return;

    // Blocks go to the processor whole up to the size asked last (JUCE's first for a size unknown)
    // and in pieces of it beyond: one question for the time each.
    const int size = h.blockSize > 0 ? h.blockSize : kJuceFirstBlockSize;
    const int pieces = (kProbeBlock + size - 1) / size;
    int lastPieces = 0, insane = 0;
    const bool goesOn = waitUntil ([&] {
        const int asked = host.timeRequests;
        const auto output = h.plugin->process (h.noise (kProbeBlock), h.outputs);
        lastPieces = host.timeRequests - asked;
        insane += insaneSamples (output);
        return ! isSilent (output) && lastPieces == pieces;
    });
    EXPECT_TRUE (goesOn) << "blocks of " << kProbeBlock << " went in " << lastPieces << " pieces, not " << pieces;
    EXPECT_EQ (insane, 0);

    // At the rate asked last: a tail measured at that rate decays as one of an instance set up at
    // it (a processor at another rate would ring longer or shorter by their ratio).
    ASSERT_EQ (h.rate, c.lastRate);
    EXPECT_NEAR (clickDecaySeconds (*h.plugin, h.rate) / reference, 1.0, 0.2);

    EXPECT_EQ (host.switchOnsInsideBlocks.load(), 0) << "switched itself on inside a block";
    EXPECT_EQ (host.switchOnsDuringBlocks.load(), 0) << "switched on while a block was being processed";
}

INSTANTIATE_TEST_SUITE_P (Vst2SampleRate, Vst2SwitchKeptForLater, ::testing::ValuesIn (keptSwitches),
                          [] (const ::testing::TestParamInfo<KeptSwitch>& info) { return std::string (info.param.name); });

// Once the host's close of an instance has returned, the host hears nothing more of it, also when
// the plug-in had to keep the close for later: not the rest of a switch its own thread was making,
// nor the further pieces of a block in flight, nor anything of the instance's closing later.
namespace
{
bool threadIsGone (int thread)
{
    return ! std::ifstream ("/proc/self/task/" + std::to_string (thread) + "/stat").is_open();
}

// The host holds a block (of four pieces of the size set) in its first question for the time and
// closes the instance meanwhile; whether the close returned while the block was held.
bool closedBetweenTheirPieces (Vst2Instance& plugin)
{
    auto& host = Vst2TestHost::get();
    const Block noise (2, std::vector<float> (4 * 1024, 0.1f));
    plugin.start (48000.0, 1024);
    host.holdNext (vst24::host::getTime);
    std::thread audio ([&] { plugin.process (noise); });
    const bool held = host.waitUntilHeld();
    EXPECT_TRUE (held) << "no block asked the time";
    if (held)
    {
        plugin.dispatch (vst24::effect::close);
        host.closedEffect = std::exchange (plugin.effect, nullptr);
    }
    host.letGo();
    audio.join();
    return held;
}

std::atomic<bool> rateSetFromInside { false };

void setARateOnce (vst24::AEffect* effect, int32_t opcode)
{
    if (opcode == vst24::host::getTime && ! rateSetFromInside.exchange (true))
        effect->dispatcher (effect, vst24::effect::setSampleRate, 0, 0, nullptr, 44100.0f);
}

// A rate set from inside a block is made by the plug-in's own thread; the host holds that thread
// in the first question JUCE asks it as it switches the instance on again, and closes the instance
// meanwhile. The thread is through with the instance when it ends: with no instance open.
bool closedWhileTheirSwitchIsHeldInTheHost (Vst2Instance& plugin)
{
    auto& host = Vst2TestHost::get();
    const Block quiet (2, std::vector<float> (512, 0.01f));
    plugin.start (48000.0, 512);
    for (int b = 0; b < 4; ++b)
        plugin.process (quiet);
    host.holdNext (vst24::host::getCurrentProcessLevel, false);
    rateSetFromInside = false;
    host.callBack = setARateOnce;
    plugin.process (quiet);
    host.callBack = nullptr;
    EXPECT_TRUE (rateSetFromInside.load()) << "the block never asked the time";

    const bool held = host.waitUntilHeld();
    EXPECT_TRUE (held) << "the switch made later never asked the host";
    if (held)
    {
        plugin.dispatch (vst24::effect::close);
        host.closedEffect = std::exchange (plugin.effect, nullptr);
    }
    const int thread = host.heldThread;
    host.letGo();
    EXPECT_TRUE (! held || waitUntil ([&] { return threadIsGone (thread); })) << "the plug-in's thread never ended";
    return held;
}

struct CloseKept
{
    const char* name;
    std::function<bool (Vst2Instance&)> hostDoes;
};

void PrintTo (const CloseKept& c, std::ostream* os) { *os << c.name; }

class Vst2CloseKeptForLater : public ::testing::TestWithParam<CloseKept>
{
protected:
    void TearDown() override
    {
        auto& host = Vst2TestHost::get();
        host.callBack = nullptr;
        host.letGo();
        host.closedEffect = nullptr;
    }
};

const CloseKept keptCloses[] = {
    { "BetweenThePiecesOfABlock", closedBetweenTheirPieces },
    { "WhileTheSwitchItsThreadMakesIsHeldInTheHost", closedWhileTheirSwitchIsHeldInTheHost },
};
} // namespace

TEST_P (Vst2CloseKeptForLater, TheHostHearsNothingOfTheInstanceAfterItsCloseReturned)
{
    auto& host = Vst2TestHost::get();
    Vst2Instance plugin;
    ASSERT_TRUE (plugin.isValid());
    host.resetCounts();
    if (! GetParam().hostDoes (plugin))
        return;
    EXPECT_EQ (host.callsAfterClose.load(), 0);
}

INSTANTIATE_TEST_SUITE_P (Vst2SampleRate, Vst2CloseKeptForLater, ::testing::ValuesIn (keptCloses),
                          [] (const ::testing::TestParamInfo<CloseKept>& info) { return std::string (info.param.name); });

namespace
{
// How the host goes on after closing an instance while one of its blocks is held, past the
// plug-in's bound: it lets the block go after a while, and then at once the process ends, or the
// host lets the module go first. Around 20 ms after the close the plug-in's thread looks again for
// the block; after a long hold it looks only every second. Or the plug-in's thread is held in the
// host's callback, waiting for a lock the host holds as it ends the process.
struct HostEnding
{
    const char* name;
    const char* afterwards; // what orv_vst2_host_that_ends does
    int holdMilliseconds;
};

void PrintTo (const HostEnding& e, std::ostream* os) { *os << e.name; }

class Vst2EndAfterAKeptClose : public ::testing::TestWithParam<HostEnding>
{
};

const HostEnding hostEndings[] = {
    { "ProcessEndsAsTheBlockComesOut", "exit", 0 },
    { "ProcessEndsAsThePluginLooksAgain", "exit", 15 },
    { "ProcessEndsAfterALongHold", "exit", 2500 },
    { "ModuleGoesAsTheBlockComesOut", "unload", 0 },
    { "ModuleGoesAsThePluginLooksAgain", "unload", 15 },
    { "ModuleGoesAfterALongHold", "unload", 2500 },
    { "ProcessEndsWhileThePluginWaitsForTheHostsLock", "exitHoldingItsLock", 0 },
};
} // namespace

// The instance is still JUCE's, or being freed by the plug-in's thread, as the host goes: nothing
// breaks (JUCE's statics, which freeing it reaches, go with the process or the module), and after
// an unload no thread of the plug-in's stays behind. In a process of its own, as each ending ends
// one.
TEST_P (Vst2EndAfterAKeptClose, NothingBreaksAndNothingStaysBehind)
{
    const auto hold = std::to_string (GetParam().holdMilliseconds);
    const char* const arguments[] = { ORV_VST2_HOST_THAT_ENDS, GetParam().afterwards, hold.c_str(), nullptr };
    pid_t child = 0;
    ASSERT_EQ (posix_spawn (&child, ORV_VST2_HOST_THAT_ENDS, nullptr, nullptr, const_cast<char* const*> (arguments), environ), 0);
    // A host that has not ended long after every bound of the plug-in's has run out never will.
    int status = 0;
    pid_t ended = 0;
    const auto giveUpAt = std::chrono::steady_clock::now() + 3 * kHopelessly;
    while ((ended = waitpid (child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < giveUpAt)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    if (ended == 0)
    {
        kill (child, SIGKILL);
        waitpid (child, &status, 0);
        FAIL() << "the host did not end: the plug-in waited for it without a bound";
    }
    ASSERT_EQ (ended, child);
    ASSERT_FALSE (WIFSIGNALED (status)) << "the host was ended by signal " << WTERMSIG (status);
    EXPECT_EQ (WEXITSTATUS (status), 0) << "2: a thread stayed behind; 3: no block asked the time; 4: the module could not be unloaded; "
                                           "5: the plug-in's thread never asked the host";
}

INSTANTIATE_TEST_SUITE_P (Vst2SampleRate, Vst2EndAfterAKeptClose, ::testing::ValuesIn (hostEndings),
                          [] (const ::testing::TestParamInfo<HostEnding>& info) { return std::string (info.param.name); });
