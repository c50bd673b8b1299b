#include "tests/support/DecayTime.h"
#include "tests/support/ProcessingRace.h"
#include "tests/vst2/Vst2TestHost.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

// A host may set the sample rate or the block size after switching the plug-in on: Audacity
// switches on at 44.1 kHz, then sets the project's rate, then renders. The reverb must then ring
// as long as it does when the host sets the rate first.
namespace
{
constexpr double kRate = 96000.0;
constexpr int kBlock = 512;
constexpr double kTailSeconds = 2.0;
constexpr unsigned int kSeed = 3;

// The tail of an impulse: a full-scale click in both channels, then silence.
std::vector<float> renderImpulseTail (Vst2Instance& plugin, int blockSize)
{
    std::vector<float> tail;
    const int blocks = (int) (kTailSeconds * kRate) / blockSize;
    for (int b = 0; b < blocks; ++b)
    {
        std::vector<std::vector<float>> input (2, std::vector<float> ((size_t) blockSize, 0.0f));
        if (b == 0)
            input[0][0] = input[1][0] = 1.0f;
        const auto output = plugin.process (input);
        for (int i = 0; i < blockSize; ++i)
            tail.push_back (0.5f * (output[0][(size_t) i] + output[1][(size_t) i]));
    }
    return tail;
}

// The energy of what a full-scale click in both channels brings out over some blocks.
double clickEnergy (Vst2Instance& plugin, int blockSize, int blocks)
{
    std::vector<std::vector<float>> click (2, std::vector<float> ((size_t) blockSize, 0.0f));
    click[0][0] = click[1][0] = 1.0f;
    double energy = 0.0;
    for (int b = 0; b < blocks; ++b)
    {
        for (const auto& channel : plugin.process (click))
            for (const float sample : channel)
                energy += (double) sample * sample;
        click[0][0] = click[1][0] = 0.0f;
    }
    return energy;
}

double decaySeconds (const std::vector<float>& tail)
{
    return orv::test::decaySeconds (tail, kRate, 0.3); // from past the onset
}

// Whatever the host does before its first block, in VST 2.4 calls.
struct HostOrder
{
    const char* name;
    std::function<void (Vst2Instance&)> startUp;
    int blockSize;
};

void setRate (Vst2Instance& plugin, double rate)
{
    Vst2TestHost::get().sampleRate = rate;
    plugin.dispatch (vst24::effect::setSampleRate, 0, 0, nullptr, (float) rate);
}

void setBlockSize (Vst2Instance& plugin, int blockSize)
{
    Vst2TestHost::get().blockSize = blockSize;
    plugin.dispatch (vst24::effect::setBlockSize, 0, blockSize);
}

void switchOn (Vst2Instance& plugin)
{
    plugin.dispatch (vst24::effect::mainsChanged, 0, 1);
}

void PrintTo (const HostOrder& order, std::ostream* os) { *os << order.name; }

class Vst2RateSetWhileSwitchedOn : public ::testing::TestWithParam<HostOrder>
{
};
} // namespace

TEST_P (Vst2RateSetWhileSwitchedOn, TailDecaysAsWhenTheRateIsSetFirst)
{
    // The engine draws its random modulation from rand(): both instances draw the same.
    double inOrder = 0.0;
    {
        std::srand (kSeed);
        Vst2Instance plugin;
        ASSERT_TRUE (plugin.isValid());
        plugin.start (kRate, kBlock);
        inOrder = decaySeconds (renderImpulseTail (plugin, kBlock));
    }
    ASSERT_GT (inOrder, 1.0);
    ASSERT_LT (inOrder, 60.0) << "no tail to measure";

    const auto& order = GetParam();
    std::srand (kSeed);
    Vst2Instance plugin;
    ASSERT_TRUE (plugin.isValid());
    order.startUp (plugin);
    plugin.dispatch (vst24::effect::startProcess);
    const double decay = decaySeconds (renderImpulseTail (plugin, order.blockSize));

    EXPECT_NEAR (decay / inOrder, 1.0, 0.05) << order.name << ": decay " << decay << " s against " << inOrder
                                              << " s with the rate set before switch-on";
}

