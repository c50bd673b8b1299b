#include "EqTestHelpers.h"

#include "eq/EqFilterAdvanced.h"
#include "eq/EqFilterSimple.h"
#include "eq/OrvParametricEq.h"
#include "eq/StateVariableFilter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
struct Corner
{
    float q, gain, frequency;
};

// Extremes of the band ranges and a few ordinary settings in between.
constexpr Corner kCorners[] = {
    { 0.025f, -36.0f, 10.0f },   { 0.025f, 36.0f, 20000.0f }, { 40.0f, 36.0f, 10.0f },    { 40.0f, -36.0f, 20000.0f },
    { 12.5f, 24.0f, 11000.0f },  { 0.7071f, 0.0f, 1000.0f },  { 3.0f, -12.0f, 16000.0f }, { 6.6875f, 18.0f, 60.0f },
};

constexpr int kSamples = 4096;

template <typename Process>
bool staysFinite (Process&& process)
{
    eqtest::Noise noise;

    for (int i = 0; i < kSamples; ++i)
    {
        float l = noise.next(), r = noise.next();
        process (l, r);

        // 120 dB above the input means the filter has run away even if it has not reached inf yet.
        if (! std::isfinite (l) || ! std::isfinite (r) || std::abs (l) > 1.0e6f || std::abs (r) > 1.0e6f)
            return false;
    }

    return true;
}

class EqFiniteOutput : public ::testing::TestWithParam<float>
{
};
} // namespace

// Any type, slope, Q, gain and frequency at the given host rate gives finite output for white noise,
// through the user EQ (all five modes) and through the reverb's own simple bands.
TEST_P (EqFiniteOutput, WhiteNoiseStaysFiniteForEverySetting)
{
    const float rate = GetParam();

    for (int type = 0; type <= 8; ++type)
        for (const int slope : { 0, 2, 5 })
            for (int c = 0; c < static_cast<int> (std::size (kCorners)); ++c)
            {
                const auto& corner = kCorners[c];
                juce::Array<EqSetting> bands;
                bands.add (EqSetting());
                auto& band = bands.getReference (0);
                band.type = type;
                band.slope = slope;
                band.q = corner.q;
                band.gain = corner.gain;
                band.frequency = corner.frequency;
                band.mode = c % 5;
                band.dynamicEnabled = c % 3 == 0;
                band.on = true;
                band.enabled = true;

                OrvParametricEq<EqFilterAdvanced> user (bands);
                user.getFilter (0).setSampleRate (rate);
                user.reset();

                const auto where = ::testing::Message() << "rate " << rate << " type " << type << " slope " << slope << " q " << corner.q
                                                        << " gain " << corner.gain << " f " << corner.frequency;
                EXPECT_TRUE (staysFinite ([&user] (float& l, float& r) { user.processStereoSample (l, r); })) << where;

                juce::Array<EqSetting> simpleBands;
                simpleBands.add (band);
                simpleBands.getReference (0).slope = slope;
                simpleBands.getReference (0).gain = corner.gain;
                OrvParametricEq<EqFilterSimple<StateVariableFilter>> simple (simpleBands);
                simple.getFilter (0).setSampleRate (rate);
                simple.reset();
                EXPECT_TRUE (staysFinite ([&simple] (float& l, float& r) { simple.processStereoSample (l, r); })) << where << " (simple)";
            }
}

INSTANTIATE_TEST_SUITE_P (HostRates, EqFiniteOutput, ::testing::Values (22050.0f, 32000.0f, 44100.0f, 48000.0f, 96000.0f, 192000.0f),
                          [] (const auto& info) { return std::to_string (static_cast<int> (info.param)); });
