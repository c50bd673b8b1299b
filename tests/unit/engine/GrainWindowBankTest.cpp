/*
 * Tests a bank of grain windows. selectWindow turns a 0..1 amount into a window index and sizes
 * that window for a grain length, getSelectedValue reads the selected window at any position, and
 * nextGain or nextGains step through it from position 1 until the grain ends, then return zeros.
 * The list holds trapezoids at 0..5, ramps at 6..11 and a Hann window at 12. The batch walk is
 * held to the sample walk bit for bit: same gains, same returned counts and same final position.
 */
#include "engine/GrainWindowBank.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// Collects one nextGain per sample, so the result also shows the zeros that follow the end of a
// grain.
std::vector<float> walk (GrainWindowBank& bank, int samples)
{
    std::vector<float> gains;
    for (int i = 0; i < samples; ++i)
        gains.push_back (bank.nextGain());
    return gains;
}

// The static_cast is unchecked, so it is only valid for indices 0..5, which
// ListOrdersTrapezoidsThenRampsThenHann confirms are trapezoids.
const OrvGrainWindowLinear& trapezoidAt (const GrainWindowBank& bank, int index)
{
    return *static_cast<const OrvGrainWindowLinear*> (bank.getWindow (index));
}

// Same unchecked cast, for the ramps at indices 6..11.
const OrvGrainWindowLinearSawLeft& rampAt (const GrainWindowBank& bank, int index)
{
    return *static_cast<const OrvGrainWindowLinearSawLeft*> (bank.getWindow (index));
}
} // namespace

TEST (GrainWindowBank, KnobPositionSelectsWindowInTwelfths)
{
    struct Case
    {
        float amount;
        int expectedIndex;
    };

    // Index = floor (12 a + 0.5): each window owns one twelfth of the knob centred on it.
    const Case cases[] = {
        { 0.0f, 0 },      { 0.04f, 0 },  { 0.042f, 1 }, { 1.0f / 12.0f, 1 }, { 0.5f, 6 },
        { 11.4f / 12.0f, 11 }, { 11.6f / 12.0f, 12 }, { 1.0f, 12 }, { -3.0f, 0 }, { 7.0f, 12 },
    };

    // Worked edges: 12 x 0.04 + 0.5 = 0.98 floors to 0, and 12 x 0.042 + 0.5 = 1.004 floors to 1.
    // Amounts of -3 and 7 clamp to windows 0 and 12.
    for (const auto& c : cases)
    {
        GrainWindowBank bank;
        bank.selectWindow (c.amount, 1000);
        EXPECT_EQ (bank.getWindowIndex(), c.expectedIndex) << "amount " << c.amount;
        // The stored amount stays within 0..1 even when the knob value given is outside it.
        EXPECT_GE (bank.getAmount(), 0.0f);
        EXPECT_LE (bank.getAmount(), 1.0f);
    }
}

TEST (GrainWindowBank, ListOrdersTrapezoidsThenRampsThenHann)
{
    GrainWindowBank bank;

    for (int i = 0; i < 6; ++i)
    {
        EXPECT_NE (dynamic_cast<const OrvGrainWindowLinear*> (bank.getWindow (i)), nullptr) << i;
        EXPECT_NE (dynamic_cast<const OrvGrainWindowLinearSawLeft*> (bank.getWindow (i + 6)), nullptr) << i;
    }

    EXPECT_NE (dynamic_cast<const OrvGrainWindowHann*> (bank.getWindow (12)), nullptr);

    bank.clear();
    // After clear the list is empty, and getWindow answers nullptr rather than a stale window.
    EXPECT_EQ (bank.getWindow (0), nullptr);
}

TEST (GrainWindowBank, FadesAndPeaksForAThousandSampleGrain)
{
    // floor (500 x factor) for the factors 0.02 .. 0.98; the ramp peaks at twice the fade.
    const int expectedFades[] = { 10, 62, 125, 250, 375, 490 };
    const int expectedPeaks[] = { 20, 124, 250, 500, 750, 980 };

    for (int i = 0; i < 6; ++i)
    {
        GrainWindowBank bank;
        // An amount of i / 12 lands exactly on window i, so each loop selects trapezoid i and then
        // ramp i + 6, both for a 1000-sample grain.
        bank.selectWindow ((float) i / 12.0f, 1000);
        EXPECT_EQ (trapezoidAt (bank, i).getFade(), expectedFades[i]) << "trapezoid " << i;
        EXPECT_EQ (trapezoidAt (bank, i).getLength(), 1000);

        bank.selectWindow ((float) (i + 6) / 12.0f, 1000);
        EXPECT_EQ (rampAt (bank, i + 6).getPeak(), expectedPeaks[i]) << "ramp " << i;
        // The ramp reaches exactly 1 at its peak sample.
        EXPECT_FLOAT_EQ (bank.getSelectedValue (expectedPeaks[i]), 1.0f);
    }
}

