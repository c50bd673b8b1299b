/*
 * Checks EqBandEdges, which turns a Q into a width in semitones and edge frequencies, and
 * EqFilterAdvanced, which shapes flat-top bells, steep band-passes and steep notches and exposes
 * high-pass, low-pass and notch settings through copies. Responses are checked from
 * getMagnitudeForFrequency after updateCoefficients and by measuring sine gain through
 * processSample. A bell at slope 0 must run sample for sample like the plain matched filter, and a
 * disabled band must pass audio untouched while still reporting its curve.
 */
#include "EqTestHelpers.h"

#include "eq/EqBandEdges.h"
#include "eq/EqFilterAdvanced.h"
#include "eq/StateVariableFilterMultiChannelVicanek.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using eqtest::configure;

constexpr float kRate = 48000.0f;
} // namespace

TEST (EqBandEdges, WidthFollowsQ)
{
    struct Case
    {
        // Example: q = 1 gives ((1 - 0.025) / 6.6625)^0.18665 about 0.699, so w is about 64 - 44.7
        // = 19.3; at q = 6.6875 the base reaches 1 and w = 0, and q = 40 must stay at exactly 0.
        float q, semitones, tolerance;
    };

    // w = 64 - 64 ((q - 0.025) / 6.6625)^0.18665241, computed independently.
    for (const Case c : { Case { 0.1f, 36.3f, 0.1f }, Case { 0.5f, 24.9f, 0.1f }, Case { 0.70710677f, 22.2f, 0.1f }, Case { 1.0f, 19.3f, 0.1f },
                          Case { 2.0f, 13.0f, 0.1f }, Case { 5.0f, 3.4f, 0.1f }, Case { 6.6875f, 0.0f, 1.0e-3f }, Case { 40.0f, 0.0f, 0.0f } })
        EXPECT_NEAR (EqBandEdges::widthForQ (c.q), c.semitones, c.tolerance) << c.q;
}

TEST (EqBandEdges, MinimumQHasNoWidthAndNoNan)
{
    // At EqSetting::kMinQ the width must be exactly 0, so both edges land on the 1000 Hz centre
    // instead of NaN.
    const auto edges = EqBandEdges::forBand (EqSetting::kMinQ, 1000.0f);
    EXPECT_EQ (edges.widthSemitones, 0.0f);
    EXPECT_NEAR (edges.lowerHz, 1000.0f, 1.0f);
    EXPECT_NEAR (edges.upperHz, 1000.0f, 1.0f);
}

TEST (EqFilterAdvanced, BellWithSlopeZeroRunsExactlyLikeThePlainMatchedBand)
{
    // Two identical settings so each filter reads a separate one.
    EqSetting band, twin;
    configure (band, 0, 0, 1200.0f, 1.3f, 7.5f);
    configure (twin, 0, 0, 1200.0f, 1.3f, 7.5f);

    EqFilterAdvanced advanced (band);
    EqFilterSimple<StateVariableFilterMultiChannelVicanek<2>> plain (twin);
    advanced.setSampleRate (kRate);
    plain.setSampleRate (kRate);

    eqtest::Noise noise;

    for (int i = 0; i < 5000; ++i)
    {
        float l1 = noise.next(), r1 = noise.next();
        float l2 = l1, r2 = r1;
        advanced.processStereoSample (l1, r1);
        plain.processStereoSample (l2, r2);
        // Exact float equality every sample: the slope 0 bell may not differ even in rounding.
        ASSERT_EQ (l1, l2) << i;
        ASSERT_EQ (r1, r2) << i;
    }
}

// The centre of a flat-top bell reaches the band gain over gain x Q x frequency x slope.
TEST (EqFilterAdvanced, FlatTopCentreGainEqualsBandGain)
{
    for (const float gain : { -24.0f, -6.0f, 6.0f, 18.0f, 36.0f })
        for (const float q : { EqSetting::kMinQ, 0.3f, 1.0f, 3.0f, 8.0f })
            for (const float frequency : { 100.0f, 1000.0f, 8000.0f })
                for (const int slope : { 1, 3, 5 })
                {
                    EqSetting band;
                    configure (band, 0, slope, frequency, q, gain);
                    EqFilterAdvanced filter (band);
                    filter.setSampleRate (kRate);
                    // The curve is read after designing for the band gain, across 225
                    // combinations.
                    filter.updateCoefficients (gain);

                    const float centre = filter.getMagnitudeForFrequency (frequency);
                    ASSERT_TRUE (std::isfinite (centre));
                    // The tolerance is 0.25 dB at the centre for gains from -24 to 36 dB.
                    EXPECT_NEAR (centre, gain, 0.25f) << "gain " << gain << " q " << q << " f " << frequency << " slope " << slope;
                }
}

TEST (EqFilterAdvanced, FlatTopHasAPlateauBetweenItsEdges)
{
    EqSetting band;
    configure (band, 0, 3, 1000.0f, 0.5f, 12.0f);
    EqFilterAdvanced filter (band);
    filter.setSampleRate (kRate);
    filter.updateCoefficients (12.0f);

    // The edges of Q 0.5 at 1000 Hz place the far-away test frequencies.
    const auto edges = EqBandEdges::forBand (0.5f, 1000.0f);

    // Well inside the edges the response stays near the plateau; far outside it returns to 0 dB.
    for (const float f : { 400.0f, 700.0f, 1000.0f, 1500.0f, 2500.0f })
        EXPECT_NEAR (eqtest::curveToDb (filter.getMagnitudeForFrequency (f)), 12.0, 1.5) << f;

    // An eighth of the lower edge and three times the upper edge, capped at 20 kHz below the 24
    // kHz Nyquist of kRate, must return to within 0.5 and 1 dB of flat.
    EXPECT_NEAR (filter.getMagnitudeForFrequency (edges.lowerHz / 8.0f), 0.0f, 0.5f);
    EXPECT_NEAR (filter.getMagnitudeForFrequency (std::min (edges.upperHz * 3.0f, 20000.0f)), 0.0f, 1.0f);
}

