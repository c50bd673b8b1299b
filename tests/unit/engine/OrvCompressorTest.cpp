/*
 * Tests OrvCompressor in its compressor, expander and upward-compressor modes. Each mode's curve
 * function rewrites a dB level in place, and updateDynamics takes a left and right sample, moves
 * an envelope toward the curve with attack and release smoothing, and returns a linear gain.
 * makeDucking and makeGate reproduce the engine's two configurations. The dynamic tests call
 * prepare first, which derives the coefficients and a quarter-second delay buffer from the rate.
 */
#include "engine/OrvCompressor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr float kRate = 44100.0f;

// The engine's ducking stage: threshold -60 x "ducking" dB, 6 dB knee, 14:1.
void makeDucking (OrvCompressor& c, float thresholdDb)
{
    // prepare comes first, and the attack time set after it still takes effect: the 20 ms settling
    // check below depends on it.
    c.prepare (kRate);
    c.setMode (OrvCompressor::compressorMode);
    // 1/14 - 1 = -0.9286 dB of gain change for each dB above the threshold, matching the 14:1
    // ratio.
    c.setSlope (1.0f / 14.0f - 1.0f);
    c.setRatio (14.0f);
    c.setAttackTime (0.02f);
    c.setReleaseTime (0.1f);
    c.setKneeWidth (6.0f);
    c.setThreshold (thresholdDb);
}

// The engine's gate: threshold 100 x "gate" - 100 dB, hard knee, 1:100 expansion.
void makeGate (OrvCompressor& c, float thresholdDb)
{
    c.prepare (kRate);
    c.setMode (OrvCompressor::expanderMode);
    c.setSlope (-0.99f);
    c.setRatio (100.0f);
    c.setAttackTime (0.01f);
    c.setReleaseTime (0.2f);
    c.setKneeWidth (0.0f);
    c.setThreshold (thresholdDb);
}

// Feeds the sample on the left and its negation on the right for count samples, and returns only
// the last gain.
float run (OrvCompressor& c, float sample, int count)
{
    float gain = 0.0f;
    for (int i = 0; i < count; ++i)
        gain = c.updateDynamics (sample, -sample);
    return gain;
}

float dbToGain (double db) { return (float) std::pow (10.0, db / 20.0); }

struct CurveCase
{
    float thresholdDb;
    float kneeDb;
    float input;
    float expected;
};

// Lets gtest print a readable label for each failing parameter set.
void PrintTo (const CurveCase& c, std::ostream* os)
{
    *os << "T " << c.thresholdDb << " knee " << c.kneeDb << " in " << c.input;
}
} // namespace

//==============================================================================
class OrvCompressorCompressorCurve : public ::testing::TestWithParam<CurveCase> {};

TEST_P (OrvCompressorCompressorCurve, MapsLevelAboveThresholdToGainChange)
{
    // Worked knee point: T -60, knee 6, p 0 gives (0 + 3)^2 x -0.92857 / 12 = -0.69643. At p 3 the
    // knee formula and 3 x s both give -2.78571, so the curve is continuous at the top of the
    // knee.
    const auto& c = GetParam();
    OrvCompressor comp;
    makeDucking (comp, c.thresholdDb);
    // The knee is set after makeDucking so that each case can override the 6 dB default.
    comp.setKneeWidth (c.kneeDb);

    float p = c.input;
    // The curve rewrites p in place, so p holds the result afterwards.
    comp.compressorCurve (p);
    EXPECT_NEAR (p, c.expected, 1.0e-5f);
}

// slope s = 1/14 - 1 = -0.92857143. Knee 6 (w 6, h 3): below -3 nothing, (p + 3)^2 s / 12 inside,
// p s above. With the threshold at 0 dB the knee collapses (w = min (0, 6)) and p = 0 is still 0.
INSTANTIATE_TEST_SUITE_P (KneeEdges, OrvCompressorCompressorCurve,
    ::testing::Values (CurveCase { -60.0f, 6.0f, -10.0f, 0.0f },
                       CurveCase { -60.0f, 6.0f, -3.0f, 0.0f },
                       CurveCase { -60.0f, 6.0f, 0.0f, -0.69642857f },
                       CurveCase { -60.0f, 6.0f, 3.0f, -2.78571429f },
                       CurveCase { -60.0f, 6.0f, 6.0f, -5.57142857f },
                       CurveCase { -60.0f, 6.0f, 30.0f, -27.8571429f },
                       CurveCase { -60.0f, 0.0f, 0.0f, 0.0f },
                       CurveCase { -60.0f, 0.0f, 1.0f, -0.92857143f },
                       CurveCase { 0.0f, 6.0f, 0.0f, 0.0f },
                       CurveCase { 0.0f, 6.0f, -0.5f, 0.0f },
                       CurveCase { 0.0f, 6.0f, 2.0f, -1.85714286f }));

//==============================================================================
class OrvCompressorExpanderCurve : public ::testing::TestWithParam<CurveCase> {};

