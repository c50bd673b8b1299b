#include "ProcessorTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

using namespace orv::test;

// Configurations through the whole chain, driven as a host drives the processor.
namespace
{
constexpr int kBlock = 512;
constexpr double kRate = 48000.0;

using Setup = std::function<void (OrvCore&)>;
using Input = std::function<void (juce::AudioBuffer<float>&, int block)>;

// Builds a processor with fixed seeds, applies the setup and renders the input; returns the two
// output channels one block after the other.
std::vector<float> render (const Setup& setup, const Input& input, int numBlocks, double rate = kRate)
{
    DeterministicSeeds seeds;
    OrvCore core;
    configure (core, rate, kBlock);
    setup (core);

    juce::AudioBuffer<float> buffer (2, kBlock);
    juce::MidiBuffer midi;
    std::vector<float> output;
    for (int block = 0; block < numBlocks; ++block)
    {
        buffer.clear();
        input (buffer, block);
        core.processBlock (buffer, midi);
        for (int c = 0; c < 2; ++c)
            output.insert (output.end(), buffer.getReadPointer (c), buffer.getReadPointer (c) + kBlock);
    }
    return output;
}

// Stereo noise that is the same in every render: the block number picks the seed.
void noise (juce::AudioBuffer<float>& buffer, int block)
{
    juce::Random random (1000 + block);
    fillNoise (buffer, random, 0.5f);
}

const float* channel (const std::vector<float>& rendered, int block, int c)
{
    return rendered.data() + ((size_t) block * 2 + (size_t) c) * kBlock;
}
} // namespace

//==============================================================================
TEST (SignalChain, BypassLeavesTheSignalBitExactAndHoldsTheMeters)
{
    OrvCore core;
    configure (core, kRate, kBlock);
    usePlainReverb (core);

    juce::AudioBuffer<float> buffer (2, kBlock);
    juce::Random random (2);
    for (int i = 0; i < 8; ++i)
        processNoiseBlock (core, buffer, random, 0.5f);

    auto& engine = core.getEngine();
    const float left = engine.outputLevelLeft, right = engine.outputLevelRight;
    ASSERT_GT (left, 0.0f);

    setParameter (core, "bypass", 1.0f);
    juce::MidiBuffer midi;
    for (int block = 0; block < 20; ++block)
    {
        fillNoise (buffer, random, 0.9f);
        const juce::AudioBuffer<float> input (buffer);
        core.processBlock (buffer, midi);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < kBlock; ++i)
                ASSERT_EQ (buffer.getSample (c, i), input.getSample (c, i)) << "block " << block << " channel " << c;
    }
    EXPECT_EQ (engine.outputLevelLeft.load(), left);
    EXPECT_EQ (engine.outputLevelRight.load(), right);

    // The reverb ran on underneath: switching back gives its tail at once.
    setParameter (core, "bypass", 0.0f);
    processSilentBlock (core, buffer);
    EXPECT_GT (energyOf (buffer), 1e-4);
}

//==============================================================================
TEST (SignalChain, WetSoloIgnoresTheMixKnobsAndCarriesNoDry)
{
    const auto soloWith = [] (float dry, float wet) {
        return [dry, wet] (OrvCore& core) {
            usePlainReverb (core, dry, wet);
            setParameter (core, "wetSolo", 1.0f);
        };
    };
    const auto a = render (soloWith (1.0f, 0.2f), noise, 12);
    const auto b = render (soloWith (0.0f, 1.0f), noise, 12);
    EXPECT_EQ (firstDifference (a, b), -1);

    // An impulse cannot reach the wet path in its own sample (the pre-delay is at least one
    // sample), so whatever sounds at sample 0 is dry.
    const auto impulse = [] (juce::AudioBuffer<float>& buffer, int block) {
        if (block == 0)
        {
            buffer.setSample (0, 0, 1.0f);
            buffer.setSample (1, 0, 1.0f);
        }
    };
    const auto solo = render (soloWith (1.0f, 1.0f), impulse, 4);
    EXPECT_EQ (channel (solo, 0, 0)[0], 0.0f);
    EXPECT_EQ (channel (solo, 0, 1)[0], 0.0f);
    double soloEnergy = 0.0;
    for (float s : solo)
        soloEnergy += (double) s * s;
    EXPECT_GT (soloEnergy, 1e-6); // the wet part is there

    const auto mixed = render ([] (OrvCore& core) { usePlainReverb (core, 1.0f, 1.0f); }, impulse, 1);
    EXPECT_GT (channel (mixed, 0, 0)[0], 0.0f);
}

