/*
 * Checks RandomModulator, a value that glides toward random targets drawn with a 16807 multiplier,
 * against a reference model written here, together with length scaling by sample rate, re-seeding
 * on every rate change, zero-seed fallbacks and the 0 to 1 output range. Seed sources installed
 * with ScopedSeedSource make draws repeatable: a counter, a fixed list that contains zero, or one
 * that always returns zero.
 */
#include "engine/Random16807.h"
#include "engine/RandomModulator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace
{
// A deterministic seed source: a fixed list, zero included, repeated.
int listSource()
{
    static constexpr int values[] = { 1234567, 89, 0, 424242, 77777, 31, 987654321, 5 };
    // The position is static, so a later test continues the list from wherever an earlier one
    // stopped.
    static int next = 0;
    const int v = values[next];
    next = (next + 1) % (int) (sizeof (values) / sizeof (values[0]));
    return v;
}

int counterValue = 0;
int countingSource() { return ++counterValue; }

// Independent model of the modulator: seeds in 64-bit arithmetic reduced modulo 2^32, the glide
// written out from the one-pole formula.
struct ReferenceModulator
{
    ReferenceModulator (float sampleRate, float baseLength, int constructorDraw)
    {
        // 2.2675737e-5 is 1/44100, so k = rate / 44100 and lengths are given in 44100 Hz samples:
        // 1000 at 48000 Hz gives (int) 1088.4 = 1088.
        const float k = sampleRate * 2.2675737e-5f;
        length = (int) (baseLength * k);
        period = length;
        // Glide coefficient a = 8 length k with b = 1 / (a + 1); length 0 gives a = 0, b = 1 and
        // no smoothing.
        a = (8.0f * (float) length) * k;
        b = 1.0f / (a + 1.0f);
        // A zero draw falls back to 1 before the multiply, so the seed becomes 16807.
        seed = mul (constructorDraw != 0 ? (std::uint32_t) constructorDraw : 1u);
        // With y = 0 the distance to 1.001 exceeds 0.001, so only the counter can trigger the
        // first draw.
        target = 1.001f;
    }

    // The 64-bit product masked to 32 bits equals unsigned 32-bit wrap-around.
    static std::uint32_t mul (std::uint32_t s) { return (std::uint32_t) (((std::uint64_t) s * 16807ull) & 0xFFFFFFFFull); }

    float tick()
    {
        const int old = counter++;

        // A new target is drawn once the counter reaches the period or the output comes within
        // 0.001 of the target.
        if (old >= period || std::fabs (target - y) < 0.001f)
        {
            counter = 0;
            const std::uint32_t s1 = mul (seed);
            // The first of two multiplies sets the period from the seed read as signed, scaled by
            // 2^-30, shifted by 0.75 and times length.
            period = (int) std::floor (((float) (std::int32_t) s1 * 9.3132257e-10f + 0.75f) * (float) length);
            seed = mul (s1);
            // The low 31 bits times about 2^-31 give a target in [0, 1).
            target = (float) (seed & 0x7FFFFFFFu) * 4.656613e-10f;
        }

        y = (y * a + target) * b;
        return y;
    }

    std::uint32_t seed;
    float target;
    int length, period, counter = 0;
    float a, b, y = 0.0f;
};

struct LengthCase
{
    float baseLength;
    float sampleRate;
    int expectedLength;
};

class RandomModulatorLengths : public ::testing::TestWithParam<LengthCase>
{
};

TEST_P (RandomModulatorLengths, LengthScalesWithTheRate)
{
    // 2000 at 96000 Hz expects 4353 from 4353.7: lengths truncate, not round.
    const auto [base, rate, expected] = GetParam();
    RandomModulator m { rate };
    m.setBaseLength (base);

    EXPECT_EQ (m.getLength(), expected);
    EXPECT_EQ (m.getPeriod(), expected);
}

INSTANTIATE_TEST_SUITE_P (RandomModulator, RandomModulatorLengths,
                          ::testing::Values (LengthCase { 1000, 44100, 1000 }, LengthCase { 1000, 48000, 1088 },
                                             LengthCase { 1000, 96000, 2176 }, LengthCase { 2000, 44100, 2000 },
                                             LengthCase { 2000, 48000, 2176 }, LengthCase { 2000, 96000, 4353 }));

TEST (RandomModulator, MatchesAnIndependentReferenceForASeededSource)
{
    Random16807::ScopedSeedSource scope { &countingSource };
    counterValue = 100;

    // Constructor: setSampleRate draws 101, then the constructor draws 102.
    RandomModulator m { 44100.0f };
    // The reference is seeded with 102, the constructor's own draw, which is the seed the
    // modulator keeps.
    ReferenceModulator ref { 44100.0f, 1000.0f, 102 };

    ASSERT_EQ (m.getSeed(), ref.seed);

    // Over 200000 ticks every period and target draw has to land on the same tick as the
    // reference's for outputs to stay within 1e-6.
    for (int i = 0; i < 200000; ++i)
        ASSERT_NEAR (m.tick(), ref.tick(), 1.0e-6f) << "tick " << i;
}

TEST (RandomModulator, ReSeedsFromTheSourceOnEveryRateChange)
{
    Random16807::ScopedSeedSource scope { &countingSource };
    counterValue = 0;

    RandomModulator m { 44100.0f };
    m.setSampleRate (44100.0f);
    EXPECT_EQ (m.getSeed(), 3u); // draws 1 and 2 in the constructor, 3 here
    EXPECT_EQ (m.getTarget(), 0.0f);
    EXPECT_EQ (m.getValue(), 0.0f);

    // Same rate again: same length, new sequence.
    float first[64];
    for (float& v : first)
        v = m.tick();

    const int length = m.getLength();
    m.setSampleRate (44100.0f);
    EXPECT_EQ (m.getLength(), length);

    int differences = 0;
    for (float v : first)
        differences += m.tick() != v ? 1 : 0;

    EXPECT_GT (differences, 0);
}

TEST (RandomModulator, ZeroSeedFromTheSourceTakesTheStatedFallbacks)
{
    // The unary plus turns the capture-free lambda into a plain function pointer for the seed
    // source.
    Random16807::ScopedSeedSource scope { +[] { return 0; } };
    RandomModulator m { 44100.0f };
    EXPECT_EQ (m.getSeed(), 16807u); // the constructor's own draw: 1 x 16807

    m.setSampleRate (44100.0f);
    EXPECT_EQ (m.getSeed(), 16807u); // a rate change takes 16807 itself
}

class RandomModulatorRange : public ::testing::TestWithParam<float>
{
};

TEST_P (RandomModulatorRange, StaysWithinZeroToOneForAMillionTicks)
{
    Random16807::ScopedSeedSource scope { &listSource };
    RandomModulator m { 44100.0f };
    m.setBaseLength (GetParam());

    // Start inverted so the first tick sets both bounds.
    float lowest = 1.0f, highest = 0.0f;

    for (int i = 0; i < 1000000; ++i)
    {
        const float v = m.tick();
        ASSERT_GE (v, 0.0f) << i;
        ASSERT_LT (v, 1.0f) << i;
        lowest = std::min (lowest, v);
        highest = std::max (highest, v);
    }

    // It does wander.
    EXPECT_GT (highest - lowest, 0.5f);
}

INSTANTIATE_TEST_SUITE_P (RandomModulator, RandomModulatorRange, ::testing::Values (0.5f, 1.0f, 41.0f, 1000.0f));

TEST (RandomModulator, LengthZeroReturnsEachTargetUnsmoothed)
{
    Random16807::ScopedSeedSource scope { &listSource };
    RandomModulator m { 44100.0f };
    // 0.5 x 44100 / 44100 truncates to length 0, so the period stays 0, each tick draws a new
    // target and b = 1 returns it unchanged.
    m.setBaseLength (0.5f);

    ASSERT_EQ (m.getLength(), 0);

    for (int i = 0; i < 100; ++i)
    {
        const float v = m.tick();
        EXPECT_EQ (v, m.getTarget());
        EXPECT_EQ (m.getPeriod(), 0);
    }
}
} // namespace
