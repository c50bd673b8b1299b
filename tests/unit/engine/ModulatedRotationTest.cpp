/*
 * Tests ModulatedRotation's polynomial sine and cosine against std::sin and std::cos, and tests
 * modulatedRotation. With zero angles, modulatedRotation gives the first matrix times the left
 * vector and the second matrix times the right vector. Its angles are in turns: a and b turn the
 * left vector in planes (0, 1) and (2, 3), and c and d turn the right vector the other way. The
 * identity matrices isolate the rotation, and a long sweep checks that the vector's length is
 * kept.
 */
#include "engine/ModulatedRotation.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using ModulatedRotation::Matrix;
using ModulatedRotation::Vector;

// Used as either matrix so that only the rotation shapes the output.
const Matrix kIdentity { { { 1, 0, 0, 0 }, { 0, 1, 0, 0 }, { 0, 0, 1, 0 }, { 0, 0, 0, 1 } } };

// A matrix with no symmetry, so a transposed or mis-indexed product would give different numbers.
const Matrix kSomeMatrix { { { 0.5f, -0.25f, 0.125f, 2.0f },
                             { 1.0f, 0.0f, -1.0f, 0.5f },
                             { -0.75f, 0.3f, 0.2f, 0.1f },
                             { 0.0f, 1.5f, -0.5f, 1.0f } } };

struct AccuracyCase
{
    float maxRadians;
    double tolerance;
};

class ModulatedRotationAccuracy : public ::testing::TestWithParam<AccuracyCase>
{
};

TEST_P (ModulatedRotationAccuracy, PolynomialSineAndCosineStayCloseToTheTrueValues)
{
    // Within one turn the polynomial is good to 4e-5; further out the float fold into -pi..pi
    // costs a little more (the core's angles reach about 3.4 turns).
    const auto [maxRadians, tolerance] = GetParam();
    // Tracks the worst absolute error of sine and cosine together over 80001 evenly spaced angles
    // in -maxRadians..maxRadians.
    double worst = 0.0;

    for (int i = -40000; i <= 40000; ++i)
    {
        const float theta = maxRadians * (float) i / 40000.0f;
        worst = std::max (worst, std::abs ((double) ModulatedRotation::sine (theta) - std::sin ((double) theta)));
        worst = std::max (worst, std::abs ((double) ModulatedRotation::cosine (theta) - std::cos ((double) theta)));
    }

    EXPECT_LT (worst, tolerance);
}

// 6.2831855 is 2 pi as a float, one full turn; 22 rad is about 3.5 turns, which exercises the fold
// into -pi..pi.
INSTANTIATE_TEST_SUITE_P (ModulatedRotation, ModulatedRotationAccuracy,
                          ::testing::Values (AccuracyCase { 6.2831855f, 4.0e-5 }, AccuracyCase { 22.0f, 4.5e-5 }));

TEST (ModulatedRotation, SineAtAQuarterTurnIsThePolynomialsValue)
{
    // At a quarter turn the polynomial gives 0.9999864 rather than 1. Pinning this to 2e-7 ties
    // the test to the polynomial's exact coefficients.
    EXPECT_NEAR (ModulatedRotation::sine (6.2831855f * 0.25f), 0.9999864f, 2.0e-7f);
}

TEST (ModulatedRotation, ZeroAnglesGiveThePlainMatrixProducts)
{
    const Vector vL { 0.3f, -0.2f, 0.9f, 0.1f };
    const Vector vR { -0.6f, 0.4f, 0.05f, -1.0f };
    Vector outL {}, outR {};

    // Zero angles: the left output must be kSomeMatrix times vL, and the right output must be vR
    // unchanged through the identity.
    modulatedRotation (0, 0, 0, 0, kSomeMatrix, kIdentity, vL, vR, outL, outR);

    for (size_t r = 0; r < 4; ++r)
    {
        const float expected = kSomeMatrix[r][0] * vL[0] + kSomeMatrix[r][1] * vL[1] + kSomeMatrix[r][2] * vL[2] + kSomeMatrix[r][3] * vL[3];
        EXPECT_NEAR (outL[r], expected, 1.0e-6f);
        EXPECT_NEAR (outR[r], vR[r], 1.0e-6f);
    }
}

