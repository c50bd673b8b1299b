#include "EqTestHelpers.h"

#include "eq/CpuFeatures.h"
#include "eq/EqFilterSimple.h"
#include "eq/StateVariableFilter.h"
#include "eq/StateVariableFilterMultiChannelVicanek.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

/*  The cascades run each stage in a rearranged form (output = direct * input + a part from the
    states), and the stereo path prepares each sample's state parts after the sample before, in a
    baseline and a fused build. All must give what the plain state-variable equations give from the
    same coefficients, stage by stage, to within rounding.
*/
namespace
{
constexpr float kRate = 48000.0f;

struct Case
{
    const char* name;
    bool matched;
    int type, slope;
    float frequency, q, gain;
};

// The plain equations of one section on one channel, in double.
struct ReferenceStage
{
    double s1 = 0.0, s2 = 0.0;

    double process (const SvfCoefficients& c, double x)
    {
        const double d = x - s2;
        const double band = c.a1 * s1 + c.a2 * d;
        const double low = s2 + c.a2 * s1 + c.a3 * d;
        s1 = 2.0 * band - s1;
        s2 = 2.0 * low - s2;
        return c.m0 * x + c.m1 * band + c.m2 * low;
    }
};

template <typename Filter>
double largestStereoError (Filter& filter, const EqSetting& band, bool mono)
{
    // Settle every glide, then start filter and reference from silent states.
    eqtest::Noise settleNoise (7u);
    for (int i = 0; i < 20000; ++i)
    {
        float l = 0.5f * settleNoise.next(), r = 0.5f * settleNoise.next();
        filter.processStereoSample (l, r);
    }

    filter.reset();

    const int n = band.getStageCount();
    ReferenceStage left[EqSetting::kMaxStages], right[EqSetting::kMaxStages];
    eqtest::Noise noise (99u);
    double peak = 0.0, largest = 0.0;

    for (int i = 0; i < 4000; ++i)
    {
        const float inL = 0.5f * noise.next();
        const float inR = mono ? inL : 0.5f * noise.next();
        double yl = inL, yr = inR;

        for (int s = 0; s < n; ++s)
        {
            yl = left[s].process (filter.getStage (s), yl);
            yr = right[s].process (filter.getStage (s), yr);
        }

        float l = inL, r = inR;

        if (mono)
        {
            filter.processSample (l);
            r = l;
        }
        else
        {
            filter.processStereoSample (l, r);
        }

        peak = std::max ({ peak, std::abs (yl), std::abs (yr) });
        largest = std::max ({ largest, std::abs (l - yl), std::abs (r - yr) });
    }

    return largest / std::max (peak, 1.0e-9);
}

template <typename Section>
double errorFor (const Case& c, bool mono)
{
    EqSetting band;
    eqtest::configure (band, c.type, c.slope, c.frequency, c.q, c.gain);
    EqFilterSimple<Section> filter (band);
    filter.setSampleRate (kRate);
    return largestStereoError (filter, band, mono);
}

class EqCascadeArithmetic : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override { CpuFeatures::allowFusedKernels (GetParam()); }
    void TearDown() override { CpuFeatures::allowFusedKernels (true); }
};
} // namespace

TEST_P (EqCascadeArithmetic, MatchesThePlainSectionEquationsStageByStage)
{
    if (GetParam() && ! CpuFeatures::hasAvx2AndFma())
        GTEST_SKIP() << "no AVX2 and FMA on this processor";

    const Case cases[] = {
        { "classic bell, eight stages", false, 0, 5, 1000.0f, 2.0f, 9.0f },
        { "classic high shelf, four stages", false, 3, 3, 6000.0f, 0.7f, -12.0f },
        { "classic low-pass near DC, eight stages", false, 2, 5, 25.0f, 0.7f, 0.0f },
        { "classic high-pass near Nyquist", false, 4, 2, 22000.0f, 0.7f, 0.0f },
        { "classic high-pass near DC, eight stages", false, 4, 5, 20.0f, 0.7f, 0.0f },
        { "matched bell, eight stages", true, 0, 5, 300.0f, 4.0f, -15.0f },
        { "matched low shelf, one stage", true, 1, 0, 120.0f, 0.7f, 6.0f },
    };

    for (const auto& c : cases)
    {
        for (const bool mono : { false, true })
        {
            const double error = c.matched ? errorFor<StateVariableFilterMultiChannelVicanek<2>> (c, mono)
                                           : errorFor<StateVariableFilter> (c, mono);

            // Single-precision rounding of the output is about -140 dB; a wrong coefficient or
            // weight shows up at -60 dB or worse.
            EXPECT_LT (20.0 * std::log10 (std::max (error, 1.0e-20)), -120.0)
                << c.name << (mono ? " (mono)" : " (stereo)");
        }
    }
}

TEST_P (EqCascadeArithmetic, FollowsARedesignWithoutStaleParts)
{
    if (GetParam() && ! CpuFeatures::hasAvx2AndFma())
        GTEST_SKIP() << "no AVX2 and FMA on this processor";

    // A bell redesigned mid-stream (new gain, then a new slope) must keep matching the equations
    // of its current coefficients.
    EqSetting band;
    eqtest::configure (band, 0, 4, 2000.0f, 1.0f, 6.0f);
    EqFilterSimple<StateVariableFilter> filter (band);
    filter.setSampleRate (kRate);

    EXPECT_LT (largestStereoError (filter, band, false), 1.0e-6);

    band.gain = -9.0f;
    band.markDirty();
    EXPECT_LT (largestStereoError (filter, band, false), 1.0e-6);

    band.slope = 1;
    band.markDirty();
    EXPECT_LT (largestStereoError (filter, band, false), 1.0e-6);
}

INSTANTIATE_TEST_SUITE_P (BaselineAndFused, EqCascadeArithmetic, ::testing::Bool(),
                          [] (const auto& info) { return std::string (info.param ? "Fused" : "Baseline"); });
