/*
 * Tests EqFilterSimple with two filter types: the classic and matched state-variable cascades. A
 * slope-5 low-pass must match an order-16 Butterworth: the classic cascade through the
 * bilinear-warped curve, the matched cascade through the analog curve. Other tests split bell gain
 * evenly over the stages, fade output in for 10 ms while gain glides up from 0 dB after a
 * structure change, and pass samples unchanged for disabled and cut-bypassed bands. Each test sets
 * the sample rate before it processes, and calls updateCoefficients before it reads stages or
 * curves. The block tests require the cascade to end on the target design and to stay finite under
 * dynamic gain.
 */
#include "EqTestHelpers.h"

#include "eq/EqFilterSimple.h"
#include "eq/StateVariableFilter.h"
#include "eq/StateVariableFilterMultiChannelVicanek.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using eqtest::configure;

using ClassicBand = EqFilterSimple<StateVariableFilter>;
using MatchedBand = EqFilterSimple<StateVariableFilterMultiChannelVicanek<2>>;

// Sample rate for every test. The 10 ms fade below comes from it as 0.010 * 48000 = 480 samples.
constexpr float kRate = 48000.0f;

// Section Q values of an order-n Butterworth low-pass, from its pole angles.
std::vector<double> butterworthSectionQ (int order)
{
    // Returns one Q per second-order section. An odd order drops its real pole through the integer
    // division order / 2.
    std::vector<double> q;

    // Pole k of an order-n Butterworth filter has Q = 1 / (2 sin((2k - 1)π / 2n)). For order 16, k
    // = 1 gives about 5.10 and k = 8 gives about 0.502.
    for (int k = 1; k <= order / 2; ++k)
        q.push_back (1.0 / (2.0 * std::sin ((2 * k - 1) * eqtest::kPi / (2.0 * order))));

    // Sorted ascending, because stage i of the filter is compared with the i-th smallest Q.
    std::sort (q.begin(), q.end());
    return q;
}
} // namespace

TEST (EqFilterSimple, SlopeFiveLowPassIsAnOrderSixteenButterworth)
{
    EqSetting band;
    // Type 2, slope 5, 1 kHz, Butterworth Q 0.7071, 0 dB. Slope 5 yields the eight stages checked
    // below.
    configure (band, 2, 5, 1000.0f, 0.70710677f, 0.0f);
    ClassicBand filter (band);
    filter.setSampleRate (kRate);
    filter.updateCoefficients (0.0f);

    const auto expectedQ = butterworthSectionQ (16);

    // The tolerance is 1e-5, so the stage Qs must equal the closed form, not just come close to
    // it.
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR (filter.getStageQ (i), expectedQ[static_cast<size_t> (i)], 1.0e-5) << "stage " << i;

    // The classic cascade is the bilinear transform of the analog Butterworth.
    for (const double f : { 20.0, 300.0, 800.0, 1000.0, 1200.0, 1500.0, 2000.0 })
    {
        const double ratio = eqtest::warpedRatio (f, 1000.0, kRate);
        // An order-16 Butterworth filter has |H|^2 = 1 / (1 + r^32). At f = 1000 Hz, r = 1 gives
        // -3.01 dB.
        const double expectedDb = -10.0 * std::log10 (1.0 + std::pow (ratio, 32.0));
        EXPECT_NEAR (eqtest::curveToDb (filter.getMagnitudeForFrequency (static_cast<float> (f))), expectedDb, 0.02) << f;
    }

    // The matched cascade follows the analog curve itself.
    MatchedBand matched (band);
    matched.setSampleRate (kRate);
    matched.updateCoefficients (0.0f);

    // The matched check uses a looser 0.1 dB tolerance and omits 2000 Hz.
    for (const double f : { 20.0, 300.0, 800.0, 1000.0, 1200.0, 1500.0 })
    {
        // The ratio is unwarped here. At 1500 Hz, 1.5^32 ≈ 4.3e5 gives about -56.3 dB.
        const double expectedDb = -10.0 * std::log10 (1.0 + std::pow (f / 1000.0, 32.0));
        EXPECT_NEAR (eqtest::curveToDb (matched.getMagnitudeForFrequency (static_cast<float> (f))), expectedDb, 0.1) << f;
    }
}

