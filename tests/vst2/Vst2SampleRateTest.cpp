#include "tests/support/DecayTime.h"
#include "tests/support/ProcessingRace.h"
#include "tests/vst2/Vst2TestHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <random>
#include <string>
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
    std::vector<std::vector<float>> click (2, std::vector<float> ((size_t) kBlock, 0.0f));
    click[0][0] = click[1][0] = 1.0f;
    double energy = 0.0;
    for (int b = 0; b < 20; ++b)
    {
        for (const auto& channel : plugin.process (click))
            for (const float sample : channel)
                energy += (double) sample * sample;
        click[0][0] = click[1][0] = 0.0f;
    }
    EXPECT_GT (energy, 1.0e-6);
    EXPECT_TRUE (std::isfinite (energy));
}