//==============================================================================
// Freeze: the reverb hears nothing, the dry signal passes with the dry gain.
TEST (SignalChain, FreezePassesDryAndFeedsTheReverbNothing)
{
    // From silence: frozen with full wet sounds exactly like no wet at all.
    const auto frozen = render (
        [] (OrvCore& core) {
            usePlainReverb (core, 1.0f, 1.0f);
            setParameter (core, "freeze", 1.0f);
        },
        noise, 12);
    const auto dryOnly = render ([] (OrvCore& core) { usePlainReverb (core, 1.0f, 0.0f); }, noise, 12);
    EXPECT_EQ (firstDifference (frozen, dryOnly), -1);
}

TEST (SignalChain, FrozenReverbHoldsItsTailWhateverComesIn)
{
    const auto run = [] (bool loudWhileFrozen) {
        DeterministicSeeds seeds;
        OrvCore core;
        configure (core, kRate, kBlock);
        usePlainReverb (core, 0.0f, 1.0f);

        juce::AudioBuffer<float> buffer (2, kBlock);
        juce::MidiBuffer midi;
        for (int block = 0; block < 20; ++block)
        {
            buffer.clear();
            noise (buffer, block);
            core.processBlock (buffer, midi);
        }

        setParameter (core, "freeze", 1.0f);
        std::vector<float> output;
        for (int block = 20; block < 20 + 190; ++block) // about two seconds
        {
            buffer.clear();
            juce::Random random (block);
            if (loudWhileFrozen)
                fillNoise (buffer, random, 1.0f);
            core.processBlock (buffer, midi);
            for (int c = 0; c < 2; ++c)
                output.insert (output.end(), buffer.getReadPointer (c), buffer.getReadPointer (c) + kBlock);
        }
        return output;
    };

    const auto quiet = run (false);
    const auto loud = run (true);
    EXPECT_EQ (firstDifference (quiet, loud), -1);

    // The tail rings on: the last half second holds most of the first half second's energy.
    const size_t half = quiet.size() / 4;
    double first = 0.0, last = 0.0;
    for (size_t i = 0; i < half; ++i)
    {
        first += (double) quiet[i] * quiet[i];
        last += (double) quiet[quiet.size() - half + i] * quiet[quiet.size() - half + i];
    }
    EXPECT_GT (first, 1e-3);
    EXPECT_GT (last, 0.5 * first);
}