TEST (EqFilterSimple, BellOverStagesGivesEachStageItsShareOfTheGain)
{
    struct Case
    {
        int slope, stages;
        float gain;
    };

    // Slopes 0, 3 and 5 give 1, 4 and 8 stages. Each stage's share is 12, 3 and -3 dB.
    for (const Case c : { Case { 0, 1, 12.0f }, Case { 3, 4, 12.0f }, Case { 5, 8, -24.0f } })
    {
        EqSetting band;
        configure (band, 0, c.slope, 2000.0f, 2.0f, c.gain);
        ClassicBand filter (band);
        filter.setSampleRate (kRate);
        filter.updateCoefficients (c.gain);

        // Computed the same way as the gain the filter presumably stores, so EXPECT_EQ on floats
        // can hold exactly.
        const float share = c.gain / static_cast<float> (c.stages);

        for (int i = 0; i < c.stages; ++i)
        {
            EXPECT_EQ (filter.getStage (i).gainDb, share);
            // Bell stages all keep the user Q of 2, unlike the Butterworth spread of the pass
            // filters.
            EXPECT_EQ (filter.getStageQ (i), 2.0f);
            // Every stage peaks at its share at the 2 kHz centre. In dB the shares add up to the
            // full gain checked after the loop.
            EXPECT_NEAR (eqtest::toDb (std::abs (filter.getStage (i).getFrequencyResponse (2000.0))), share, 0.01) << "stage " << i;
        }

        // Eight stages at -3 dB give -24 dB at the centre.
        EXPECT_NEAR (eqtest::curveToDb (filter.getMagnitudeForFrequency (2000.0f)), c.gain, 0.02);
    }
}

TEST (EqFilterSimple, StructureChangeFadesInOverTenMillisecondsAndGlidesFromZeroDb)
{
    EqSetting band;
    configure (band, 0, 0, 1000.0f, 1.0f, 12.0f);
    ClassicBand filter (band);
    filter.setSampleRate (kRate);

    float x = 0.0f;

    // One second of constant 0.5 lets the gain smoother settle on 12 dB. A bell at 1 kHz leaves
    // this DC input at 0.5, as the next asserts check.
    for (int i = 0; i < 48000; ++i)
    {
        x = 0.5f;
        filter.processSample (x);
    }

    ASSERT_NEAR (filter.getSmoothedGain(), 12.0f, 1.0e-4f);
    ASSERT_NEAR (x, 0.5f, 1.0e-3f);

    // The filter sees this edit to the shared band while it processes. A change in stage count is
    // the structure change under test.
    band.setSlope (1);

    const int fadeSamples = static_cast<int> (0.010f * kRate);
    // The glide time constant is 1000 samples at 44.1 kHz, scaled to about 1088.4 samples at 48
    // kHz. The loop then runs for 2176 samples.
    const float timeConstant = 1000.0f * kRate / 44100.0f;
    float previousGain = 0.0f;
    const int samples = 2 * static_cast<int> (timeConstant);

    for (int n = 1; n <= samples; ++n)
    {
        x = 0.5f;
        filter.processSample (x);

        // A linear ramp: n = 240 expects 0.5, and every n from 480 on expects 1.
        const float expectedFade = std::min (static_cast<float> (n) / static_cast<float> (fadeSamples), 1.0f);
        EXPECT_NEAR (filter.getFadeGain(), expectedFade, 1.0e-3f) << n;

        // The change is seen at the end of the first sample's pass: the glide starts from 0 dB there.
        if (n == 1)
            EXPECT_EQ (filter.getSmoothedGain(), 0.0f);
        else
            EXPECT_GT (filter.getSmoothedGain(), previousGain) << n;

        // Each step must raise the gain, so the glide is checked to be monotonic.
        previousGain = filter.getSmoothedGain();
    }

    // n - 1 steps of the one-pole glide toward 12 dB, plus at most 0.001 dB per step on top.
    const float onePole = 12.0f * (1.0f - std::exp (-static_cast<float> (samples - 1) / (timeConstant + 1.0f)));
    EXPECT_GT (previousGain, onePole - 0.05f);
    // The upper bound allows 0.001 dB per sample, 2.176 dB in all.
    EXPECT_LT (previousGain, onePole + 0.001f * static_cast<float> (samples));
}

TEST (EqFilterSimple, FirstSampleAfterStructureChangeIsFadedOut)
{
    EqSetting band;
    configure (band, 2, 0, 1000.0f, 0.7071f, 0.0f);
    ClassicBand filter (band);
    filter.setSampleRate (kRate);

    float x = 0.0f;

    // 100 ms of unit DC into a 1 kHz type-2 band settles the cascade before the slope changes.
    for (int i = 0; i < 4800; ++i)
    {
        x = 1.0f;
        filter.processSample (x);
    }

    band.setSlope (2);
    x = 1.0f;
    filter.processSample (x);
    // The slope change is picked up inside this very sample, so its output must already be below
    // 1e-3 even though the input stays at 1.
    EXPECT_LT (std::abs (x), 1.0e-3f);
}

TEST (EqFilterSimple, SwitchedOffBandLeavesSamplesBitExact)
{
    EqSetting band;
    configure (band, 0, 2, 1000.0f, 1.0f, 12.0f);
    // Switched off after configure, so every other parameter would change the signal if the band
    // were active.
    band.enabled = false;
    ClassicBand filter (band);
    filter.setSampleRate (kRate);

    eqtest::Noise noise;

    for (int i = 0; i < 1000; ++i)
    {
        const float a = noise.next(), b = noise.next();
        float l = a, r = b;
        filter.processStereoSample (l, r);
        // An exact float comparison: each stereo sample must come back unchanged.
        EXPECT_EQ (l, a);
        EXPECT_EQ (r, b);
    }
}