TEST (EqFilterAdvanced, FlatTopProcessingMatchesItsCurveOnceSettled)
{
    EqSetting band;
    configure (band, 0, 2, 2000.0f, 1.0f, 9.0f);
    EqFilterAdvanced filter (band);
    filter.setSampleRate (kRate);

    // At kRate 48000 samples are one second and 4800 a tenth.
    const double measured = eqtest::measureSineGain ([&filter] (float& x) { filter.processSample (x); }, 2000.0, kRate, 48000, 4800);
    // The processed gain must agree with the reported curve within 0.05 dB and with the 9 dB
    // plateau within 0.3 dB.
    EXPECT_NEAR (eqtest::toDb (measured), eqtest::curveToDb (filter.getMagnitudeForFrequency (2000.0f)), 0.05);
    EXPECT_NEAR (eqtest::toDb (measured), 9.0, 0.3);
}

TEST (EqFilterAdvanced, SteepBandPassReadsAboutZeroDbAtItsCentre)
{
    for (const int slope : { 1, 2, 3, 4, 5 })
        for (const float frequency : { 100.0f, 1000.0f, 10000.0f })
            for (const float q : { 0.5f, 2.0f, 10.0f })
            {
                EqSetting band;
                configure (band, 6, slope, frequency, q, 0.0f);
                EqFilterAdvanced filter (band);
                filter.setSampleRate (kRate);
                filter.updateCoefficients (0.0f);

                // The band-pass centre must read within 0.1 dB of 0 for slopes 1 to 5, centres 100
                // Hz to 10 kHz and Q 0.5 to 10.
                EXPECT_NEAR (filter.getMagnitudeForFrequency (frequency), 0.0f, 0.1f) << slope << " " << frequency << " " << q;
                // The internal low-pass frequency must not exceed 30 kHz even for a 10 kHz centre
                // at Q 0.5.
                EXPECT_LE (filter.getLowPassCopy().frequency.load(), 30000.0f);
            }
}

TEST (EqFilterAdvanced, SteepNotchIsDeepAtItsCentreAndFlatFarAway)
{
    for (const int slope : { 1, 2, 3, 5 })
    {
        EqSetting band;
        configure (band, 5, slope, 1000.0f, 1.0f, 0.0f);
        EqFilterAdvanced filter (band);
        filter.setSampleRate (kRate);

        const double centre = eqtest::measureSineGain ([&filter] (float& x) { filter.processSample (x); }, 1000.0, kRate, 48000, 4800);
        // The centre must be at least 40 dB down for each slope tried.
        EXPECT_LT (eqtest::toDb (centre), -40.0) << slope;

        // The inner notch section is given a Q of at least 2 and slope 0.
        EXPECT_GE (filter.getNotchCopy().q.load(), 2.0f);
        EXPECT_EQ (filter.getNotchCopy().slope.load(), 0);

        // Slope 2 edges are built as 48 dB per octave pairs.
        EXPECT_EQ (filter.getHighPassCopy().slope.load(), slope == 2 ? 3 : slope);

        // At 60 Hz and 16 kHz the response must be back within 0.5 dB of flat.
        EXPECT_NEAR (filter.getMagnitudeForFrequency (60.0f), 0.0f, 0.5f) << slope;
        EXPECT_NEAR (filter.getMagnitudeForFrequency (16000.0f), 0.0f, 0.5f) << slope;
    }
}

TEST (EqFilterAdvanced, OffOrDisabledBandPassesUnchangedButStillReportsItsShape)
{
    EqSetting band;
    configure (band, 0, 2, 1000.0f, 1.0f, 12.0f);
    // A disabled band: every processed sample must come out equal to its input.
    band.enabled = false;
    EqFilterAdvanced filter (band);
    filter.setSampleRate (kRate);

    eqtest::Noise noise;

    for (int i = 0; i < 500; ++i)
    {
        const float a = noise.next();
        float x = a;
        filter.processSample (x);
        ASSERT_EQ (x, a);
    }

    filter.updateCoefficients (12.0f);
    // Even while disabled, the reported curve shows the 12 dB bell at its centre.
    EXPECT_NEAR (filter.getMagnitudeForFrequency (1000.0f), 12.0f, 0.25f);
}

TEST (EqFilterAdvanced, AfterResetThePlateauRisesFromZeroDb)
{
    EqSetting band;
    configure (band, 0, 1, 1000.0f, 1.0f, 12.0f);
    EqFilterAdvanced filter (band);
    filter.setSampleRate (kRate);

    float x = 0.0f;

    // A second of silence before reset lets any glide finish first.
    for (int i = 0; i < 48000; ++i)
        filter.processSample (x);

    filter.reset();

    // Five milliseconds in, a 1 kHz tone is still well below the plateau.
    const double early = eqtest::measureSineGain ([&filter] (float& s) { filter.processSample (s); }, 1000.0, kRate, 0, 240);
    // Below 6 dB, half the 12 dB plateau, shows the gain starts again from near 0 dB after reset.
    EXPECT_LT (eqtest::toDb (early), 6.0);
}
