#include "engine/GrainAntiAliasFilter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

// A raised grain's low-pass renders a span exactly as it renders the same samples one by one, in
// the baseline build and (where the processor has it) the AVX2 build: through the first grain's
// fade-in, across glides that restart at every grain and glides that arrive, through silence, with
// spans of every awkward length.
namespace
{
struct SpanFilterTest : ::testing::TestWithParam<bool>
{
    void SetUp() override { CpuFeatures::allowFusedKernels (GetParam()); }
    void TearDown() override { CpuFeatures::allowFusedKernels (true); }
};
} // namespace

TEST_P (SpanFilterTest, RendersASpanAsSampleBySample)
{
    if (GetParam() && ! CpuFeatures::hasAvx2AndFma())
        GTEST_SKIP() << "no AVX2 here";

    GrainAntiAliasFilter bySample, bySpan;
    for (auto* filter : { &bySample, &bySpan })
        filter->setSampleRate (48000.0f);

    std::mt19937 random (7);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    std::uniform_real_distribution<float> cutoffs (2000.0f, 24000.0f);
    constexpr int kSpanLengths[] = { 1, 2, 3, 7, 64, 255, 256, 257, 600, 5 };

    std::vector<float> input (600), expected (600), actual (600);

    for (int grain = 0; grain < 40; ++grain)
    {
        // A new grain: the glide restarts from the last cutoff and heads for the new one.
        const float cutoff = grain % 7 == 3 ? 30000.0f : cutoffs (random);
        for (auto* filter : { &bySample, &bySpan })
        {
            filter->restart();
            filter->setCutoff (cutoff);
        }

        // Every tenth grain lasts long enough for its glide to arrive and the cutoff to settle.
        const int rounds = grain % 10 == 9 ? 40 : 1;

        for (int round = 0; round < rounds; ++round)
        for (const int length : kSpanLengths)
        {
            // Some grains begin on silence (the sections are silent after the restart), two long
            // ones for as long as their glide takes to arrive.
            const bool silent = (grain % 4 == 2 && round == 0 && length < 64) || (grain % 20 == 9 && round < 30);
            for (int i = 0; i < length; ++i)
                input[(size_t) i] = silent ? 0.0f : noise (random);

            for (int i = 0; i < length; ++i)
                expected[(size_t) i] = bySample.process (input[(size_t) i]);
            bySpan.processSpan (input.data(), actual.data(), length);

            ASSERT_EQ (std::memcmp (expected.data(), actual.data(), (size_t) length * sizeof (float)), 0)
                << "grain " << grain << ", span of " << length;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Builds, SpanFilterTest, ::testing::Values (false, true),
                          [] (const auto& info) { return info.param ? "Avx2" : "Baseline"; });