INSTANTIATE_TEST_SUITE_P (
    HostOrders, Vst2RateSetWhileSwitchedOn,
    ::testing::Values (
        // Audacity's order.
        HostOrder { "SwitchedOnAt44kThenRate96k",
                    [] (Vst2Instance& p) {
                        setRate (p, 44100.0);
                        setBlockSize (p, kBlock);
                        switchOn (p);
                        setRate (p, kRate);
                    },
                    kBlock },
        // Switched on before the host set anything, then given the rate and a larger block size.
        HostOrder { "SwitchedOnFirstThenRateAndBlockSize",
                    [] (Vst2Instance& p) {
                        switchOn (p);
                        setRate (p, kRate);
                        setBlockSize (p, 4096);
                    },
                    4096 },
        // A rate set again to the same value changes nothing.
        HostOrder { "RateSetTwiceWhileSwitchedOn",
                    [] (Vst2Instance& p) {
                        setRate (p, kRate);
                        setBlockSize (p, kBlock);
                        switchOn (p);
                        setRate (p, kRate);
                    },
                    kBlock }),
    [] (const ::testing::TestParamInfo<HostOrder>& info) { return std::string (info.param.name); });

// A host whose settings thread sets the rate while its audio thread is inside processReplacing: the
// instance switches itself off and on for the new rate, and the buffers it frees and makes again
// on the settings thread must not be the ones the audio thread is using.
TEST (Vst2RateSetWhileProcessing, ARateAlternatingEveryFewMillisecondsDuringProcessingBreaksNothing)
{
    constexpr int kSwitches = 500;
    Vst2Instance plugin;
    ASSERT_TRUE (plugin.isValid());
    plugin.start (48000.0, kBlock);

    std::minstd_rand random (kSeed);
    std::uniform_real_distribution<float> noise (-0.25f, 0.25f);
    std::vector<std::vector<float>> input (2, std::vector<float> ((size_t) kBlock));
    int badSamples = 0;
    // Both threads run together once the audio thread has been inside a few blocks.
    const int blocksDuringSwitches = processWhileChanging (
        [&]
        {
            for (auto& channel : input)
                for (auto& sample : channel)
                    sample = noise (random);
            for (const auto& channel : plugin.process (input))
                for (const float sample : channel)
                    if (! isSaneSample (sample))
                        ++badSamples;
        },
        [&] (int i) { plugin.dispatch (vst24::effect::setSampleRate, 0, 0, nullptr, i % 2 == 0 ? 44100.0f : 48000.0f); },
        kSwitches);

    ASSERT_GE (blocksDuringSwitches, 4) << "the audio thread processed nothing";
    EXPECT_GT (blocksDuringSwitches, 100) << "the audio thread was held off the switches' whole time";
    EXPECT_EQ (badSamples, 0);

    // Still a reverb at the last rate set.
    const double energy = clickEnergy (plugin, kBlock, 20);
    EXPECT_GT (energy, 1.0e-6);
    EXPECT_TRUE (std::isfinite (energy));
}

// A host whose audio device changes sets the rate and then the block size, back to back, from its
// own thread while its audio thread goes on processing: two switches off and on in a row. A block
// that begins during either switch must come out silent and leave the instance alone; one that
// began before must end before the switch touches anything. So every switch-on prepares once, on
// the host's thread, and no block sets itself up while a switch-on runs. The MIDI the audio thread
// sends before each block meets the switch-on's clearing of the instance's MIDI list.
TEST (Vst2RateSetWhileProcessing, RateAndBlockSizeBackToBackWhileProcessingPrepareOnceAtATime)
{
    constexpr int kDeviceChanges = 600;
    constexpr int kLongestBlock = 512;
    auto& host = Vst2TestHost::get();
    Vst2Instance plugin;
    ASSERT_TRUE (plugin.isValid());
    plugin.start (48000.0, 1024);
    host.resetCounts();

    std::minstd_rand random (kSeed);
    std::uniform_real_distribution<float> noise (-0.25f, 0.25f);
    std::uniform_int_distribution<int> blockLength (1, kLongestBlock);
    std::uniform_int_distribution<int> pauseMicroseconds (0, 1000);
    int badSamples = 0, silentBlocks = 0, soundingBlocks = 0;
    const int blocks = processWhileChanging (
        [&]
        {
            const auto frames = (size_t) blockLength (random);
            std::vector<std::vector<float>> input (2, std::vector<float> (frames));
            for (auto& channel : input)
                for (auto& sample : channel)
                    sample = noise (random);
            plugin.sendNoteOn ((int) frames / 2);
            bool silent = true;
            for (const auto& channel : plugin.process (input))
                for (const float sample : channel)
                {
                    if (! isSaneSample (sample))
                        ++badSamples;
                    silent = silent && sample == 0.0f;
                }
            ++(silent ? silentBlocks : soundingBlocks);
            // A device's audio thread waits for its next period; one that never waited would
            // begin a block at every moment of a switch and leave no switch-on to race with.
            std::this_thread::sleep_for (std::chrono::microseconds (pauseMicroseconds (random)));
        },
        [&] (int i)
        {
            const bool even = i % 2 == 0;
            plugin.dispatch (vst24::effect::setSampleRate, 0, 0, nullptr, even ? 44100.0f : 48000.0f);
            plugin.dispatch (vst24::effect::setBlockSize, 0, even ? 512 : 1024);
        },
        kDeviceChanges);

    std::printf ("[race] %d device changes, %d blocks (%d sounding, %d silent), %d switch-ons (%d inside blocks), %d overlapping\n",
                 kDeviceChanges, blocks, soundingBlocks, silentBlocks, host.switchOns.load(), host.switchOnsInsideBlocks.load(),
                 host.overlappingPreparations.load());
    ASSERT_GE (blocks, 4) << "the audio thread processed nothing";
    EXPECT_GT (soundingBlocks, 100) << "the audio thread was held off the switches' whole time";
    EXPECT_EQ (badSamples, 0);
    EXPECT_EQ (host.overlappingPreparations.load(), 0);
    EXPECT_EQ (host.switchOnsInsideBlocks.load(), 0);
    EXPECT_EQ (host.switchOns.load(), 2 * kDeviceChanges) << "each new rate and each new block size switches on once";

    // Still a reverb at the last rate set.
    const double energy = clickEnergy (plugin, kLongestBlock, 20);
    EXPECT_GT (energy, 1.0e-6);
    EXPECT_TRUE (std::isfinite (energy));
}

