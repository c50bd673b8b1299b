/*
 * Tests a state-variable filter section: its default coefficients and DC gain, the magnitude
 * response of each of the ten types against both a measured sine and the bilinear-warped analog
 * prototype, a bell at 0 dB, the tilt type's span, and stability when the corner reaches or passes
 * Nyquist. designClassic fills the section's sample rate, amplitudes, gain, frequency, q and type
 * before calling setup, so each response test starts from one consistent design at 48 kHz and +6
 * dB.
 */
#include "EqTestHelpers.h"

#include "eq/StateVariableFilter.h"
#include "eq/StateVariableFilterMultiChannelVicanek.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr double kSampleRate = 48000.0;
constexpr double kStageGainDb = 6.0;

void designClassic (StateVariableFilter& section, int type, float cornerHz, float q)
{
    // 10^(6/40) ≈ 1.413 is the square root of the linear gain 10^(6/20) ≈ 1.995; its own root, ≈
    // 1.189, goes into sqrtAmplitude.
    const double a = std::pow (10.0, kStageGainDb / 40.0);
    section.setSampleRates (static_cast<float> (kSampleRate));
    section.amplitude = static_cast<float> (a);
    section.sqrtAmplitude = static_cast<float> (std::sqrt (a));
    section.gainDb = static_cast<float> (kStageGainDb);
    section.frequency = cornerHz;
    section.q = q;
    section.type = type;
    section.setup (cornerHz, q, type);
}
} // namespace

TEST (StateVariableFilter, DefaultSectionIsAThousandHertzButterworthLowPass)
{
    const StateVariableFilter section;
    EXPECT_DOUBLE_EQ (section.a1, 0.9041521549224854);
    EXPECT_DOUBLE_EQ (section.a2, 0.06451911168648117);
    EXPECT_DOUBLE_EQ (section.a3, 0.004603999172207368);
    EXPECT_EQ (section.m0, 0.0);
    EXPECT_EQ (section.m1, 0.0);
    EXPECT_EQ (section.m2, 1.0);
    EXPECT_NEAR (std::abs (section.getFrequencyResponse (0.0)), 1.0, 1.0e-12);
    // -3.0103 dB is 20·log10(1/√2), the level a Butterworth low-pass has at its corner.
    EXPECT_NEAR (eqtest::toDb (std::abs (section.getFrequencyResponse (1000.0))), -3.0103, 0.01);

    // The defaults are exactly what the classic design gives for that low-pass.
    StateVariableFilter designed;
    // 0.70710677 is 1/√2 as a float, and type 2 is the low-pass the defaults stand for.
    designed.setup (1000.0f, 0.70710677f, 2);
    EXPECT_NEAR (designed.a1, section.a1, 1.0e-7);
    EXPECT_NEAR (designed.a2, section.a2, 1.0e-7);
}

TEST (StateVariableFilter, DefaultSectionPassesDcAtUnityGain)
{
    StateVariableFilter section;
    float y = 0.0f;

    // 20000 samples of constant input let the transient settle, so the last output shows the
    // steady DC gain.
    for (int i = 0; i < 20000; ++i)
    {
        y = 1.0f;
        section.processSample (y);
    }

    EXPECT_NEAR (y, 1.0f, 1.0e-6f);
}

// Every type, measured with a sine, against its own response formula and against the analog
// prototype seen through the bilinear warp.
class ClassicSectionResponse : public ::testing::TestWithParam<int>
{
};

TEST_P (ClassicSectionResponse, MatchesMeasuredSineAndWarpedPrototype)
{
    const int type = GetParam();
    // The linear gain for +6 dB, ≈ 1.995, handed to the prototype beside the square-root
    // amplitude.
    const double tilt = std::pow (10.0, kStageGainDb / 20.0);

    for (const float q : { 0.7f, 3.0f })
    {
        for (const double f : { 60.0, 400.0, 1000.0, 2500.0, 9000.0, 19000.0 })
        {
            StateVariableFilter section;
            designClassic (section, type, 1000.0f, q);

            const double formula = std::abs (section.getFrequencyResponse (f));
            const double prototype = std::abs (eqtest::analogPrototype (type, eqtest::warpedRatio (f, 1000.0, kSampleRate), q,
                                                                        std::pow (10.0, kStageGainDb / 40.0), tilt));

            // Points deep in a stopband are skipped, since a 0.01 dB match there would compare
            // values near rounding noise.
            if (eqtest::toDb (prototype) < -80.0)
                continue;

            EXPECT_NEAR (eqtest::toDb (formula), eqtest::toDb (prototype), 0.01) << "type " << type << " q " << q << " f " << f;

            const double measured = eqtest::measureSineGain ([&section] (float& x) { section.processSample (x); }, f, kSampleRate, 24000, 9600);
            EXPECT_NEAR (eqtest::toDb (measured), eqtest::toDb (formula), 0.01) << "type " << type << " q " << q << " f " << f;
        }
    }
}

// Range (0, 10) runs the test for types 0 through 9.
INSTANTIATE_TEST_SUITE_P (AllTypes, ClassicSectionResponse, ::testing::Range (0, 10));

TEST (StateVariableFilter, BellAtZeroDbIsTransparent)
{
    StateVariableFilter section;
    // With both amplitudes at 1 the bell has no boost or cut, so m1 is zero and every frequency
    // passes at exactly unity.
    section.amplitude = 1.0f;
    section.sqrtAmplitude = 1.0f;
    section.setup (1000.0f, 2.0f, 0);
    EXPECT_EQ (section.m1, 0.0);

    for (const double f : { 20.0, 1000.0, 15000.0 })
        EXPECT_NEAR (std::abs (section.getFrequencyResponse (f)), 1.0, 1.0e-12);
}

TEST (StateVariableFilter, TiltOfSixDbGoesFromMinusSixAtDcToPlusSixAtNyquist)
{
    StateVariableFilter section;
    section.gainDb = 6.0f;
    section.setup (1000.0f, 0.70710677f, 9);
    EXPECT_NEAR (eqtest::toDb (std::abs (section.getFrequencyResponse (0.0))), -6.0, 0.01);
    // 22049 Hz sits just under Nyquist and is checked with a wider tolerance than DC.
    EXPECT_NEAR (eqtest::toDb (std::abs (section.getFrequencyResponse (22049.0))), 6.0, 0.05);
}

TEST (StateVariableFilter, CornerAtOrAboveNyquistStaysStable)
{
    for (const float rate : { 22050.0f, 32000.0f, 44100.0f, 48000.0f, 96000.0f, 192000.0f })
    {
        for (const int type : { 2, 4, 5, 6, 8 })
        {
            StateVariableFilter section;
            section.setSampleRates (rate);
            // The corner equals the sample rate itself, twice Nyquist, with a very high q of 40.
            section.setup (rate, 40.0f, type);
            EXPECT_GT (section.g, 0.0f) << rate;
            // A pole radius below 1 means the two-pole recursion decays rather than grows.
            EXPECT_LT (eqtest::poleRadius (section.a1, section.a2), 1.0) << rate;
        }
    }
}
