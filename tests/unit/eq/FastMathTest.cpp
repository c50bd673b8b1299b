/*
 * Checks the fast float approximations against the double library functions. fastPow2 is swept
 * over ±60 in steps of 0.0137, and its values at 0 and below -126 are tested. fastLog2 is checked
 * over 1e-6 to 1e6 on a geometric grid, tanPade up to 1.5 rad, and the stage-amplitude
 * (10^(dB/40)) and linear-gain (10^(dB/20)) conversions to within 3e-4 relative.
 */
#include "eq/FastMath.h"

#include <gtest/gtest.h>

#include <cmath>

// Error bounds of the fastapprox formulas (fastpow2: about 7e-5 relative, fastlog2: about 1.5e-4
// absolute) and of the [7/6] Pade tangent, checked against the library functions in double.

TEST (FastMath, Pow2StaysWithinOneTenThousandthRelative)
{
    for (double p = -60.0; p <= 60.0; p += 0.0137)
    {
        // The grid value is rounded to float first, so the reference is computed at exactly the
        // input the fast function receives.
        const auto x = static_cast<float> (p);
        EXPECT_NEAR (fastPow2 (x) / std::exp2 (static_cast<double> (x)), 1.0, 1.0e-4) << "p = " << x;
    }
}

TEST (FastMath, Pow2OfZeroIsOneAndClampsBelowMinus126)
{
    EXPECT_EQ (fastPow2 (0.0f), 1.0f);
    // Inputs below -126 give the same result as -126, and that result is still above zero.
    EXPECT_EQ (fastPow2 (-200.0f), fastPow2 (-126.0f));
    EXPECT_GT (fastPow2 (-126.0f), 0.0f);
}

TEST (FastMath, Log2StaysWithinTwoTenThousandthsAbsolute)
{
    for (double x = 1.0e-6; x < 1.0e6; x *= 1.0173)
    {
        const auto value = static_cast<float> (x);
        EXPECT_NEAR (fastLog2 (value), std::log2 (static_cast<double> (value)), 2.0e-4) << "x = " << value;
    }
}

TEST (FastMath, PadeTangentIsCloseToTanUpToNearlyHalfPi)
{
    // The sweep stops at 1.5 rad, short of pi/2 ≈ 1.5708 where tan diverges. Comparing the ratio
    // makes the 2e-6 bound relative.
    for (double x = 0.001; x <= 1.5; x += 0.0031)
    {
        const auto value = static_cast<float> (x);
        EXPECT_NEAR (tanPade (value) / std::tan (static_cast<double> (value)), 1.0, 2.0e-6) << "x = " << value;
    }
}

TEST (FastMath, DecibelConversionsFollowTheirPowers)
{
    struct Case
    {
        float gainDb;
    };

    for (const Case c : { Case { -36.0f }, Case { -6.0f }, Case { 0.0f }, Case { 3.0f }, Case { 24.0f } })
    {
        // The tolerance scales with the expected value: at -36 dB the stage amplitude is 10^-0.9 ≈
        // 0.126, which allows about 3.8e-5.
        EXPECT_NEAR (stageAmplitudeFromDb (c.gainDb), std::pow (10.0, c.gainDb / 40.0), 3.0e-4 * std::pow (10.0, c.gainDb / 40.0));
        EXPECT_NEAR (linearGainFromDb (c.gainDb), std::pow (10.0, c.gainDb / 20.0), 3.0e-4 * std::pow (10.0, c.gainDb / 20.0));
    }
}
