/*
 * Checks the factory values of a reverb setting and how its 48 values are addressed by flat index:
 * 24 delays, then 8 input, 8 output1 and 8 output2 gains. It also checks that sanitise clamps
 * finite delays to 3 to 4000 and finite gains to -1 to 1. Non-finite values are replaced by the
 * factory value at their index. Sanitise reports a change only when it makes one, so a second call
 * returns false.
 */
#include "engine/CustomReverbSetting.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
TEST (CustomReverbSetting, DefaultHoldsTheFactoryValues)
{
    const auto& d = CustomReverbSetting::getDefault();
    EXPECT_EQ (d.name, juce::String ("Default"));

    const float delays[24] = { 454, 323, 668, 179, 651, 1827, 1482, 1012, 3910, 988, 1140, 1297,
                               816, 247, 732, 114, 868, 1193, 1404, 507, 2136, 2371, 329, 2685 };
    const float inputs[8] = { 0.98f, 0.95f, 0.93f, 0.965f, 0.834f, 0.912f, 0.98f, 0.94f };
    const float outputs1[8] = { 0.57f, 0.3f, 0.4f, 0.51f, 0.3f, 0.45f, 0.53f, 0.64f };

    for (int i = 0; i < 24; ++i)
        EXPECT_EQ (d.delay[i], delays[i]) << i;

    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ (d.input[i], inputs[i]) << i;
        EXPECT_EQ (d.output1[i], outputs1[i]) << i;
        // The factory output2 gains repeat the input gains.
        EXPECT_EQ (d.output2[i], inputs[i]) << i;
    }
}

TEST (CustomReverbSetting, ValuesAreAddressedInDelayInputOutput1Output2Order)
{
    CustomReverbSetting s;

    // Writing each index as its own value shows which field each index reaches.
    for (int i = 0; i < CustomReverbSetting::kValueCount; ++i)
        s.value (i) = (float) i;

    EXPECT_EQ (s.delay[0], 0.0f);
    EXPECT_EQ (s.delay[23], 23.0f);
    EXPECT_EQ (s.input[0], 24.0f);
    EXPECT_EQ (s.input[7], 31.0f);
    EXPECT_EQ (s.output1[0], 32.0f);
    EXPECT_EQ (s.output2[0], 40.0f);
    EXPECT_EQ (s.output2[7], 47.0f);
}

struct SanitiseCase
{
    const char* what;
    int index;
    float given;
    float expected;
};

class CustomReverbSettingSanitise : public ::testing::TestWithParam<SanitiseCase>
{
};

TEST_P (CustomReverbSettingSanitise, OutsideValuesAreMadeSafe)
{
    const auto& c = GetParam();
    auto s = CustomReverbSetting::getDefault();
    s.value (c.index) = c.given;

    // The second call finds nothing to change, so sanitising twice gives the same result as once.
    EXPECT_TRUE (s.sanitise()) << c.what;
    EXPECT_EQ (s.value (c.index), c.expected) << c.what;
    EXPECT_FALSE (s.sanitise()) << c.what;
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Infinity is not clamped: index 8 returns to its factory 3910, not 4000. Index 47 is output2[7],
// which falls back to 0.94, and index 40 is output2[0], which falls back to 0.98.
INSTANTIATE_TEST_SUITE_P (CustomReverbSetting, CustomReverbSettingSanitise,
                          ::testing::Values (SanitiseCase { "huge delay", 5, 1.0e12f, 4000.0f },
                                             SanitiseCase { "delay just above the range", 0, 4000.5f, 4000.0f },
                                             SanitiseCase { "negative delay", 12, -20.0f, 3.0f },
                                             SanitiseCase { "zero delay", 0, 0.0f, 3.0f },
                                             SanitiseCase { "NaN delay", 3, kNaN, 179.0f },
                                             SanitiseCase { "infinite delay", 8, kInf, 3910.0f },
                                             SanitiseCase { "negative infinite delay", 23, -kInf, 2685.0f },
                                             SanitiseCase { "input gain above 1", 24, 1.5f, 1.0f },
                                             SanitiseCase { "output gain below -1", 32, -7.0f, -1.0f },
                                             SanitiseCase { "NaN gain", 47, kNaN, 0.94f },
                                             SanitiseCase { "infinite gain", 40, kInf, 0.98f }));

// Both ends of each range are inside it, so 3, 4000, -1 and 1 stay as they are.
TEST (CustomReverbSetting, ValuesInsideTheRangesAreLeftAlone)
{
    auto s = CustomReverbSetting::getDefault();
    s.delay[0] = 3.0f;
    s.delay[1] = 4000.0f;
    s.input[0] = -1.0f;
    s.output1[0] = 1.0f;
    s.output2[0] = 0.0f;
    const auto before = s;

    EXPECT_FALSE (s.sanitise());
    EXPECT_TRUE (s == before);
}
} // namespace