struct RotationCase
{
    const char* what;
    float a, b, c, d;
    Vector vL, vR;
    Vector expectedL, expectedR;
};

class ModulatedRotationCases : public ::testing::TestWithParam<RotationCase>
{
};

TEST_P (ModulatedRotationCases, RotatesEachPlane)
{
    const auto& t = GetParam();
    Vector outL {}, outR {};
    // Worked case "tenth turn right": c = 0.1 turns (36 degrees) takes (1, 0) to (cos 36, -sin 36)
    // = (0.809017, -0.587785), the opposite sense to the left side.
    modulatedRotation (t.a, t.b, t.c, t.d, kIdentity, kIdentity, t.vL, t.vR, outL, outR);

    for (size_t r = 0; r < 4; ++r)
    {
        EXPECT_NEAR (outL[r], t.expectedL[r], 5.0e-5f) << t.what << " left " << r;
        EXPECT_NEAR (outR[r], t.expectedR[r], 5.0e-5f) << t.what << " right " << r;
    }
}

// Expected values from cos/sin of 2 pi x the angle, the right side turning the other way.
INSTANTIATE_TEST_SUITE_P (
    ModulatedRotation, ModulatedRotationCases,
    ::testing::Values (
        RotationCase { "quarter turn left", 0.25f, 0, 0, 0, { 1, 0, 0, 0 }, { 0.5f, 0.25f, -1, 2 }, { 0, 1, 0, 0 }, { 0.5f, 0.25f, -1, 2 } },
        RotationCase { "tenth turn right", 0, 0, 0.1f, 0, { 0, 0, 0, 0 }, { 1, 0, 0, 0 }, { 0, 0, 0, 0 }, { 0.809017f, -0.587785f, 0, 0 } },
        RotationCase { "second plane", 0, 0.125f, 0, 0.5f, { 0, 0, 1, 0 }, { 0, 0, 0, 1 }, { 0, 0, 0.707107f, 0.707107f }, { 0, 0, 0, -1 } },
        RotationCase { "beyond one turn", 2.25f, 0, 0, 0, { 1, 0, 0, 0 }, { 0, 0, 0, 0 }, { 0, 1, 0, 0 }, { 0, 0, 0, 0 } },
        RotationCase { "below zero", -0.75f, 0, -1.1f, 0, { 1, 0, 0, 0 }, { 1, 0, 0, 0 }, { 0, 1, 0, 0 }, { 0.809017f, 0.587785f, 0, 0 } }));

TEST (ModulatedRotation, RotationKeepsTheLengthOfTheVector)
{
    // Inside a feedback loop a rotation that lengthens by even 1e-5 adds up, so the pairs are
    // normalised; the length must hold to float precision at any angle.
    const Vector v { 0.6f, -0.3f, 0.5f, 0.55f };
    // 0.36 + 0.09 + 0.25 + 0.3025 = 1.0025 are the squares of v's entries.
    const double lengthIn = std::sqrt (0.36 + 0.09 + 0.25 + 0.3025);

    for (int i = 0; i < 2000; ++i)
    {
        // a reaches 1999 x 0.00173, about 3.46 turns, with b negative, so angles on both sides of
        // zero and past one turn are covered.
        const float a = (float) i * 0.00173f;
        Vector outL {}, outR {};
        modulatedRotation (a, -0.7f * a, 1.3f * a, 0.4f * a, kIdentity, kIdentity, v, v, outL, outR);

        for (const auto& out : { outL, outR })
        {
            // The length is summed in double, so the 1e-6 tolerance measures the rotation and not
            // the check.
            const double length = std::sqrt ((double) out[0] * out[0] + (double) out[1] * out[1] + (double) out[2] * out[2] + (double) out[3] * out[3]);
            ASSERT_NEAR (length, lengthIn, 1.0e-6) << i;
        }
    }
}
} // namespace