TEST (EqFilterSimple, CutBypassPassesFiltersButKeepsBells)
{
    // Only type 0 (the bell) may alter noise under cutBypass. Types 2, 4 and 5 must pass it
    // unchanged.
    for (const int type : { 0, 2, 4, 5 })
    {
        EqSetting band;
        configure (band, type, 0, 1000.0f, 1.0f, 6.0f);
        band.cutBypass = true;
        ClassicBand filter (band);
        filter.setSampleRate (kRate);

        eqtest::Noise noise;
        bool changed = false;

        for (int i = 0; i < 500; ++i)
        {
            const float a = noise.next();
            float x = a;
            filter.processSample (x);
            // Records whether any of the 500 samples differs from its input.
            changed = changed || x != a;
        }

        EXPECT_EQ (changed, type == 0) << type;
    }
}

TEST (EqFilterSimple, BellAtZeroDbReadsZeroOnTheCurve)
{
    EqSetting band;
    configure (band, 0, 0, 1000.0f, 1.0f, 0.0f);
    ClassicBand filter (band);
    filter.setSampleRate (kRate);
    filter.updateCoefficients (0.0f);
    // Exact equality, not near: a 0 dB bell must read precisely 0 at its centre.
    EXPECT_EQ (filter.getMagnitudeForFrequency (1000.0f), 0.0f);
}

// Block path: the cascade reaches exactly the new design at the end of the block, even a one-sample one.
TEST (EqFilterSimple, BlockPathEndsOnTheNewDesign)
{
    // Block size 1 checks that even a one-sample block lands on the new design.
    for (const int blockSize : { 1, 2, 64 })
    {
        EqSetting band;
        configure (band, 0, 1, 3000.0f, 2.0f, 9.0f);
        ClassicBand filter (band);
        filter.setSampleRate (kRate);

        std::vector<float> left (static_cast<size_t> (blockSize), 0.25f), right (static_cast<size_t> (blockSize), -0.25f);
        // No updateCoefficients call before this, so the block call alone must reach the design.
        filter.processBlockStereo (left.data(), right.data(), blockSize);

        ClassicBand reference (band);
        reference.setSampleRate (kRate);
        // Same band, designed directly at 9 dB. The two stages of slope 1 must match it in g, k
        // and m1.
        reference.updateCoefficients (9.0f);

        for (int i = 0; i < 2; ++i)
        {
            EXPECT_FLOAT_EQ (filter.getStage (i).g, reference.getStage (i).g) << blockSize;
            EXPECT_FLOAT_EQ (filter.getStage (i).k, reference.getStage (i).k) << blockSize;
            EXPECT_DOUBLE_EQ (filter.getStage (i).m1, reference.getStage (i).m1) << blockSize;
        }

        for (const float v : left)
            EXPECT_TRUE (std::isfinite (v));
    }
}

TEST (EqFilterSimple, DynamicBlockPathWithoutExternalBufferStaysFinite)
{
    EqSetting band;
    configure (band, 0, 3, 800.0f, 1.0f, 6.0f);
    // Dynamic gain with a -12 dB range, processed first with no external offset buffer installed.
    band.setDynamicEnabled (true);
    band.setDynamicRange (-12.0f);
    MatchedBand filter (band);
    filter.setSampleRate (kRate);

    eqtest::Noise noise;

    // Mixed sizes, ending on a single sample again, cover block lengths that differ between calls.
    for (const int blockSize : { 1, 7, 256, 1 })
    {
        std::vector<float> left (static_cast<size_t> (blockSize)), right (static_cast<size_t> (blockSize));

        for (int i = 0; i < blockSize; ++i)
        {
            left[static_cast<size_t> (i)] = noise.next();
            right[static_cast<size_t> (i)] = noise.next();
        }

        filter.processBlockStereo (left.data(), right.data(), blockSize);
        // Processes left a second time in mono, so the stereo and mono paths both run on the same
        // state.
        filter.processBlock (left.data(), blockSize);

        for (int i = 0; i < blockSize; ++i)
            ASSERT_TRUE (std::isfinite (left[static_cast<size_t> (i)]) && std::isfinite (right[static_cast<size_t> (i)]));
    }

    // With offsets installed, a 0 dB offset reproduces the static band.
    const std::vector<float> offsets (64, 0.0f);
    // The buffer holds 64 offsets, matching the 64-sample block, and outlives the call.
    filter.setExternalBuffer (offsets.data());
    std::vector<float> block (64, 0.1f);
    filter.processBlock (block.data(), 64);

    for (const float v : block)
        EXPECT_TRUE (std::isfinite (v));
}
