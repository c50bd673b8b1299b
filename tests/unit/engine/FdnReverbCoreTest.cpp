/*
 * Exercises FdnReverbCore from build to output: line lengths per group and rate, the prime rule,
 * modulator lengths, mix matrices, diffusion from size, loop trim, impulse timing, decay, freeze,
 * rebuilds, checking of outside settings, clear, prepare, and a writer thread racing the audio
 * thread. Each fixture installs a fixed seed source before any core is built, so modulator seeds
 * repeat from run to run. A stored setting reaches the network only through a requested rebuild
 * that the next processed sample takes up.
 */
#include "engine/FdnReverbCore.h"
#include "engine/Random16807.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

namespace
{
using LineGroup = FdnReverbCore::LineGroup;
using ModulatorGroup = FdnReverbCore::ModulatorGroup;

// Steps a linear congruential state and returns its bits 1 to 31, so each value is a non-negative
// int.
int lcgSource()
{
    // The state is static and shared by every test in the process, so the seeds a core gets depend
    // on how many draws earlier tests made.
    static unsigned state = 1u;
    state = state * 1103515245u + 12345u;
    return (int) ((state >> 1) & 0x7fffffffu);
}

// Every core in these tests draws its seeds from a fixed source, so no result depends on rand().
class FdnReverbCoreTest : public ::testing::Test
{
protected:
    // As a member it exists for the whole test body, so every core a test creates is built while
    // it is in place.
    Random16807::ScopedSeedSource seeds { &lcgSource };
};

// Mean power in dB: an energy of 441 over 44100 samples is 0.01, or −20 dB; zero energy gives
// −infinity.
double levelDb (double energy, int samples)
{
    return 10.0 * std::log10 (energy / samples);
}

//==============================================================================
struct LengthCase
{
    float sampleRate;
    LineGroup group;
    std::array<int, 4> expected;
};

class FdnReverbCoreLineLengths : public FdnReverbCoreTest, public ::testing::WithParamInterface<LengthCase>
{
};

TEST_P (FdnReverbCoreLineLengths, FollowTheRateAndThePrimeRule)
{
    const auto& c = GetParam();
    FdnReverbCore core;
    core.prepare (c.sampleRate);

    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (core.getLineLength (c.group, i), c.expected[(size_t) i]) << c.sampleRate << " line " << i;
}

INSTANTIATE_TEST_SUITE_P (
    FdnReverbCore, FdnReverbCoreLineLengths,
    ::testing::Values (
        // 44.1 kHz: the first-stage groups round up to primes, the others are the setting itself.
        LengthCase { 44100, LineGroup::A1, { 457, 331, 673, 179 } },
        LengthCase { 44100, LineGroup::A2, { 651, 1827, 1482, 1012 } },
        LengthCase { 44100, LineGroup::A3, { 3910, 988, 1140, 1297 } },
        LengthCase { 44100, LineGroup::B1, { 821, 251, 733, 127 } },
        LengthCase { 44100, LineGroup::B2, { 868, 1193, 1404, 507 } },
        LengthCase { 44100, LineGroup::B3, { 2136, 2371, 329, 2685 } },
        LengthCase { 44100, LineGroup::Tank1, { 1187, 854, 76, 631 } },
        LengthCase { 44100, LineGroup::Tank2, { 1465, 1605, 310, 1433 } },
        LengthCase { 44100, LineGroup::Tank3, { 1978, 2278, 871, 2629 } },
        LengthCase { 44100, LineGroup::Tank4, { 2100, 3850, 2350, 3230 } },
        LengthCase { 48000, LineGroup::A1, { 499, 353, 727, 197 } },
        LengthCase { 48000, LineGroup::B1, { 907, 269, 797, 127 } },
        LengthCase { 48000, LineGroup::A2, { 708, 1988, 1613, 1101 } },
        LengthCase { 48000, LineGroup::Tank1, { 1291, 929, 82, 686 } },
        LengthCase { 12000, LineGroup::A1, { 127, 89, 181, 53 } },
        LengthCase { 12000, LineGroup::B1, { 223, 67, 199, 31 } },
        LengthCase { 12000, LineGroup::B3, { 581, 645, 89, 730 } },
        LengthCase { 12000, LineGroup::Tank1, { 322, 232, 20, 171 } }));

struct PrimeCase
{
    int n;
    int expected;
};

class FdnReverbCorePrimeRule : public ::testing::TestWithParam<PrimeCase>
{
};

TEST_P (FdnReverbCorePrimeRule, GivesTheSmallestPrimeNotBelowFromFourUp)
{
    EXPECT_EQ (FdnReverbCore::applyPrimeRule (GetParam().n), GetParam().expected);
}

// Below 4 a value comes back unchanged, 0 and 1 included; from 4 up the result is the smallest
// prime at or above it, so 7919 stays and 7920 rises to 7927.
INSTANTIATE_TEST_SUITE_P (FdnReverbCore, FdnReverbCorePrimeRule,
                          ::testing::Values (PrimeCase { 0, 0 }, PrimeCase { 1, 1 }, PrimeCase { 2, 2 }, PrimeCase { 3, 3 },
                                             PrimeCase { 4, 5 }, PrimeCase { 5, 5 }, PrimeCase { 25, 29 }, PrimeCase { 114, 127 },
                                             PrimeCase { 454, 457 }, PrimeCase { 7919, 7919 }, PrimeCase { 7920, 7927 }));

TEST_F (FdnReverbCoreTest, ShortDelaysGiveThreeSampleLines)
{
    FdnReverbCore core;
    auto s = CustomReverbSetting::getDefault();
    s.delay[0] = 0.0f;
    s.delay[12] = 2.0f;
    core.setCustomSetting (s);
    // prepare rebuilds from the stored setting, so the lengths can be read without requesting a
    // rebuild or processing a sample.
    core.prepare (44100.0f);

    EXPECT_EQ (core.getLineLength (LineGroup::A1, 0), 3);
    EXPECT_EQ (core.getLineLength (LineGroup::B1, 0), 3);
}

TEST_F (FdnReverbCoreTest, ModulatorsGetTheirBaseLengths)
{
    FdnReverbCore core;
    // No prepare is called: a fresh core already holds these lengths, pinned here for one
    // modulator in each of several groups.
    EXPECT_EQ (core.getModulator (ModulatorGroup::A1, 0).getLength(), 41);
    EXPECT_EQ (core.getModulator (ModulatorGroup::A3, 2).getLength(), 88140);
    EXPECT_EQ (core.getModulator (ModulatorGroup::B1, 3).getLength(), 455);
    EXPECT_EQ (core.getModulator (ModulatorGroup::Tank, 1).getLength(), 12817);
    EXPECT_EQ (core.getModulator (ModulatorGroup::B3, 3).getLength(), 92);
    EXPECT_EQ (core.getModulator (ModulatorGroup::RotationLeft, 1).getLength(), 8781877);
    EXPECT_EQ (core.getModulator (ModulatorGroup::RotationRight, 3).getLength(), 1177004);
}

// Each row must have a dot product of 1 with itself and 0 with any other row, that is M × Mᵀ = I,
// so mixing keeps a vector's energy.
TEST (FdnReverbCore, MixMatricesAreOrthogonal)
{
    for (const auto& m : FdnReverbCore::getMixMatrices())
    {
        for (size_t r = 0; r < 4; ++r)
        {
            for (size_t c = 0; c < 4; ++c)
            {
                // Summing in double keeps rounding in the sum from using up the 2e-7 tolerance,
                // which is meant for the stored float entries.
                double dot = 0.0;

                for (size_t k = 0; k < 4; ++k)
                    dot += (double) m[r][k] * m[c][k];

                EXPECT_NEAR (dot, r == c ? 1.0 : 0.0, 2.0e-7) << r << "," << c;
            }
        }
    }
}

//==============================================================================
struct DiffusionCase
{
    float size;
    float diffusion;
    float diffusionFeedback;
};

class FdnReverbCoreDiffusion : public FdnReverbCoreTest, public ::testing::WithParamInterface<DiffusionCase>
{
};

TEST_P (FdnReverbCoreDiffusion, FollowsTheSize)
{
    const auto& c = GetParam();
    FdnReverbCore core;
    // −1 marks that no size has been taken yet, so the first updateDiffusion always differs from
    // the last amount.
    EXPECT_EQ (core.getDiffusion(), -1.0f);
    EXPECT_EQ (core.getLastAmount(), -1.0f);

    core.updateDiffusion (c.size);
    EXPECT_FLOAT_EQ (core.getDiffusion(), c.diffusion);
    EXPECT_FLOAT_EQ (core.getDiffusionFeedback(), c.diffusionFeedback);
    EXPECT_EQ (core.getLastAmount(), c.size);
}

INSTANTIATE_TEST_SUITE_P (FdnReverbCore, FdnReverbCoreDiffusion,
                          ::testing::Values (DiffusionCase { 1.0f, 1.0f, 0.25f }, DiffusionCase { 0.0f, 0.0f, 1.0f },
                                             DiffusionCase { 0.5f, 0.75f, 0.4375f },
                                             // Outside 0..1 the size counts as its nearest end.
                                             DiffusionCase { -1.0e6f, 0.0f, 1.0f }, DiffusionCase { 3.0f, 1.0f, 0.25f }));

TEST_F (FdnReverbCoreTest, SameSizeTwiceChangesNothing)
{
    FdnReverbCore core;
    core.updateDiffusion (0.3f);
    const float d = core.getDiffusion();
    // A repeated size matches the last amount, so diffusion keeps its exact bits, which EXPECT_EQ
    // checks instead of a near match.
    core.updateDiffusion (0.3f);
    EXPECT_EQ (core.getDiffusion(), d);
    EXPECT_EQ (core.getLastAmount(), 0.3f);
}

TEST_F (FdnReverbCoreTest, LoopTrimStaysBelowOne)
{
    FdnReverbCore core;

    // Rates from 12 to 192 kHz and depths up to 5 must all keep the trim strictly between 0.9 and
    // 1.
    for (float rate : { 12000.0f, 44100.0f, 96000.0f, 192000.0f })
    {
        core.prepare (rate);

        for (float depth : { 0.0f, 0.25f, 1.0f, 5.0f })
        {
            EXPECT_LT (core.getLoopTrim (depth), 1.0f);
            EXPECT_GT (core.getLoopTrim (depth), 0.9f);
        }
    }
}

//==============================================================================
TEST_F (FdnReverbCoreTest, GoldenImpulseAtTheReferenceRate)
{
    // The shortest stage-1 line is B1 line 3 (127 samples): it passes the impulse at sample 126
    // with its input and output gains, and one sample later the leaky read leaves 0.001 of it.
    FdnReverbCore core;
    core.clear();

    const float v = 0.8f;
    const auto& d = CustomReverbSetting::getDefault();

    // With depth 0 the test expects whole-sample timing: the impulse leaves the 127-sample line at
    // exactly sample 126, and every earlier output is an exact zero.
    for (int n = 0; n < 128; ++n)
    {
        float l = n == 0 ? v : 0.0f, r = l;
        core.processSample (l, r, 0.7f, 0.0f);

        if (n < 126)
        {
            ASSERT_EQ (l, 0.0f) << n;
            ASSERT_EQ (r, 0.0f) << n;
        }
        else if (n == 126)
        {
            EXPECT_FLOAT_EQ (l, v * d.input[7] * d.output1[7]);
            EXPECT_FLOAT_EQ (r, v * d.input[7] * d.output1[7]);
            // Pins the default's line-7 gains: 0.8 × 0.94 × 0.64 = 0.48128.
            EXPECT_NEAR (l, v * 0.94f * 0.64f, 1.0e-6f);
        }
        else
        {
            // The leaky read keeps 0.001 of that on the next sample, about 0.000481.
            EXPECT_NEAR (l, 0.001f * v * 0.94f * 0.64f, 1.0e-7f);
            EXPECT_NEAR (r, 0.001f * v * 0.94f * 0.64f, 1.0e-7f);
        }
    }
}

TEST_F (FdnReverbCoreTest, ZeroOutputGainsGiveSilence)
{
    FdnReverbCore core;
    auto s = CustomReverbSetting::getDefault();

    // With both output gain arrays at zero no line reaches l or r, so even at size 0.9 with
    // full-scale noise every output must be exactly zero, not merely small.
    for (int i = 0; i < 8; ++i)
        s.output1[i] = s.output2[i] = 0.0f;

    core.setCustomSetting (s);
    // setCustomSetting only stores the values; requestRebuild makes the next processSample build
    // from them.
    core.requestRebuild();

    Random16807 rng { 99u };

    for (int n = 0; n < 20000; ++n)
    {
        float l = rng.nextBipolar(), r = rng.nextBipolar();
        core.processSample (l, r, 0.9f, 0.5f);
        ASSERT_EQ (l, 0.0f) << n;
        ASSERT_EQ (r, 0.0f) << n;
    }
}

TEST_F (FdnReverbCoreTest, SilenceInAClearedCoreStaysSilent)
{
    FdnReverbCore core;

    // At size 1 and depth 1, a core that has never had input must stay at exact zero, so neither
    // modulation nor feedback produces anything on its own.
    for (int n = 0; n < 10000; ++n)
    {
        float l = 0.0f, r = 0.0f;
        core.processSample (l, r, 1.0f, 1.0f);
        ASSERT_EQ (l, 0.0f);
        ASSERT_EQ (r, 0.0f);
    }
}

TEST_F (FdnReverbCoreTest, SizeZeroDecays)
{
    FdnReverbCore core;
    Random16807 rng { 7u };
    double inputEnergy = 0.0;

    for (int n = 0; n < 4410; ++n)
    {
        float l = 0.5f * rng.nextBipolar(), r = 0.5f * rng.nextBipolar();
        core.processSample (l, r, 0.0f, 0.25f);
        inputEnergy += (double) l * l + (double) r * r;
    }

    // With no feedback the longest path (A1 + A2 + A3, about 6.4k samples) has long passed after
    // 0.75 s, leaving only the read's leaky state, which dies by 0.999 a sample.
    double late = 0.0;

    for (int n = 0; n < 44100; ++n)
    {
        float l = 0.0f, r = 0.0f;
        core.processSample (l, r, 0.0f, 0.25f);

        // 33075 is 0.75 × 44100, so only the last quarter second of the silent second is summed,
        // and 1e-8 below sets a limit 80 dB under the input energy.
        if (n >= 33075)
            late += (double) l * l + (double) r * r;
    }

    ASSERT_GT (inputEnergy, 0.0);
    EXPECT_LT (late, inputEnergy * 1.0e-8);
}

TEST_F (FdnReverbCoreTest, ASizeBelowOneDecays)
{
    FdnReverbCore core;
    Random16807 rng { 8u };

    for (int n = 0; n < 44100; ++n)
    {
        float l = 0.3f * rng.nextBipolar(), r = 0.3f * rng.nextBipolar();
        core.processSample (l, r, 0.7f, 0.5f);
    }

    double first = 0.0, later = 0.0;

    for (int n = 0; n < 5 * 44100; ++n)
    {
        float l = 0.0f, r = 0.0f;
        core.processSample (l, r, 0.7f, 0.5f);
        const double e = (double) l * l + (double) r * r;

        if (n < 44100)
            first += e;
        else if (n >= 4 * 44100)
            later += e;
    }

    // The fifth silent second must be more than 20 dB below the first.
    EXPECT_LT (levelDb (later, 44100) - levelDb (first, 44100), -20.0);
}

//==============================================================================
class FdnReverbCoreFreeze : public FdnReverbCoreTest, public ::testing::WithParamInterface<float>
{
};

TEST_P (FdnReverbCoreFreeze, HoldsLevelForAMinute)
{
    // Freeze: size 1, no input. Compare the level of the first second after the input stops with
    // the level a minute later: it must not rise, and the tail must not fade away either.
    const float depth = GetParam();
    FdnReverbCore core;
    Random16807 rng { 12345u };

    for (int n = 0; n < 2 * 44100; ++n)
    {
        float l = 0.1f * rng.nextBipolar(), r = 0.1f * rng.nextBipolar();
        core.processSample (l, r, 1.0f, depth);
    }

    double first = 0.0, last = 0.0;

    for (int second = 0; second <= 60; ++second)
    {
        double energy = 0.0;

        for (int n = 0; n < 44100; ++n)
        {
            float l = 0.0f, r = 0.0f;
            core.processSample (l, r, 1.0f, depth);
            energy += (double) l * l + (double) r * r;
        }

        if (second == 0)
            first = energy;

        last = energy;
    }

    const double change = levelDb (last, 44100) - levelDb (first, 44100);
    // The band is uneven: the level may rise at most 0.5 dB over the minute and may fall at most
    // 1.5 dB.
    EXPECT_LE (change, 0.5) << "depth " << depth;
    EXPECT_GE (change, -1.5) << "depth " << depth;
}

INSTANTIATE_TEST_SUITE_P (FdnReverbCore, FdnReverbCoreFreeze, ::testing::Values (0.0f, 0.25f, 1.0f));

//==============================================================================
TEST_F (FdnReverbCoreTest, ARebuildTakesEffectOnTheNextSample)
{
    FdnReverbCore core;
    Random16807 rng { 3u };

    for (int n = 0; n < 20000; ++n)
    {
        float l = rng.nextBipolar(), r = rng.nextBipolar();
        core.processSample (l, r, 0.8f, 0.5f);
    }

    // New setting: B1 line 3 moves from 114 to 300 (prime 307), so A1 line 3 (179) becomes the
    // shortest stage-1 line.
    auto s = CustomReverbSetting::getDefault();
    s.name = "Longer";
    s.delay[15] = 300.0f;
    core.setCustomSetting (s);
    // Storing a setting alone leaves no rebuild pending; only requestRebuild sets it.
    EXPECT_FALSE (core.isRebuildPending());
    core.requestRebuild();
    EXPECT_TRUE (core.isRebuildPending());

    for (int n = 0; n < 180; ++n)
    {
        float l = n == 0 ? 1.0f : 0.0f, r = l;
        core.processSample (l, r, 0.8f, 0.0f);

        if (n == 0)
        {
            // The first processSample takes up the pending rebuild before producing output, so the
            // new lengths already hold for this sample.
            EXPECT_FALSE (core.isRebuildPending());
            EXPECT_EQ (core.getLineLength (LineGroup::B1, 3), 307);
        }

        if (n < 178)
        {
            ASSERT_EQ (l, 0.0f) << n; // the old tail is gone
        }
        else if (n == 178)
        {
            EXPECT_FLOAT_EQ (l, s.input[3] * s.output1[3]);
        }
    }

    EXPECT_EQ (core.getCustomSetting().name, juce::String ("Longer"));
}

TEST_F (FdnReverbCoreTest, ASettingFromOutsideIsCheckedBeforeUse)
{
    FdnReverbCore core;
    auto s = CustomReverbSetting::getDefault();
    s.delay[0] = 3.0e9f;
    s.delay[4] = std::numeric_limits<float>::quiet_NaN();
    s.delay[8] = -std::numeric_limits<float>::infinity();
    s.input[0] = 25.0f;
    s.output1[1] = std::numeric_limits<float>::quiet_NaN();

    core.setCustomSetting (s);
    const auto stored = core.getCustomSetting();
    EXPECT_EQ (stored.delay[0], 4000.0f);
    EXPECT_EQ (stored.delay[4], 651.0f);
    EXPECT_EQ (stored.delay[8], 3910.0f);
    EXPECT_EQ (stored.input[0], 1.0f);
    EXPECT_EQ (stored.output1[1], 0.3f);

    core.requestRebuild();
    float l = 0.0f, r = 0.0f;
    core.processSample (l, r, 0.5f, 0.5f);

    EXPECT_EQ (core.getLineLength (LineGroup::A1, 0), FdnReverbCore::applyPrimeRule (4000));
    EXPECT_EQ (core.getLineLength (LineGroup::A2, 0), 651);
    EXPECT_EQ (core.getLineLength (LineGroup::A3, 0), 3910);
}

TEST_F (FdnReverbCoreTest, RenamingKeepsTheValues)
{
    FdnReverbCore core;
    // Renaming changes only the name: delay[0] keeps its default of 454, and no rebuild is
    // requested.
    core.setCustomSettingName ("Hall");
    const auto s = core.getCustomSetting();
    EXPECT_EQ (s.name, juce::String ("Hall"));
    EXPECT_EQ (s.delay[0], 454.0f);
    EXPECT_FALSE (core.isRebuildPending());
}

TEST_F (FdnReverbCoreTest, ClearSilencesTheNetwork)
{
    FdnReverbCore core;
    Random16807 rng { 5u };

    for (int n = 0; n < 10000; ++n)
    {
        float l = rng.nextBipolar(), r = rng.nextBipolar();
        core.processSample (l, r, 1.0f, 1.0f);
    }

    core.clear();
    const int a1Length = core.getLineLength (LineGroup::A1, 0);

    for (int n = 0; n < 100; ++n)
    {
        float l = 0.0f, r = 0.0f;
        core.processSample (l, r, 1.0f, 1.0f);
        ASSERT_EQ (l, 0.0f);
        ASSERT_EQ (r, 0.0f);
    }

    // clear zeroes the lines' contents but keeps their lengths.
    EXPECT_EQ (core.getLineLength (LineGroup::A1, 0), a1Length);
}

TEST_F (FdnReverbCoreTest, APrepareAtTheSameRateStartsSilentAndReseeded)
{
    FdnReverbCore core;
    Random16807 rng { 6u };

    for (int n = 0; n < 10000; ++n)
    {
        float l = rng.nextBipolar(), r = rng.nextBipolar();
        core.processSample (l, r, 0.9f, 1.0f);
    }

    const auto seedBefore = core.getModulator (ModulatorGroup::A1, 0).getSeed();
    core.prepare (44100.0f);
    // The seed must change even though the rate is unchanged, so prepare draws new seeds rather
    // than keeping the old ones. It also zeroes each modulator's value and the lines, as the
    // silent next sample shows.
    EXPECT_NE (core.getModulator (ModulatorGroup::A1, 0).getSeed(), seedBefore);
    EXPECT_EQ (core.getModulator (ModulatorGroup::A1, 0).getValue(), 0.0f);

    float l = 0.0f, r = 0.0f;
    core.processSample (l, r, 0.9f, 1.0f);
    EXPECT_EQ (l, 0.0f);
    EXPECT_EQ (r, 0.0f);
}

TEST_F (FdnReverbCoreTest, ModulationDepthOutsideTheRangeKeepsReadsInsideTheLines)
{
    FdnReverbCore core;
    Random16807 rng { 11u };

    // Depths far above 1, negative depths and NaN must all keep every output finite over 20000
    // noisy samples each.
    for (float depth : { 50.0f, -3.0f, std::numeric_limits<float>::quiet_NaN() })
    {
        for (int n = 0; n < 20000; ++n)
        {
            float l = rng.nextBipolar(), r = rng.nextBipolar();
            core.processSample (l, r, 0.8f, depth);
            ASSERT_TRUE (std::isfinite (l) && std::isfinite (r)) << depth;
        }
    }
}

TEST_F (FdnReverbCoreTest, ConcurrentWritesEndOnTheLastSetting)
{
    // A writer hands settings over while the audio thread processes; afterwards the network runs
    // on the last one handed over.
    FdnReverbCore core;
    // Atomic so the audio loop reads the writer's final store of false.
    std::atomic<bool> writing { true };

    std::thread writer ([&]
    {
        for (int i = 0; i < 300; ++i)
        {
            auto s = CustomReverbSetting::getDefault();
            s.delay[15] = (float) (200 + (i % 50));
            s.name = "Setting " + juce::String (i);
            core.setCustomSetting (s);
            core.requestRebuild();
            std::this_thread::yield();
        }

        writing = false;
    });

    float l = 0.0f, r = 0.0f;
    while (writing)
        core.processSample (l, r, 0.5f, 0.5f);

    writer.join();
    // One more sample after join takes up the last request, in case the writer made it after the
    // loop's final sample.
    core.processSample (l, r, 0.5f, 0.5f);

    EXPECT_EQ (core.getCustomSetting().name, juce::String ("Setting 299"));
    // The last setting has delay[15] = 200 + 299 % 50 = 249, which the prime rule raises to 251.
    EXPECT_EQ (core.getLineLength (LineGroup::B1, 3), FdnReverbCore::applyPrimeRule (200 + 299 % 50));
    EXPECT_FALSE (core.isRebuildPending());
}
} // namespace