// A host may call the plug-in from inside one of the plug-in's calls to it, on that same thread.
namespace
{
std::atomic<Vst2Instance*> calledBackInto { nullptr };
std::atomic<int> callsFromInside { 0 }, silentBlocksFromInside { 0 };

// A block of full-scale input into the instance, from inside the switch-on's question.
void processInsideSwitchOn (vst24::AEffect*, int32_t opcode)
{
    if (opcode != vst24::host::wantMidi)
        return;
    ++callsFromInside;
    std::vector<std::vector<float>> ones (2, std::vector<float> (256, 1.0f));
    bool silent = true;
    for (const auto& channel : calledBackInto.load()->process (ones))
        for (const float sample : channel)
            silent = silent && sample == 0.0f;
    if (silent)
        ++silentBlocksFromInside;
}

// A new rate from inside the block's question for the time.
void setRateInsideBlock (vst24::AEffect* effect, int32_t opcode)
{
    if (opcode != vst24::host::getTime)
        return;
    ++callsFromInside;
    effect->dispatcher (effect, vst24::effect::setSampleRate, 0, 0, nullptr, 44100.0f);
}

class Vst2CallsFromInsideOneAnother : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (plugin.isValid());
        plugin.start (48000.0, kBlock);
        for (int b = 0; b < 4; ++b)
            plugin.process (quiet);
        Vst2TestHost::get().resetCounts();
        calledBackInto = &plugin;
        callsFromInside = 0;
        silentBlocksFromInside = 0;
    }

    void TearDown() override { Vst2TestHost::get().callBack = nullptr; }

    Vst2Instance plugin;
    std::vector<std::vector<float>> quiet { 2, std::vector<float> ((size_t) kBlock, 0.01f) };
};
} // namespace

TEST_F (Vst2CallsFromInsideOneAnother, ABlockFromInsideASwitchComesOutSilent)
{
    auto& host = Vst2TestHost::get();
    host.callBack = processInsideSwitchOn;
    plugin.dispatch (vst24::effect::setSampleRate, 0, 0, nullptr, 44100.0f);
    host.callBack = nullptr;

    EXPECT_EQ (host.switchOns.load(), 1);
    EXPECT_EQ (callsFromInside.load(), 1);
    EXPECT_EQ (silentBlocksFromInside.load(), 1);
    EXPECT_EQ (host.switchOnsInsideBlocks.load(), 0);
}