TEST_P (OrvCompressorExpanderCurve, PushesLevelsBelowThresholdDown)
{
    // Worked values: the hard knee at -41 gives (-41 + 40) x 100 - 40 = -140. With knee 6, -40
    // gives -40 + 9 x -99 / 12 = -114.25.
    const auto& c = GetParam();
    OrvCompressor comp;
    makeGate (comp, c.thresholdDb);
    comp.setKneeWidth (c.kneeDb);

    float p = c.input;
    comp.expanderCurve (p);
    EXPECT_NEAR (p, c.expected, 1.0e-3f);
}

// Ratio 100. Hard knee at -40: (p + 40) x 100 - 40 below. Knee 6 (h 3) around -40: unchanged from
// -37 up and at exactly -43; inside p + (p + 37)^2 x (-99) / 12; below -43 the straight line.
INSTANTIATE_TEST_SUITE_P (KneeEdges, OrvCompressorExpanderCurve,
    ::testing::Values (CurveCase { -40.0f, 0.0f, -40.0f, -40.0f },
                       CurveCase { -40.0f, 0.0f, -39.0f, -39.0f },
                       CurveCase { -40.0f, 0.0f, -41.0f, -140.0f },
                       CurveCase { -40.0f, 0.0f, -100.0f, -6040.0f },
                       CurveCase { -40.0f, 6.0f, -37.0f, -37.0f },
                       CurveCase { -40.0f, 6.0f, -20.0f, -20.0f },
                       CurveCase { -40.0f, 6.0f, -40.0f, -114.25f },
                       CurveCase { -40.0f, 6.0f, -38.0f, -46.25f },
                       CurveCase { -40.0f, 6.0f, -43.0f, -43.0f },
                       CurveCase { -40.0f, 6.0f, -43.5f, -390.0f },
                       CurveCase { -100.0f, 0.0f, -100.0f, -100.0f }));

//==============================================================================
class OrvCompressorUpwardCurve : public ::testing::TestWithParam<CurveCase> {};

TEST_P (OrvCompressorUpwardCurve, LiftsLevelsBelowUpwardThreshold)
{
    const auto& c = GetParam();
    OrvCompressor comp;
    // Only the static curve is used here, so no prepare is needed.
    comp.setMode (OrvCompressor::upwardCompressorMode);
    comp.setUpwardThreshold (c.thresholdDb);
    comp.setKneeWidth (c.kneeDb);
    comp.setRatio (2.0f);
    comp.setSlope (-0.5f);

    // Worked knee point: -20 + (-20 + 17)^2 x 0.5 / 12 = -20 + 0.375 = -19.625.
    float p = c.input;
    comp.upwardCompressorCurve (p);
    EXPECT_NEAR (p, c.expected, 1.0e-4f);
}

// Ratio 2, slope -0.5, upward threshold -20: (p + 20) / 2 - 20 below; knee 6 gives
// p + (p + 17)^2 x 0.5 / 12 inside (-23, -17).
INSTANTIATE_TEST_SUITE_P (KneeEdges, OrvCompressorUpwardCurve,
    ::testing::Values (CurveCase { -20.0f, 0.0f, -30.0f, -25.0f },
                       CurveCase { -20.0f, 0.0f, -20.0f, -20.0f },
                       CurveCase { -20.0f, 0.0f, -10.0f, -10.0f },
                       CurveCase { -20.0f, 6.0f, -30.0f, -25.0f },
                       CurveCase { -20.0f, 6.0f, -23.0f, -23.0f },
                       CurveCase { -20.0f, 6.0f, -20.0f, -19.625f },
                       CurveCase { -20.0f, 6.0f, -17.0f, -17.0f }));

//==============================================================================
TEST (OrvCompressor, PrepareDerivesCoefficientsAndQuarterSecondDelay)
{
    OrvCompressor comp;
    // These are the defaults before any setter is called.
    EXPECT_FLOAT_EQ (comp.getThreshold(), -10.0f);
    EXPECT_FLOAT_EQ (comp.getUpwardThreshold(), 10.0f);
    EXPECT_FLOAT_EQ (comp.getRatio(), 1.0f);

    comp.setAttackTime (0.01f);
    comp.prepare (96000.0f);
    // A quarter second at 96000 Hz is 24000 samples.
    EXPECT_EQ (comp.getDelayBufferSize(), 24000);
    EXPECT_NEAR (comp.getAttackCoefficient(), 1.0 - std::exp (-100.0 / 96000.0), 1.0e-7);
    // The release time is never set in this test, so this expected value fixes the default release
    // at 0.15 s.
    EXPECT_NEAR (comp.getReleaseCoefficient(), 1.0 - std::exp (-1.0 / (0.15 * 96000.0)), 1.0e-7);

    comp.setEnvelope (-12.0f);
    // Preparing again at 48000 resizes the buffer to 12000 but keeps the envelope.
    comp.prepare (48000.0f);
    EXPECT_EQ (comp.getDelayBufferSize(), 12000);
    EXPECT_FLOAT_EQ (comp.getEnvelope(), -12.0f);
}

