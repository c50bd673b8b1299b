#include "engine/FdnReverbCore.h"
#include "engine/Random16807.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
int lcgSource()
{
    static unsigned state = 7u;
    state = state * 1103515245u + 12345u;
    return (int) ((state >> 1) & 0x7fffffffu);
}

class FdnReverbCoreSecondTank : public ::testing::Test
{
protected:
    Random16807::ScopedSeedSource seeds { &lcgSource };
};

struct ImpulseCase
{
    float amount;
    float outputFactor; // diffusionFeedback for the amount
};

class FdnReverbCoreSecondTankImpulse : public FdnReverbCoreSecondTank, public ::testing::WithParamInterface<ImpulseCase>
{
};

TEST_P (FdnReverbCoreSecondTankImpulse, FirstEchoLeavesTheShortestStageOneLine)
{
    // Stage 1 reads N - 1 samples behind its write, and its shortest line holds 76 samples at
    // 44.1 kHz: the impulse comes out at sample 75 as 0.1 of the stage-1 sum, scaled by the
    // output factor. Nothing earlier reaches the output.
    const auto [amount, outputFactor] = GetParam();
    FdnReverbCore core;
    const float v = 0.6f;

    for (int n = 0; n <= 75; ++n)
    {
        float l = n == 0 ? v : 0.0f;
        float r = n == 0 ? -v : 0.0f;
        core.processSecondTank (l, r, amount, 0.5f);

        if (n < 75)
        {
            ASSERT_EQ (l, 0.0f) << n;
            ASSERT_EQ (r, 0.0f) << n;
        }
        else
        {
            EXPECT_FLOAT_EQ (l, outputFactor * 0.1f * v);
            EXPECT_FLOAT_EQ (r, -outputFactor * 0.1f * v);
        }
    }
}

INSTANTIATE_TEST_SUITE_P (FdnReverbCore, FdnReverbCoreSecondTankImpulse,
                          ::testing::Values (ImpulseCase { 0.0f, 1.0f }, ImpulseCase { 1.0f, 0.25f }, ImpulseCase { 0.5f, 0.4375f }));

TEST_F (FdnReverbCoreSecondTank, TimingFollowsTheRate)
{
    // At 48 kHz the shortest stage-1 line holds 82 samples.
    FdnReverbCore core;
    core.prepare (48000.0f);

    for (int n = 0; n <= 81; ++n)
    {
        float l = n == 0 ? 1.0f : 0.0f, r = l;
        core.processSecondTank (l, r, 0.0f, 0.0f);

        if (n < 81)
        {
            ASSERT_EQ (l, 0.0f) << n;
        }
        else
        {
            EXPECT_FLOAT_EQ (l, 0.1f);
        }
    }
}

struct DecayCase
{
    float amount;
    double maxLateLevelDb; // relative to the first second of silence
};

class FdnReverbCoreSecondTankDecay : public FdnReverbCoreSecondTank, public ::testing::WithParamInterface<DecayCase>
{
};

TEST_P (FdnReverbCoreSecondTankDecay, DecaysFromSilence)
{
    const auto [amount, maxLateLevelDb] = GetParam();
    FdnReverbCore core;
    Random16807 rng { 21u };

    for (int n = 0; n < 44100; ++n)
    {
        float l = 0.3f * rng.nextBipolar(), r = 0.3f * rng.nextBipolar();
        core.processSecondTank (l, r, amount, 1.0f);
    }

    double previous = 0.0, first = 0.0, last = 0.0;

    for (int second = 0; second < 10; ++second)
    {
        double energy = 0.0;

        for (int n = 0; n < 44100; ++n)
        {
            float l = 0.0f, r = 0.0f;
            core.processSecondTank (l, r, amount, 1.0f);
            energy += (double) l * l + (double) r * r;
        }

        if (second == 0)
            first = energy;
        else
            EXPECT_LE (energy, previous * 1.001) << "second " << second; // never rises

        previous = last = energy;
    }

    ASSERT_GT (first, 0.0);
    EXPECT_LT (10.0 * std::log10 (last / first), maxLateLevelDb);
}

// Full amount recirculates through stage 1 at 0.999 per trip (about 0.15 s), so it fades slowly;
// smaller amounts fade fast.
INSTANTIATE_TEST_SUITE_P (FdnReverbCore, FdnReverbCoreSecondTankDecay,
                          ::testing::Values (DecayCase { 1.0f, -0.3 }, DecayCase { 0.5f, -60.0 }, DecayCase { 0.0f, -100.0 }));

TEST_F (FdnReverbCoreSecondTank, ClearSilencesTheTank)
{
    FdnReverbCore core;
    Random16807 rng { 4u };

    for (int n = 0; n < 10000; ++n)
    {
        float l = rng.nextBipolar(), r = rng.nextBipolar();
        core.processSecondTank (l, r, 1.0f, 1.0f);
    }

    core.clear();

    for (int n = 0; n < 50; ++n)
    {
        float l = 0.0f, r = 0.0f;
        core.processSecondTank (l, r, 1.0f, 1.0f);
        ASSERT_EQ (l, 0.0f);
        ASSERT_EQ (r, 0.0f);
    }
}
} // namespace
