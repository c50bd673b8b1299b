/*
 * Checks that EarlyReflectionTapSet builds taps for a sample rate from its per-variant tables.
 * Each gain is the table gain times 0.1, and each delay is the 44.1 kHz table time scaled to the
 * rate and rounded to the nearest sample. The parameterized test also pins buffer and modulator
 * lengths per rate, and a second test checks a few delays directly.
 */
#include "engine/EarlyReflectionTapSet.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Rows are indexed by variant and columns by tap; the times are in samples at 44.1 kHz.
constexpr float kTimes[2][15] = { { 1, 51, 101, 200, 291, 372, 476, 581, 627, 736, 827, 913, 998, 1089, 1180 },
                                  { 1, 10, 140, 215, 279, 365, 485, 579, 668, 756, 836, 892, 1005, 1071, 1192 } };
constexpr float kGains[2][15] = { { 4.8f, -7.51f, -4.18f, -1.58f, -0.48f, 0.29f, 0.21f, 0.43f, -0.08f, 0.2f, 0.12f, 0.08f, 0.05f, 0.03f, -0.01f },
                                  { 6.1f, -2.94f, 6.63f, -1.05f, -2.88f, -0.46f, -0.28f, -0.68f, -0.36f, 0.06f, 0.04f, -0.09f, 0.02f, 0.01f, -0.02f } };

struct Case
{
    int variant;
    float sampleRate;
    int bufferLength;
    int modulatorLength;
};

class EarlyReflectionTapSetBuild : public ::testing::TestWithParam<Case>
{
};

TEST_P (EarlyReflectionTapSetBuild, TapsScaleToTheRate)
{
    const auto [variant, rate, bufferLength, modulatorLength] = GetParam();
    EarlyReflectionTapSet set { variant, rate };

    EXPECT_EQ (set.getVariant(), variant);
    EXPECT_EQ ((int) set.getBuffer().size(), bufferLength);
    EXPECT_EQ (set.getModulator().getBaseLength(), 2000.0f);
    EXPECT_EQ (set.getModulator().getLength(), modulatorLength);

    for (int i = 0; i < EarlyReflectionTapSet::kTapCount; ++i)
    {
        const auto& tap = set.getTaps()[(size_t) i];
        EXPECT_FLOAT_EQ (tap.gain, kGains[variant][i] * 0.1f) << i;
        // At 48 kHz, tap 1 of variant 0 is 51 × 48000 / 44100 = 55.5, which rounds to 56.
        EXPECT_EQ (tap.delaySamples, (int) std::lround ((double) kTimes[variant][i] * rate / 44100.0)) << i;
    }
}

// Buffer and modulator lengths scale 1200 and 2000 by rate / 44100 with the fraction dropped, so
// 2000 × 48000 / 44100 = 2176.9 gives 2176.
INSTANTIATE_TEST_SUITE_P (EarlyReflectionTapSet, EarlyReflectionTapSetBuild,
                          ::testing::Values (Case { 0, 44100.0f, 1200, 2000 }, Case { 1, 44100.0f, 1200, 2000 },
                                             Case { 0, 48000.0f, 1306, 2176 }, Case { 1, 48000.0f, 1306, 2176 },
                                             Case { 0, 96000.0f, 2612, 4353 }));

TEST (EarlyReflectionTapSet, DelaysAtTheReferenceRateAreTheTableTimes)
{
    EarlyReflectionTapSet set { 1, 44100.0f };
    EXPECT_EQ (set.getTaps()[0].delaySamples, 1);
    EXPECT_EQ (set.getTaps()[14].delaySamples, 1192);

    EarlyReflectionTapSet at48 { 0, 48000.0f };
    EXPECT_EQ (at48.getTaps()[14].delaySamples, 1284); // 1180 x 48000 / 44100 = 1284.35
}
} // namespace