//==============================================================================
TEST (SignalChain, WidthZeroGivesIdenticalChannels)
{
    const struct
    {
        const char* name;
        bool wetSolo;
    } cases[] = { { "mixed, no dry", false }, { "wet solo", true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto withWidth = [&c] (float width) {
            return render (
                [&c, width] (OrvCore& core) {
                    usePlainReverb (core, 0.0f, 1.0f);
                    setParameter (core, "stereo", width);
                    setParameter (core, "wetSolo", c.wetSolo ? 1.0f : 0.0f);
                },
                noise, 10);
        };

        const auto narrow = withWidth (0.0f);
        const auto wide = withWidth (1.0f);
        int differing = 0, wideDiffering = 0;
        double energy = 0.0;
        for (int block = 0; block < 10; ++block)
            for (int i = 0; i < kBlock; ++i)
            {
                differing += exactlyEqual (channel (narrow, block, 0)[i], channel (narrow, block, 1)[i]) ? 0 : 1;
                wideDiffering += exactlyEqual (channel (wide, block, 0)[i], channel (wide, block, 1)[i]) ? 0 : 1;
                energy += (double) channel (narrow, block, 0)[i] * channel (narrow, block, 0)[i];
            }
        EXPECT_EQ (differing, 0);
        EXPECT_GT (wideDiffering, 1000);
        EXPECT_GT (energy, 1e-4);
    }
}

//==============================================================================
// The sample-rate knob holds the wet signal on a 48 kHz scale: value v keeps each wet sample for
// 1 / (v x 48000 / rate) samples.
TEST (SignalChain, SampleRateReductionRepeatsWetSamples)
{
    const struct
    {
        double rate;
        float value;
        int run;
    } cases[] = {
        { 48000.0, 1.0f, 1 },
        { 48000.0, 0.5f, 2 },
        { 48000.0, 0.25f, 4 },
        { 96000.0, 0.5f, 4 },
        { 44100.0, 0.91875f, 1 }, // 44100 Hz: the knob's rate equals the host's, nothing held
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz, value " + juce::String (c.value));
        const auto out = render (
            [&c] (OrvCore& core) {
                usePlainReverb (core, 0.0f, 1.0f);
                setParameter (core, "wetSolo", 1.0f);
                setParameter (core, "samplerate", c.value);
            },
            noise, 12, c.rate);

        // Lengths of the runs of equal samples in the left channel of the last ten blocks, without
        // the first and the last run, which the block edges may cut.
        std::vector<float> left;
        for (int block = 2; block < 12; ++block)
            left.insert (left.end(), channel (out, block, 0), channel (out, block, 0) + kBlock);
        std::vector<int> runs;
        int length = 1;
        for (size_t i = 1; i < left.size(); ++i)
        {
            if (exactlyEqual (left[i], left[i - 1]))
                ++length;
            else
            {
                runs.push_back (length);
                length = 1;
            }
        }
        ASSERT_GT (runs.size(), 100u);
        int wrong = 0;
        for (size_t r = 1; r + 1 < runs.size(); ++r)
            wrong += runs[r] != c.run ? 1 : 0;
        EXPECT_EQ (wrong, 0);
    }
}

TEST (SignalChain, SampleRateAtZeroHoldsTheWetAtSilence)
{
    const auto out = render (
        [] (OrvCore& core) {
            usePlainReverb (core, 0.0f, 1.0f);
            setParameter (core, "wetSolo", 1.0f);
            setParameter (core, "samplerate", 0.0f);
        },
        noise, 8);
    for (float s : out)
        ASSERT_EQ (s, 0.0f);
}

// Two bits: the wet signal only takes multiples of a quarter of a third (before the width
// stage, which scales by four at full width).
TEST (SignalChain, TwoBitDepthQuantisesTheWetToThirds)
{
    const auto out = render (
        [] (OrvCore& core) {
            usePlainReverb (core, 0.0f, 1.0f);
            setParameter (core, "wetSolo", 1.0f);
            setParameter (core, "bits", 0.0f);
        },
        noise, 8);

    int offGrid = 0, nonZero = 0;
    for (float s : out)
    {
        const double thirds = (double) s * 3.0;
        offGrid += std::abs (thirds - std::round (thirds)) > 1e-4 ? 1 : 0;
        nonZero += std::abs (s) > 0.0f ? 1 : 0;
    }
    EXPECT_EQ (offGrid, 0);
    EXPECT_GT (nonZero, 100);
}

// Grains into the reverb: the main core takes the grain signal, not the pre-delayed input, so the
// delay knob changes nothing.
TEST (SignalChain, PreDelayIsNotHeardWhenGrainsFeedTheReverb)
{
    const auto withDelay = [] (float delay) {
        return render (
            [delay] (OrvCore& core) {
                usePlainReverb (core, 0.0f, 1.0f);
                setParameter (core, "graininput", 2.0f);
                setParameter (core, "grainreverbmix", 0.5f);
                setParameter (core, "delay", delay);
            },
            noise, 12);
    };
    const auto undelayed = withDelay (0.0f);
    EXPECT_EQ (firstDifference (undelayed, withDelay (0.5f)), -1);

    // The same delay is heard when the reverb takes the input.
    const auto direct = [] (float delay) {
        return render (
            [delay] (OrvCore& core) {
                usePlainReverb (core, 0.0f, 1.0f);
                setParameter (core, "delay", delay);
            },
            noise, 12);
    };
    EXPECT_NE (firstDifference (direct (0.0f), direct (0.5f)), -1);
}