TEST (OrvCompressor, CompressorEnvelopeArrivesOneSampleLate)
{
    OrvCompressor comp;
    makeDucking (comp, -60.0f);

    // The first sample's gain comes from the empty delay line (0 dB); the second carries the
    // first sample's attack step.
    EXPECT_NEAR (comp.updateDynamics (0.5f, 0.0f), 1.0f, 2.0e-4f);
    // After the first sample the envelope has already stepped below 0 dB, while the first gain has
    // not.
    const float firstEnvelope = comp.getEnvelope();
    EXPECT_LT (firstEnvelope, 0.0f);
    EXPECT_NEAR (comp.updateDynamics (0.5f, 0.0f), dbToGain (firstEnvelope), 2.0e-4f);
}

TEST (OrvCompressor, DuckingSettlesAtSteadyStateGain)
{
    OrvCompressor comp;
    makeDucking (comp, -60.0f);

    // -30 dB is 30 dB above the threshold: 30 x (1/14 - 1) = -27.857 dB.
    const float level = dbToGain (-30.0);
    const double steadyDb = 30.0 * (1.0 / 14.0 - 1.0);

    // One attack time constant (20 ms) covers 1 - 1/e of the way.
    run (comp, level, 882);
    // 882 samples is 20 ms at 44100 Hz, one attack time constant.
    EXPECT_NEAR (comp.getEnvelope(), steadyDb * (1.0 - std::exp (-1.0)), 0.1);

    const float gain = run (comp, level, (int) kRate);
    EXPECT_NEAR (comp.getEnvelope(), steadyDb, 1.0e-3);
    EXPECT_NEAR (gain, dbToGain (steadyDb), dbToGain (steadyDb) * 1.0e-3);
    // getLastGain returns exactly the gain that updateDynamics last produced.
    EXPECT_EQ (comp.getLastGain(), gain);

    // Silence releases with the 100 ms time constant.
    run (comp, 0.0f, 4410);
    // 4410 samples is one 100 ms release time constant, leaving e^-1 of the reduction.
    EXPECT_NEAR (comp.getEnvelope(), steadyDb * std::exp (-1.0), 0.1);
}

TEST (OrvCompressor, DuckingWithZeroThresholdOnlyActsAboveFullScale)
{
    OrvCompressor comp;
    makeDucking (comp, 0.0f);

    // 0.99 is just under 0 dB, so the gain stays at 1; 2.0 is about +6 dB and is reduced.
    EXPECT_NEAR (run (comp, 0.99f, 20000), 1.0f, 2.0e-4f);
    EXPECT_LT (run (comp, 2.0f, 20000), 0.9f);
}

TEST (OrvCompressor, SilenceClosesTheGate)
{
    OrvCompressor comp;
    makeGate (comp, -40.0f);

    EXPECT_NEAR (run (comp, 0.1f, 4410), 1.0f, 1.0e-6f); // -20 dB is above the threshold: open

    float gain = 1.0f;
    int samplesToClose = 0;
    // The loop is capped at one second, so the test ends even if the gate never reaches 0.
    while (gain > 0.0f && samplesToClose < (int) kRate)
    {
        gain = comp.updateDynamics (0.0f, 0.0f);
        ++samplesToClose;
    }

    EXPECT_EQ (gain, 0.0f);
    EXPECT_LT (samplesToClose, (int) kRate);
    // A closed gate reads an envelope of exactly -100 dB and a gain of exactly 0 from then on.
    EXPECT_FLOAT_EQ (comp.getEnvelope(), -100.0f);
    EXPECT_EQ (run (comp, 0.0f, 1000), 0.0f);
}

TEST (OrvCompressor, GateAtMinusHundredNeverCloses)
{
    OrvCompressor comp;
    makeGate (comp, -100.0f);

    EXPECT_EQ (run (comp, 0.0f, 10000), 1.0f);
    // The gain stays exactly 1 even at 1e-7, about -140 dB, well under the -100 dB threshold.
    EXPECT_EQ (run (comp, 1.0e-7f, 10000), 1.0f);
}

TEST (OrvCompressor, GateOpensWithAttackAfterClosing)
{
    OrvCompressor comp;
    makeGate (comp, -40.0f);
    run (comp, 0.0f, 5000);
    // 5000 samples of silence close the gate fully before it is reopened.
    ASSERT_EQ (comp.getLastGain(), 0.0f);

    const float gain = run (comp, 0.1f, 4410); // 100 ms against a 10 ms attack
    EXPECT_NEAR (gain, 1.0f, 1.0e-3f);
}

TEST (OrvCompressor, UpwardModeCeilsEnvelopeAtRatio)
{
    OrvCompressor comp;
    comp.prepare (kRate);
    comp.setMode (OrvCompressor::upwardCompressorMode);
    comp.setUpwardThreshold (-20.0f);
    comp.setRatio (2.0f);

    // A steady -60 dB is lifted to (-40 / 2) - 20 = -40 dB, so the envelope wants +20 dB but stops at 2.
    const float gain = run (comp, dbToGain (-60.0), 44100);
    EXPECT_FLOAT_EQ (comp.getEnvelope(), 2.0f);
    EXPECT_NEAR (gain, dbToGain (2.0), 1.0e-4f);
}