TEST_F (Vst2CallsFromInsideOneAnother, ARateSetFromInsideABlockIsMadeOnceTheBlockIsOut)
{
    auto& host = Vst2TestHost::get();
    host.callBack = setRateInsideBlock;
    const auto output = plugin.process (quiet);
    host.callBack = nullptr;

    ASSERT_EQ (callsFromInside.load(), 1);
    EXPECT_EQ (host.switchOnsInsideBlocks.load(), 0) << "the block's own buffers were made again under it";
    for (const auto& channel : output)
        for (const float sample : channel)
            ASSERT_TRUE (isSaneSample (sample));

    // With no further call of the host's; an unchanged block size then changes nothing.
    EXPECT_TRUE (waitUntil ([&] { return host.switchOns.load() == 1; })) << "the new rate was never made";
    plugin.dispatch (vst24::effect::setBlockSize, 0, kBlock);
    EXPECT_EQ (host.switchOns.load(), 1);
    EXPECT_EQ (host.switchOnsInsideBlocks.load(), 0);
}

// A switch waits for the blocks already inside the instance, but a host can keep such a block from
// ever coming out: the switch must give up and let the host's call return, and the new rate is
// then made once the block is out, as one set from inside a block is.
namespace
{
// A lock of the host's, which its settings thread holds while it sets the rate and its answer to
// the question for the time (which JUCE asks inside every block) takes. Given up (`abandoned`)
// only by a test whose settings call never returned, so that the run still ends.
struct HostLock
{
    std::mutex guard;
    std::condition_variable changed;
    bool held = false, abandoned = false;
    int waiting = 0;
} hostLock;

void timeQuestionTakesTheHostLock (vst24::AEffect*, int32_t opcode)
{
    if (opcode != vst24::host::getTime)
        return;
    std::unique_lock<std::mutex> lock (hostLock.guard);
    ++hostLock.waiting;
    hostLock.changed.notify_all();
    hostLock.changed.wait (lock, [] { return ! hostLock.held || hostLock.abandoned; });
    --hostLock.waiting;
}

// The first block to ask the time stays in the question until the test lets it go, holding JUCE's
// lock around the processor's blocks, so further blocks wait inside the plug-in; then every block
// sets the rate from inside its question.
struct Parking
{
    std::mutex guard;
    std::condition_variable changed;
    bool taken = false, parked = false, released = false;
} parking;
std::atomic<int> ratesSetFromInside { 0 };

void firstBlockParksThenEachSetsTheRate (vst24::AEffect* effect, int32_t opcode)
{
    if (opcode != vst24::host::getTime)
        return;
    {
        std::unique_lock<std::mutex> lock (parking.guard);
        if (! parking.taken)
        {
            parking.taken = parking.parked = true;
            parking.changed.notify_all();
            parking.changed.wait (lock, [] { return parking.released; });
        }
    }
    effect->dispatcher (effect, vst24::effect::setSampleRate, 0, 0, nullptr, 44100.0f);
    ++ratesSetFromInside;
}

// Whether the thread sleeps in the kernel (waiting on a lock, say) rather than runs.
bool isAsleep (pid_t thread)
{
    std::ifstream stat ("/proc/self/task/" + std::to_string (thread) + "/stat");
    std::string line;
    std::getline (stat, line);
    const auto nameEnds = line.rfind (')');
    return nameEnds != std::string::npos && nameEnds + 2 < line.size() && line[nameEnds + 2] == 'S';
}

class Vst2SwitchWaitsWithinABound : public Vst2CallsFromInsideOneAnother
{
protected:
    void SetUp() override
    {
        Vst2CallsFromInsideOneAnother::SetUp();
        {
            const std::lock_guard<std::mutex> lock (hostLock.guard);
            hostLock.held = hostLock.abandoned = false;
            hostLock.waiting = 0;
        }
        {
            const std::lock_guard<std::mutex> lock (parking.guard);
            parking.taken = parking.parked = parking.released = false;
        }
        ratesSetFromInside = 0;
    }
};
} // namespace

