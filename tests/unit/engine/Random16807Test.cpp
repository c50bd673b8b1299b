#include "engine/Random16807.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace
{
// Independent reference: the multiplication in 64 bits, reduced modulo 2^32.
std::uint32_t referenceNext (std::uint32_t seed)
{
    return (std::uint32_t) (((std::uint64_t) seed * 16807ull) % 4294967296ull);
}

TEST (Random16807, AdvancesWithThirtyTwoBitWrapAround)
{
    std::uint32_t expected = 1u;
    Random16807 rng { 1u };

    for (int i = 0; i < 1000; ++i)
    {
        expected = referenceNext (expected);
        ASSERT_EQ (rng.next(), expected) << i;
    }

    // No reduction modulo 2^31 - 1: 16807^3 wraps at 2^32.
    EXPECT_EQ (Random16807::advance (Random16807::advance (16807u)), (std::uint32_t) (4747561509943ull % 4294967296ull));
}

TEST (Random16807, UnipolarUsesTheLow31Bits)
{
    EXPECT_EQ (Random16807::toUnipolar (0u), 0.0f);
    EXPECT_EQ (Random16807::toUnipolar (0x40000000u), 0.5f);
    EXPECT_EQ (Random16807::toUnipolar (0xC0000000u), 0.5f); // the sign bit is masked off
    EXPECT_LT (Random16807::toUnipolar (0x7FFFFFFFu), 1.0f);
    EXPECT_LT (Random16807::toUnipolar (0xFFFFFFFFu), 1.0f);
}

TEST (Random16807, BipolarReadsTheSeedAsSigned)
{
    EXPECT_EQ (Random16807::toBipolar (0x80000000u), -1.0f);
    EXPECT_EQ (Random16807::toBipolar (0xC0000000u), -0.5f);
    EXPECT_EQ (Random16807::toBipolar (0x40000000u), 0.5f);
}

int fixedSource() { return 4242; }
int zeroSource() { return 0; }

TEST (Random16807, SeedSourceCanBeInstalledAndIsRestored)
{
    {
        Random16807::ScopedSeedSource scope { &fixedSource };
        EXPECT_EQ (Random16807::drawSeed (12u), 4242u);
        EXPECT_EQ (Random16807::drawRaw(), 4242);
    }

    // rand() is back: two draws from the C library (which may repeat, but not be our fixed value
    // twice in a row with any realistic generator).
    const int a = Random16807::drawRaw();
    const int b = Random16807::drawRaw();
    EXPECT_FALSE (a == 4242 && b == 4242);
}

TEST (Random16807, ZeroFromTheSourceTakesTheFallback)
{
    Random16807::ScopedSeedSource scope { &zeroSource };
    EXPECT_EQ (Random16807::drawSeed (12u), 12u);
    EXPECT_EQ (Random16807::drawSeed (16807u), 16807u);
}
} // namespace