TEST (GrainWindowBank, TrapezoidRisesLinearlyAndIsFlatBetweenFades)
{
    GrainWindowBank bank;
    bank.selectWindow (2.0f / 12.0f, 1000); // fade 125

    // With a fade of 125 the rise is i / 125 (25 gives 0.2, 100 gives 0.8), and the fall is (1000
    // - i) / 125 (950 gives 0.4). The flat top runs from 125 to 1000 - 125 = 875.
    EXPECT_FLOAT_EQ (bank.getSelectedValue (25), 0.2f);
    EXPECT_FLOAT_EQ (bank.getSelectedValue (100), 0.8f);
    EXPECT_FLOAT_EQ (bank.getSelectedValue (950), 0.4f);

    for (int i = 125; i <= 875; ++i)
        ASSERT_FLOAT_EQ (bank.getSelectedValue (i), 1.0f) << i;
}

TEST (GrainWindowBank, TrapezoidWithoutFadeIsARectangle)
{
    GrainWindowBank bank;
    // For a 99-sample grain the half length is the integer 49, and 49 x 0.02 = 0.98 floors to a
    // fade of 0.
    bank.selectWindow (0.0f, 99); // floor (49 x 0.02) = 0

    ASSERT_EQ (trapezoidAt (bank, 0).getFade(), 0);
    for (int i = 0; i < 99; ++i)
        ASSERT_FLOAT_EQ (bank.getSelectedValue (i), 1.0f) << i;
}

TEST (GrainWindowBank, RampRisesToPeakAndFallsToEnd)
{
    GrainWindowBank bank;
    bank.selectWindow (9.0f / 12.0f, 1000); // peak 500

    // The ramp rises as i / 500 and falls as (1000 - i) / 500, so sample 999 gives 1/500 rather
    // than 0.
    EXPECT_FLOAT_EQ (bank.getSelectedValue (250), 0.5f);
    EXPECT_FLOAT_EQ (bank.getSelectedValue (500), 1.0f);
    EXPECT_FLOAT_EQ (bank.getSelectedValue (750), 0.5f);
    EXPECT_FLOAT_EQ (bank.getSelectedValue (999), 1.0f / 500.0f);
}

TEST (GrainWindowBank, HannPeaksMidGrainAndIsSymmetric)
{
    GrainWindowBank bank;
    bank.selectWindow (1.0f, 1000);

    // The refined parabolic sine is good to about 3e-4.
    EXPECT_NEAR (bank.getSelectedValue (500), 0.9997, 1.0e-4);
    EXPECT_NEAR (bank.getSelectedValue (0), 0.0003, 1.0e-4);

    const double pi = 3.14159265358979323846;
    for (int i = 0; i <= 1000; ++i)
    {
        const float value = bank.getSelectedValue (i);
        // Checks mirror symmetry and closeness to 0.5 - 0.5 cos (2 pi i / 1000) at every sample,
        // endpoints included.
        ASSERT_NEAR (value, bank.getSelectedValue (1000 - i), 1.0e-3) << i;
        ASSERT_NEAR (value, 0.5 - 0.5 * std::cos (2.0 * pi * i / 1000.0), 1.0e-3) << i;
    }
}

TEST (GrainWindowBank, HannIgnoresTheFadeAndHoldsForOddLengths)
{
    GrainWindowBank bank;
    // The odd length 4411 has no middle sample, so the check compares each pair i and 4411 - i,
    // stepping by 7.
    bank.selectWindow (1.0f, 4411);

    EXPECT_EQ (bank.getWindowIndex(), 12);
    for (int i = 1; i < 4411; i += 7)
        ASSERT_NEAR (bank.getSelectedValue (i), bank.getSelectedValue (4411 - i), 1.0e-3) << i;
}

TEST (GrainWindowBank, NewBankGivesSilenceUntilFirstSelection)
{
    GrainWindowBank bank;
    // Before any selection the bank reports finished, and nextGain gives silence.
    EXPECT_TRUE (bank.isFinished());
    EXPECT_EQ (bank.nextGain(), 0.0f);
}

