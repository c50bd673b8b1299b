#include "engine/OrvResampler.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace
{
std::vector<float> drain (OrvResampler& r)
{
    std::vector<float> out;
    while (r.getQueueCount() > 0)
        out.push_back (r.read());
    return out;
}
} // namespace

TEST (OrvResampler, InterpolatorIsExactForQuarticsAndHitsItsNodes)
{
    // Nodes at -2 .. 2 hold p (x) = x^4 - 2 x^3 + 0.5 x - 3, newest (x = 2) first.
    auto p = [] (double x) { return x * x * x * x - 2.0 * x * x * x + 0.5 * x - 3.0; };

    OrvResampler r;
    for (int x = -2; x <= 2; ++x)
        r.write ((float) p (x), 1.0f);
    drain (r);

    EXPECT_NEAR (r.interpolate (0.0f), p (0.0), 1.0e-5);
    EXPECT_NEAR (r.interpolate (1.0f), p (1.0), 1.0e-5);
    EXPECT_NEAR (r.interpolate (0.25f), p (0.25), 1.0e-4);
    EXPECT_NEAR (r.interpolate (0.8f), p (0.8), 1.0e-4);
}

TEST (OrvResampler, RatioOnePassesInputTwoSamplesLate)
{
    OrvResampler r;
    std::vector<float> out;

    for (int i = 1; i <= 20; ++i)
    {
        r.write ((float) i, 1.0f);
        const auto produced = drain (r);
        out.insert (out.end(), produced.begin(), produced.end());
    }

    // The first input also yields the value at the read position 0 (two zeros of history).
    ASSERT_GE (out.size(), 20u);
    EXPECT_FLOAT_EQ (out[0], 0.0f);
    EXPECT_FLOAT_EQ (out[1], 0.0f);
    for (size_t k = 2; k < out.size(); ++k)
        EXPECT_NEAR (out[k], (float) (k - 1), 1.0e-4f) << k;
}

TEST (OrvResampler, OutputCountFollowsInverseRatio)
{
    struct Case
    {
        float ratio;
        int inputs;
        int expectedOutputs;
    };

    // Outputs = inputs / ratio, within one for the start.
    const Case cases[] = { { 2.0f, 1000, 500 }, { 4.0f, 1000, 250 }, { 0.5f, 1000, 2000 }, { 0.25f, 400, 1600 } };

    for (const auto& c : cases)
    {
        OrvResampler r;
        int outputs = 0;
        for (int i = 0; i < c.inputs; ++i)
        {
            r.write (0.0f, c.ratio);
            outputs += (int) drain (r).size();
        }

        EXPECT_NEAR (outputs, c.expectedOutputs, 1) << "ratio " << c.ratio;
        EXPECT_GE (r.getPosition(), 0.0f);
    }
}

TEST (OrvResampler, ClearRestartsEverything)
{
    OrvResampler r;
    for (int i = 0; i < 7; ++i)
        r.write (1.0f, 0.3f);

    r.clear();
    EXPECT_EQ (r.getQueueCount(), 0);
    EXPECT_EQ (r.getPosition(), 0.0f);
    EXPECT_EQ (r.interpolate (0.5f), 0.0f);
}

TEST (OrvResampler, HandingOutputsOnMakesTheSameSamplesAsTheQueue)
{
    // writeTo takes a shortcut for unpitched input; it must give exactly what the interpolator
    // gives through the queue, for every ratio a grain uses and across a change of ratio.
    const float ratios[] = { 1.0f, 0.5f, 0.7937005f, 1.0f, 1.2599211f, 2.0f, 1.0f };

    OrvResampler queued, handed;
    std::uint32_t state = 12345u;

    for (const float ratio : ratios)
    {
        for (int i = 0; i < 300; ++i)
        {
            state = state * 1664525u + 1013904223u;
            const float x = (float) (std::int32_t) state * 4.656613e-10f;

            queued.write (x, ratio);
            const auto expected = drain (queued);

            std::vector<float> got;
            handed.writeTo (x, ratio, [&got] (float y) { got.push_back (y); });

            ASSERT_EQ (got, expected) << "ratio " << ratio << ", input " << i;
        }
    }
}
