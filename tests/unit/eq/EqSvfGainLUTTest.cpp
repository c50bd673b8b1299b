/*
 * Tests a gain lookup table for one state-variable-filter design. makeBellTable builds it at 48
 * kHz for type 0 at 2 kHz and Q 1.5 over a dB range. The tests check the entry count, and that
 * each entry equals what a freshly set-up StateVariableFilter computes at that gain. They also
 * check how lookup clamps and interpolates between half-decibel steps, and that changing the
 * sample rate leaves the table unbuilt, so build has to follow setSampleRate.
 */
#include "eq/EqSvfGainLUT.h"
#include "eq/StateVariableFilter.h"

#include <gtest/gtest.h>

namespace
{
EqSvfGainLUT<StateVariableFilter> makeBellTable (float lowestDb, float highestDb)
{
    EqSvfGainLUT<StateVariableFilter> table;
    table.setSampleRate (48000.0f);
    table.build (2000.0f, 1.5f, 0, lowestDb, highestDb);
    return table;
}

void expectEntry (const EqSvfGainEntry& actual, const EqSvfGainEntry& expected)
{
    EXPECT_DOUBLE_EQ (actual.g, expected.g);
    EXPECT_DOUBLE_EQ (actual.k, expected.k);
    EXPECT_DOUBLE_EQ (actual.m0, expected.m0);
    EXPECT_DOUBLE_EQ (actual.m1, expected.m1);
    EXPECT_DOUBLE_EQ (actual.m2, expected.m2);
}
} // namespace

TEST (EqSvfGainLUT, EntryCountFollowsHalfDecibelSteps)
{
    struct Case
    {
        float lowest, highest;
        int entries;
    };

    // The counts fit ceil((highest - lowest) / 0.5) + 1. An empty span gives 1, -36..36 gives 144
    // + 1 = 145, and -3..2 gives 10 + 1 = 11. The span 1..1.2 gives ceil(0.4) + 1 = 2, so a span
    // shorter than one step still holds both ends.
    for (const Case c : { Case { 0.0f, 0.0f, 1 }, Case { -36.0f, 36.0f, 145 }, Case { -3.0f, 2.0f, 11 }, Case { 1.0f, 1.2f, 2 } })
        EXPECT_EQ (makeBellTable (c.lowest, c.highest).getCount(), c.entries) << c.lowest << " .. " << c.highest;
}

TEST (EqSvfGainLUT, EachEntryIsTheDesignAtItsGain)
{
    const auto table = makeBellTable (-6.0f, 6.0f);

    for (const int index : { 0, 7, 24 })
    {
        StateVariableFilter section;
        section.setSampleRates (48000.0f);
        // Entry i sits at lowest + 0.5 * i dB: index 7 is -2.5 dB and index 24 is +6 dB, the top
        // of the range.
        const float gain = -6.0f + 0.5f * static_cast<float> (index);
        section.amplitude = stageAmplitudeFromDb (gain);
        section.sqrtAmplitude = fastSqrt (section.amplitude);
        section.gainDb = gain;
        section.setup (2000.0f, 1.5f, 0);
        // The comparison is exact, so the table must hold the very values setup produces from
        // these gain fields at the same rate, corner, Q and type.
        expectEntry (table.getEntry (index), { section.g, section.k, section.m0, section.m1, section.m2 });
    }
}

TEST (EqSvfGainLUT, LookupClampsAtBothEndsAndInterpolatesBetweenSteps)
{
    const auto table = makeBellTable (-6.0f, 6.0f);
    EqSvfGainEntry out;

    // Gains at or below the lowest step, such as -20 dB, return entry 0 unchanged.
    table.lookup (out, -20.0f, 0.0f);
    expectEntry (out, table.getEntry (0));

    table.lookup (out, -6.0f, 0.0f);
    expectEntry (out, table.getEntry (0));

    // Gain and offset together reach 4 + 8 = 12 dB, above the +6 dB top, so the result is the last
    // entry, index 24.
    table.lookup (out, 4.0f, 8.0f);
    expectEntry (out, table.getEntry (table.getCount() - 1));

    table.lookup (out, 6.0f, 0.0f);
    expectEntry (out, table.getEntry (table.getCount() - 1));

    // Halfway between the first two steps, then between steps 10 and 11 (via the offset).
    for (const auto [gain, offset, index] : { std::tuple { -5.75f, 0.0f, 0 }, std::tuple { -2.0f, 1.25f, 10 } })
    {
        // -5.75 dB lies 0.25 dB, half a step, above entry 0 at -6 dB. -2 + 1.25 = -0.75 dB lies
        // (−0.75 + 6) / 0.5 = 10.5 steps up, halfway between entries 10 and 11. So each field is
        // the mean of its two neighbours.
        table.lookup (out, gain, offset);
        const auto& a = table.getEntry (index);
        const auto& b = table.getEntry (index + 1);
        EXPECT_NEAR (out.g, 0.5 * (a.g + b.g), 1.0e-12);
        EXPECT_NEAR (out.k, 0.5 * (a.k + b.k), 1.0e-12);
        EXPECT_NEAR (out.m0, 0.5 * (a.m0 + b.m0), 1.0e-12);
        EXPECT_NEAR (out.m1, 0.5 * (a.m1 + b.m1), 1.0e-12);
        EXPECT_NEAR (out.m2, 0.5 * (a.m2 + b.m2), 1.0e-12);
    }
}

TEST (EqSvfGainLUT, SampleRateChangeInvalidates)
{
    auto table = makeBellTable (-1.0f, 1.0f);
    EXPECT_TRUE (table.isBuilt());
    // Every entry depends on the rate, and a new rate leaves the table unbuilt until build runs
    // again.
    table.setSampleRate (44100.0f);
    EXPECT_FALSE (table.isBuilt());
}
