/*
 * Tests the matched design of StateVariableFilterMultiChannelVicanek<2> sections against the
 * analog prototypes from EqTestHelpers.h. A sweep over rates, corners, Q and gain covers types 0
 * to 6. Further tests cover a worked shelf example, a 0 dB bell, the prewarped fallback for low
 * corners and narrow notches, and peak and all-pass replacing an earlier design. Others check
 * designMatchedShelf's end gains, pole radius over every type, and a noise run through an
 * above-Nyquist notch. Each section is filled by designSection and then given setup with the same
 * corner, Q and type.
 */
#include "EqTestHelpers.h"

#include "eq/FastMath.h"
#include "eq/MatchedSectionDesign.h"
#include "eq/StateVariableFilter.h"
#include "eq/StateVariableFilterMultiChannelVicanek.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace
{
using MatchedSection = StateVariableFilterMultiChannelVicanek<2>;

// Writes the stage gain fields as a band filter does (from the dB gain) and designs.
void designSection (SvfCoefficients& section, double sampleRate, int type, double cornerHz, double q, double gainDb)
{
    // The rate comes first, then the gain fields. For example, 12 dB gives an amplitude of 10^0.3
    // ≈ 1.995 and a sqrtAmplitude of about 1.41.
    section.setSampleRates (static_cast<float> (sampleRate));
    section.gainDb = static_cast<float> (gainDb);
    section.amplitude = stageAmplitudeFromDb (section.gainDb);
    section.sqrtAmplitude = fastSqrt (section.amplitude);
    section.frequency = static_cast<float> (cornerHz);
    section.q = static_cast<float> (q);
    section.type = type;
}

// Frequencies where a type's numerator is pinned to the prototype; -1 marks an unused slot.
std::array<double, 3> anchorsFor (int type, double corner, double fs)
{
    // Bell, high-pass, notch and band-pass are pinned at DC and the corner, the low-pass at DC and
    // Nyquist (0.5 fs). The remaining types, the shelves in this sweep, are pinned at DC only.
    switch (type)
    {
        case 0: return { 0.0, corner, -1.0 };
        case 2: return { 0.0, 0.5 * fs, -1.0 };
        case 4:
        case 5:
        case 6: return { 0.0, corner, -1.0 };
        default: return { 0.0, -1.0, -1.0 };
    }
}

// Magnitude in dB of the designed section at f Hz, taken from its own digital frequency response.
double designedDb (MatchedSection& section, double f) { return eqtest::toDb (std::abs (section.getFrequencyResponse (f))); }

double prototypeDb (int type, double f, double cornerHz, double q, double gainDb)
{
    // The prototype frequency is f / cornerHz with no warping. Bell and shelves use a =
    // 10^(gain/40); only type 9 reads the last argument, 10^(gain/20).
    return eqtest::toDb (std::abs (eqtest::analogPrototype (type, f / cornerHz, q, std::pow (10.0, gainDb / 40.0),
                                                            std::pow (10.0, gainDb / 20.0))));
}
} // namespace

// The matched design meets the analog curve exactly where each type fixes its numerator (DC for all,
// the corner for bell, high-pass, notch and band-pass, Nyquist for the low-pass), and stays close to it
// in between.
class MatchedSectionAgainstPrototype : public ::testing::TestWithParam<int>
{
};

TEST_P (MatchedSectionAgainstPrototype, MeetsAnchorsAndStaysClose)
{
    const int type = GetParam();

    for (const double fs : { 44100.0, 48000.0, 96000.0 })
        for (const double corner : { 30.0, 100.0, 1000.0, 5000.0, 10000.0, 20000.0 })
            for (const double q : { 0.3, 0.7071, 2.0 })
                for (const double gain : { -12.0, 6.0, 18.0 })
                {
                    // Corners above fs / 4 are skipped: 20 kHz at 44.1 and 48 kHz. Nothing is
                    // skipped at 96 kHz.
                    if (corner > 0.25 * fs)
                        continue;

                    MatchedSection section;
                    designSection (section, fs, type, corner, q, gain);
                    section.setup (static_cast<float> (corner), static_cast<float> (q), type);

                    const auto where = ::testing::Message() << "type " << type << " fs " << fs << " f0 " << corner << " q " << q << " gain " << gain;
                    for (const double f : anchorsFor (type, corner, fs))
                    {
                        if (f < 0.0)
                            continue;

                        const double expected = prototypeDb (type, f, corner, q, gain);

                        // Only levels above -40 dB are compared. A notch's corner anchor, where
                        // the prototype magnitude is 0 and its dB value is minus infinity, is left
                        // out this way.
                        if (expected > -40.0)
                            EXPECT_NEAR (designedDb (section, f), expected, 0.02) << where << " at " << f;
                    }

                    // Between the anchors, a log sweep from 10 Hz to 0.3 fs in 7% steps must stay
                    // within 1.5 dB of the prototype.
                    for (double f = 10.0; f < 0.3 * fs; f *= 1.07)
                    {
                        const double expected = prototypeDb (type, f, corner, q, gain);

                        if (expected > -40.0)
                            EXPECT_NEAR (designedDb (section, f), expected, 1.5) << where << " at " << f;
                    }
                }
}

