/*
 * Tests roundToEven: ties go to the even neighbour, and results must match std::nearbyint bit for
 * bit across a wide sample of float bit patterns. The two helpers move bits between float and
 * uint32 through memcpy.
 */
#include "engine/OrvBitReduction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace
{
// Comparing bits rather than values tells -0 from +0, which == cannot do.
std::uint32_t bitsOf (float x)
{
    std::uint32_t b;
    std::memcpy (&b, &x, sizeof (b));
    return b;
}

float floatOf (std::uint32_t b)
{
    float x;
    std::memcpy (&x, &b, sizeof (x));
    return x;
}

TEST (RoundToEven, RoundsHalvesToTheEvenNeighbour)
{
    EXPECT_EQ (roundToEven (0.5f), 0.0f);
    EXPECT_EQ (roundToEven (1.5f), 2.0f);
    EXPECT_EQ (roundToEven (2.5f), 2.0f);
    EXPECT_EQ (roundToEven (-2.5f), -2.0f);
    EXPECT_EQ (roundToEven (-3.5f), -4.0f);
    // 8388607.5 is 2^23 - 0.5, the largest tie a float can hold; above 2^23 every float is already
    // an integer.
    EXPECT_EQ (roundToEven (8388607.5f), 8388608.0f);
    EXPECT_EQ (roundToEven (2.4999998f), 2.0f);
    // A result of -0 must keep its sign bit.
    EXPECT_TRUE (std::signbit (roundToEven (-0.25f)));
}

TEST (RoundToEven, AgreesWithNearbyintOverEveryTenthousandthFloat)
{
    // Every sign, exponent and a spread of mantissas, NaNs and infinities included.
    for (std::uint64_t b = 0; b <= 0xffffffffull; b += 9973)
    {
        // b steps by 9973 through all 2^32 patterns, touching every sign and exponent.
        const float x = floatOf ((std::uint32_t) b);
        const float expected = std::nearbyint (x);
        const float got = roundToEven (x);

        // NaNs are checked only for staying NaN, since their payload bits are not compared.
        if (std::isnan (x))
            ASSERT_TRUE (std::isnan (got)) << std::hex << b;
        else
            ASSERT_EQ (bitsOf (got), bitsOf (expected)) << std::hex << b << " " << x;
    }

    EXPECT_EQ (roundToEven (std::numeric_limits<float>::infinity()), std::numeric_limits<float>::infinity());
}
} // namespace
