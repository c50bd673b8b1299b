/*
 * Checks a one-pole smoother whose coefficient a is a base value given at 44100 Hz, scaled by rate
 * / 44100, with b = 1 / (a + 1) and each step computing y = (y a + x) b. The tests read the fields
 * a, b, y and sampleRate directly, drive process with unit steps, and check that a rate change
 * sets the held output back to zero.
 */
#include "engine/ParameterSmoother.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
struct RateCase
{
    float sampleRate;
    float expectedA;
};

class ParameterSmootherRates : public ::testing::TestWithParam<RateCase>
{
};

TEST_P (ParameterSmootherRates, CoefficientsFollowTheRate)
{
    const auto [rate, expectedA] = GetParam();
    // Base 4000 gives a = 4000 at 44100 Hz; at 96000 Hz the expected a is 4000 x 96000 / 44100,
    // about 8707.5.
    ParameterSmoother s { 4000.0f, rate };

    // The tolerance is relative because a ranges from about 90 at 1000 Hz to about 8700 at 96000
    // Hz.
    EXPECT_NEAR (s.a, expectedA, expectedA * 1.0e-6f);
    EXPECT_NEAR (s.b, 1.0f / (expectedA + 1.0f), 1.0e-9f);
    EXPECT_EQ (s.sampleRate, rate);
    EXPECT_EQ (s.y, 0.0f);
}

INSTANTIATE_TEST_SUITE_P (ParameterSmoother, ParameterSmootherRates,
                          ::testing::Values (RateCase { 44100.0f, 4000.0f },
                                             RateCase { 48000.0f, 4000.0f * 48000.0f / 44100.0f },
                                             RateCase { 96000.0f, 4000.0f * 96000.0f / 44100.0f },
                                             RateCase { 1000.0f, 4000.0f * 1000.0f / 44100.0f }));

TEST (ParameterSmoother, OneStepIsTheOnePoleFormula)
{
    ParameterSmoother s { 3.0f, 44100.0f }; // a = 3, b = 1/4
    EXPECT_FLOAT_EQ (s.process (1.0f), 0.25f);
    // From y = 0.25 the second step gives (0.25 x 3 + 1) x 0.25 = 0.4375.
    EXPECT_FLOAT_EQ (s.process (1.0f), (0.25f * 3.0f + 1.0f) * 0.25f);
}

TEST (ParameterSmoother, TimeConstantInSecondsDoesNotDependOnTheRate)
{
    // After base/44100 seconds a unit step has covered 1 - 1/e of the way (within the
    // discretisation error of a pole this slow).
    for (float rate : { 44100.0f, 96000.0f })
    {
        ParameterSmoother s { 4000.0f, rate };
        // The step count equals a, the time constant in samples: 4000 at 44100 Hz and 8707 at
        // 96000 Hz.
        const int samples = (int) std::lround (4000.0 * rate / 44100.0);
        float y = 0.0f;

        for (int i = 0; i < samples; ++i)
            y = s.process (1.0f);

        EXPECT_NEAR (y, 1.0 - std::exp (-1.0), 2.0e-3) << rate;
    }
}

TEST (ParameterSmoother, ReRatingRestartsFromZero)
{
    ParameterSmoother s { 100.0f, 44100.0f };

    for (int i = 0; i < 1000; ++i)
        s.process (1.0f);

    ASSERT_GT (s.getCurrentValue(), 0.9f);
    // A rate change zeroes the held value, here dropping it from above 0.9 straight to 0.
    s.setSampleRate (48000.0f);
    EXPECT_EQ (s.getCurrentValue(), 0.0f);
}

TEST (ParameterSmoother, ZeroBasePassesTheInputThrough)
{
    // Base 0 gives a = 0 and b = 1, so each step returns its input exactly.
    ParameterSmoother s { 0.0f, 44100.0f };
    EXPECT_EQ (s.process (0.7f), 0.7f);
    EXPECT_EQ (s.process (-0.2f), -0.2f);
}
} // namespace