// Range (0, 7) runs types 0 through 6; types 7 to 9 are not part of this sweep.
INSTANTIATE_TEST_SUITE_P (MatchedTypes, MatchedSectionAgainstPrototype, ::testing::Range (0, 7));

TEST (MatchedSectionDesign, LowShelfOfTwelveDbAtEightKilohertzMatchesWorkedExample)
{
    // The same settings (44.1 kHz, 8 kHz, Q 0.7071, +12 dB) run as type 1 and type 3.
    for (const int type : { 1, 3 })
    {
        MatchedSection section;
        designSection (section, 44100.0, type, 8000.0, 0.7071, 12.0);
        section.setup (8000.0f, 0.7071f, type);

        // Type 1 carries the full 12 dB at DC and type 3 carries 0 dB there. Both sit at half the
        // gain, 6 dB, at the corner.
        const double lowEnd = type == 1 ? 12.0 : 0.0;
        EXPECT_NEAR (designedDb (section, 0.0), lowEnd, 0.01);
        EXPECT_NEAR (designedDb (section, 8000.0), 6.0, 0.05);

        // The analog low shelf keeps about +0.5 dB at 22.05 kHz; the high shelf mirrors it.
        EXPECT_NEAR (designedDb (section, 22050.0), type == 1 ? 0.5 : 11.5, 0.15);
    }
}

TEST (MatchedSectionDesign, BellAtZeroDbIsTransparent)
{
    MatchedSection section;
    designSection (section, 48000.0, 0, 3000.0, 1.5, 0.0);
    section.setup (3000.0f, 1.5f, 0);

    // At 0 dB the amplitude is 1, so the bell's numerator equals its denominator. The magnitude
    // stays at 1 within 1e-6 up to 23999 Hz, just below the 24 kHz Nyquist.
    for (const double f : { 10.0, 1000.0, 3000.0, 12000.0, 23999.0 })
        EXPECT_NEAR (std::abs (section.getFrequencyResponse (f)), 1.0, 1.0e-6) << f;
}

TEST (MatchedSectionDesign, LowCornersAndVeryNarrowNotchesUseThePrewarpedDesign)
{
    const float fs = 48000.0f;
    // The prewarped g for a 240 Hz corner at 48 kHz is tan(pi / 200) ≈ 0.0157.
    const float t = tanPade (3.1415927f * 240.0f / fs);

    MatchedSection lowPass;
    designSection (lowPass, fs, 2, 240.0, 0.7071, 0.0);
    lowPass.setup (240.0f, 0.7071f, 2);
    EXPECT_FLOAT_EQ (lowPass.g, t);

    MatchedSection narrow;
    designSection (narrow, fs, 5, 240.0, 12.5, 0.0);
    narrow.setup (240.0f, 12.5f, 5);
    EXPECT_FLOAT_EQ (narrow.g, t);

    MatchedSection fitted;
    designSection (fitted, fs, 5, 240.0, 12.0, 0.0);
    fitted.setup (240.0f, 12.0f, 5);
    EXPECT_GT (std::abs (fitted.g - t), 1.0e-6f * t);
    EXPECT_LT (designedDb (fitted, 240.0), -60.0);
}

// Peak and all-pass have no matched form; they must not keep an earlier type's response.
TEST (MatchedSectionDesign, PeakAndAllPassReplaceAnEarlierResponse)
{
    for (const int type : { 7, 8 })
    {
        MatchedSection section;
        // The section is first designed as a +12 dB bell and then set up again as type 7 or 8. Its
        // magnitude must match a StateVariableFilter set up directly as that type, so nothing of
        // the bell design survives.
        designSection (section, 48000.0, 0, 2000.0, 1.0, 12.0);
        section.setup (2000.0f, 1.0f, 0);
        section.setup (2000.0f, 1.0f, type);

        StateVariableFilter classic;
        designSection (classic, 48000.0, type, 2000.0, 1.0, 12.0);
        classic.setup (2000.0f, 1.0f, type);

        for (const double f : { 50.0, 2000.0, 15000.0 })
        {
            EXPECT_NEAR (std::abs (section.getFrequencyResponse (f)), std::abs (classic.getFrequencyResponse (f)), 1.0e-9) << type << " " << f;

            if (type == 8)
                EXPECT_NEAR (std::abs (section.getFrequencyResponse (f)), 1.0, 1.0e-5);
        }
    }
}