TEST_F (Vst2SwitchWaitsWithinABound, ARateSetUnderALockTheTimeQuestionTakesReturnsAndBlocksFlowAgain)
{
    auto& host = Vst2TestHost::get();
    host.callBack = timeQuestionTakesTheHostLock;

    std::atomic<bool> stop { false }, rateCallReturned { false };
    std::atomic<int> soundingBlocksAfter { 0 }, badSamples { 0 };
    std::thread audio ([&]
                       {
                           while (! stop)
                           {
                               const bool after = rateCallReturned;
                               const auto output = plugin.process (quiet);
                               badSamples += insaneSamples (output);
                               if (after && ! isSilent (output))
                                   ++soundingBlocksAfter;
                           }
                       });

    std::atomic<bool> audioWaitedForTheLock { false };
    std::thread settings ([&]
                          {
                              std::unique_lock<std::mutex> lock (hostLock.guard);
                              hostLock.held = true;
                              audioWaitedForTheLock = hostLock.changed.wait_for (lock, kHopelessly, [] { return hostLock.waiting > 0; });
                              lock.unlock();
                              if (audioWaitedForTheLock)
                                  plugin.dispatch (vst24::effect::setSampleRate, 0, 0, nullptr, 44100.0f);
                              lock.lock();
                              hostLock.held = false;
                              hostLock.changed.notify_all();
                              rateCallReturned = true;
                          });

    const bool returned = waitUntil ([&] { return rateCallReturned.load(); });
    EXPECT_TRUE (returned) << "the rate call under the host's lock never returned";
    if (! returned)
    {
        const std::lock_guard<std::mutex> lock (hostLock.guard);
        hostLock.abandoned = true;
        hostLock.changed.notify_all();
    }
    settings.join();
    EXPECT_TRUE (audioWaitedForTheLock) << "no block asked the time";
    EXPECT_TRUE (waitUntil ([&] { return soundingBlocksAfter >= 8; })) << "no blocks after the rate call";
    stop = true;
    audio.join();
    host.callBack = nullptr;

    EXPECT_EQ (badSamples.load(), 0);
    EXPECT_EQ (host.switchOnsDuringBlocks.load(), 0) << "switched on under the block in flight";
    EXPECT_EQ (host.switchOnsInsideBlocks.load(), 0);
    EXPECT_TRUE (waitUntil ([&] { return host.switchOns.load() == 1; })) << "the new rate was never made";
}

// Four threads inside blocks of one instance hold every slot that tells a block's thread apart, so
// a fifth one inside looks like a thread outside; the rate it sets from inside its block would wait
// for its own block.
TEST_F (Vst2SwitchWaitsWithinABound, ARateSetFromInsideTheBlockOfAFifthThreadReturnsAndBlocksFlowAgain)
{
    constexpr int kThreads = 5;
    auto& host = Vst2TestHost::get();
    host.callBack = firstBlockParksThenEachSetsTheRate;

    std::array<std::atomic<pid_t>, kThreads> threadIds {};
    std::atomic<int> blocksDone { 0 }, badSamples { 0 };
    std::vector<std::thread> threads;
    const auto oneBlock = [&] (int i)
    {
        threadIds[(size_t) i] = gettid();
        badSamples += insaneSamples (plugin.process (quiet));
        ++blocksDone;
    };

    threads.emplace_back (oneBlock, 0);
    const bool parked = waitUntil ([&]
                                   {
                                       const std::lock_guard<std::mutex> lock (parking.guard);
                                       return parking.parked;
                                   });
    if (parked)
        for (int i = 1; i < kThreads; ++i)
            threads.emplace_back (oneBlock, i);

    // Every block begun, and each of the four asleep inside the plug-in, past its entry.
    const bool allInside = parked && waitUntil ([&]
                                                {
                                                    if (host.blocksBegun < kThreads)
                                                        return false;
                                                    for (int i = 1; i < kThreads; ++i)
                                                        if (threadIds[(size_t) i] == 0 || ! isAsleep (threadIds[(size_t) i]))
                                                            return false;
                                                    return true;
                                                });
    EXPECT_TRUE (parked) << "the first block never asked the time";
    EXPECT_TRUE (allInside) << "the blocks never were inside the plug-in together";
    {
        const std::lock_guard<std::mutex> lock (parking.guard);
        parking.released = true;
        parking.changed.notify_all();
    }

    if (! waitUntil ([&] { return blocksDone == (int) threads.size(); }))
    {
        // A thread waiting for its own call inside the plug-in cannot be joined, nor the instance
        // closed under it: the run ends here.
        ADD_FAILURE() << "a block is still inside the rate it set from inside itself";
        std::fflush (stdout);
        std::_Exit (1);
    }
    for (auto& thread : threads)
        thread.join();
    host.callBack = nullptr;

    EXPECT_EQ (ratesSetFromInside.load(), kThreads);
    EXPECT_EQ (badSamples.load(), 0);
    EXPECT_TRUE (waitUntil ([&] { return ! isSilent (plugin.process (quiet)); })) << "no blocks after the rate calls";
    EXPECT_EQ (host.switchOnsDuringBlocks.load(), 0) << "switched on under the blocks in flight";
    EXPECT_EQ (host.switchOnsInsideBlocks.load(), 0);
    EXPECT_TRUE (waitUntil ([&] { return host.switchOns.load() == 1; })) << "the new rate was never made";
}