TEST (GrainWindowBank, WalksOfLengthZeroOneAndTwo)
{
    struct Case
    {
        int length;
        std::vector<float> expected;
    };

    // A walk gives the values at 1 .. L - 1, then zeros. Amount 0 with L < 100 is a rectangle.
    const Case cases[] = {
        { 0, { 0.0f, 0.0f, 0.0f } },
        { 1, { 0.0f, 0.0f, 0.0f } },
        { 2, { 1.0f, 0.0f, 0.0f } },
    };

    for (const auto& c : cases)
    {
        GrainWindowBank bank;
        bank.selectWindow (0.0f, c.length);
        // Lengths 0 and 1 leave no positions in 1 .. L - 1, so the walk is all zeros. Length 2
        // gives position 1 only, which is 1 on the rectangle.
        EXPECT_EQ (walk (bank, 3), c.expected) << "length " << c.length;
        EXPECT_TRUE (bank.isFinished());
    }
}

TEST (GrainWindowBank, WalkSkipsIndexZeroAndEndsAfterLengthMinusOne)
{
    GrainWindowBank bank;
    // An amount of 0.25 rounds to index floor (3.5) = 3, a trapezoid, so the first gain is
    // position 1 of a 16-sample rise.
    bank.selectWindow (0.25f, 64); // trapezoid, fade floor (32 x 0.5) = 16

    const auto gains = walk (bank, 70);
    for (int i = 0; i < 63; ++i)
        ASSERT_FLOAT_EQ (gains[(size_t) i], bank.getSelectedValue (i + 1)) << i;

    EXPECT_FLOAT_EQ (gains[0], 1.0f / 16.0f);
    for (size_t i = 63; i < gains.size(); ++i)
        ASSERT_EQ (gains[i], 0.0f) << i;
}

TEST (GrainWindowBank, SelectionRestartsAWalkAndStopEndsIt)
{
    GrainWindowBank bank;
    bank.selectWindow (1.0f, 100);
    walk (bank, 30);

    // Selecting again in the middle of a walk resets the position to 0. The 10-sample rectangle
    // then gives positions 1..9 as 1, followed by 0.
    bank.selectWindow (0.0f, 10);
    EXPECT_EQ (bank.getPosition(), 0);
    EXPECT_EQ (walk (bank, 10), (std::vector<float> { 1, 1, 1, 1, 1, 1, 1, 1, 1, 0 }));

    bank.selectWindow (0.0f, 10);
    // stop ends a freshly started walk at once.
    bank.stop();
    EXPECT_EQ (bank.nextGain(), 0.0f);
}

TEST (GrainWindowBank, BatchWalkGivesTheSampleWalkToTheBit)
{
    // Every window of the list, grains short and long, odd and even, walked in batches of
    // awkward sizes past the end: the same gains, the same counts and the same state as nextGain.
    const int lengths[] = { 2, 3, 17, 100, 101, 1000, 4801, 24000 };
    const int batches[] = { 1, 3, 4, 7, 64, 255, 1000 };

    for (int window = 0; window < GrainWindowBank::kNumWindows; ++window)
    {
        // window / (kNumWindows - 1) puts the amount on each index exactly, so every window in the
        // list is walked.
        const float amount = (float) window / (float) (GrainWindowBank::kNumWindows - 1);

        for (const int length : lengths)
        {
            GrainWindowBank bySample, byBatch;
            bySample.selectWindow (amount, length);
            byBatch.selectWindow (amount, length);

            const auto expected = walk (bySample, length + 5);
            std::vector<float> actual;
            int collected = 0;

            for (int b = 0; (int) actual.size() < length + 5; ++b)
            {
                // The buffer is filled with -1 first, so any slot that nextGains leaves unwritten
                // shows up as a mismatch. The batch size cycles through the seven sizes.
                std::vector<float> gains ((size_t) batches[b % 7], -1.0f);
                // The counts returned by the calls are summed and checked against the grain length
                // below.
                collected += byBatch.nextGains (gains.data(), (std::int32_t) gains.size());
                actual.insert (actual.end(), gains.begin(), gains.end());
            }

            // The last batch can run past length + 5, so the surplus is cut off before the
            // comparison. memcmp compares bit patterns, which is stricter than ==.
            actual.resize (expected.size());
            ASSERT_EQ (std::memcmp (expected.data(), actual.data(), expected.size() * sizeof (float)), 0)
                << "window " << window << ", length " << length;
            // The values at 1 .. L - 1 and the call that ends the walk.
            EXPECT_EQ (collected, length) << "window " << window << ", length " << length;
            // Both banks have been walked past the end, so their positions must agree as well as
            // their gains.
            EXPECT_EQ (byBatch.getPosition(), bySample.getPosition());
            EXPECT_TRUE (byBatch.isFinished());
        }
    }
}