TEST (MatchedSectionDesign, MatchedShelfGoesFromInverseRootToRootOfTheRatio)
{
    // The corner in radians per sample: 2π · 2000 / 48000 ≈ 0.262.
    const double omega = 2.0 * eqtest::kPi * 2000.0 / 48000.0;
    const auto shelf = designMatchedShelf (omega, 0.25, 0.7071);
    // The coefficient sums give the gain at z = 1 (DC), and the alternating sums give it at z = -1
    // (Nyquist). With ratio 0.25, DC is 1 / sqrt(0.25) = 2 and Nyquist is about sqrt(0.25) = 0.5.
    // With ratio 4, DC is 0.5.
    const double dc = (shelf.num0 + shelf.num1 + shelf.num2) / (shelf.den0 + shelf.den1 + shelf.den2);
    const double nyquist = (shelf.num0 - shelf.num1 + shelf.num2) / (shelf.den0 - shelf.den1 + shelf.den2);
    EXPECT_NEAR (dc, 2.0, 1.0e-6);
    // Nyquist is checked only in magnitude and only to within 0.02.
    EXPECT_NEAR (std::abs (nyquist), 0.5, 0.02);

    const auto inverse = designMatchedShelf (omega, 4.0, 0.7071);
    EXPECT_NEAR ((inverse.num0 + inverse.num1 + inverse.num2) / (inverse.den0 + inverse.den1 + inverse.den2), 0.5, 1.0e-6);
}

// Every type, any corner up to 20 kHz (beyond Nyquist at the lower rates), any Q and gain: the poles
// stay inside the unit circle and the coefficients finite.
TEST (MatchedSectionDesign, PolesStayInsideTheUnitCircleAtLowHostRates)
{
    // At 22.05 kHz Nyquist is 11025 Hz, so the corners from 12 kHz up lie beyond it. Q runs from
    // 0.025 to 40 and gain from -36 to +36 dB.
    for (const double fs : { 22050.0, 32000.0, 44100.0, 48000.0 })
        for (int type = 0; type <= 9; ++type)
            for (const double f : { 10.0, 40.0, 150.0, 700.0, 2500.0, 7000.0, 10000.0, 11025.0, 12000.0, 15999.0, 16000.0, 18000.0, 20000.0 })
                for (const double q : { 0.025, 0.1, 0.7071, 3.0, 12.0, 12.5, 40.0 })
                    for (const double gain : { -36.0, -6.0, 0.0, 9.0, 36.0 })
                    {
                        MatchedSection section;
                        designSection (section, fs, type, f, q, gain);
                        section.setup (static_cast<float> (f), static_cast<float> (q), type);

                        const auto where = ::testing::Message() << "type " << type << " fs " << fs << " f " << f << " q " << q << " gain " << gain;
                        ASSERT_TRUE (std::isfinite (section.m0) && std::isfinite (section.m1) && std::isfinite (section.m2)) << where;
                        // poleRadius recovers g and g·k from a1 and a2 and returns the larger root
                        // magnitude of the denominator. ASSERT stops at the first failing case.
                        ASSERT_LT (eqtest::poleRadius (section.a1, section.a2), 1.0) << where;
                    }
}

TEST (MatchedSectionDesign, NarrowNotchAboveNyquistStaysFinite)
{
    MatchedSection section;
    // A 20 kHz corner is above the 11025 Hz Nyquist of 22.05 kHz, and Q is 40.
    designSection (section, 22050.0, 5, 20000.0, 40.0, 0.0);
    section.setup (20000.0f, 40.0f, 5);

    eqtest::Noise noise;
    float peak = 0.0f;

    // 20000 samples of deterministic noise in [-1, 1); the running peak must stay finite and below
    // 10.
    for (int i = 0; i < 20000; ++i)
    {
        float x = noise.next();
        section.processSample (x);
        peak = std::max (peak, std::abs (x));
    }

    EXPECT_TRUE (std::isfinite (peak));
    EXPECT_LT (peak, 10.0f);
}
