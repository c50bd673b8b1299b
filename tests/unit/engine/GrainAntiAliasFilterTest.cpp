#include "engine/GrainAntiAliasFilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

// A raised grain's low-pass renders a span exactly as it renders the same samples one by one, in
// the baseline build and (where the processor has it) the AVX2 build: through the first grain's
// fade-in, across glides that restart at every grain and glides that arrive, through silence, with
// spans of every awkward length. The next run's layout, made in the span's shadow, comes out as it
// does made on its own.
namespace
{
struct SpanFilterTest : ::testing::TestWithParam<bool>
{
    void SetUp() override { CpuFeatures::allowFusedKernels (GetParam()); }
    void TearDown() override { CpuFeatures::allowFusedKernels (true); }
};

struct Layout
{
    std::vector<std::int32_t> readStarts = std::vector<std::int32_t> (1000, -1);
    std::vector<float> positions = std::vector<float> (1000, -1.0f);
    std::vector<std::int32_t> frontier = std::vector<std::int32_t> (1000, -1);

    RaisedRunPlanner planner (float ratio, float position, int count, int gainsLeft)
    {
        RaisedRunPlanner p;
        p.readStarts = readStarts.data();
        p.positions = positions.data();
        p.frontier = frontier.data();
        p.ratio = ratio;
        p.position = position;
        p.count = count;
        p.gainsLeft = gainsLeft;
        p.startWrite = 100;
        p.bufferSize = 100 + gainsLeft / 2 + 3; // the buffer fills up on some runs
        return p;
    }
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
    std::uniform_real_distribution<float> ratios (1.0001f, 4.24f);
    std::uniform_real_distribution<float> positions (0.01f, 1.0f);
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

            // The layout on offer is longer or shorter than the span, and some end the window.
            const float ratio = ratios (random);
            const float position = positions (random);
            const int count = std::max (0, length + (int) (random() % 9) - 4);
            const int gainsLeft = (int) (random() % 2 == 0 ? random() % 1000 : random() % (unsigned) (count + 1));
            Layout alone, shadowed;
            auto expectedPlan = alone.planner (ratio, position, count, gainsLeft);
            auto plan = shadowed.planner (ratio, position, count, gainsLeft);
            expectedPlan.finish();

            for (int i = 0; i < length; ++i)
                expected[(size_t) i] = bySample.process (input[(size_t) i]);
            bySpan.processSpan (input.data(), actual.data(), length, plan);
            plan.finish();

            ASSERT_EQ (std::memcmp (expected.data(), actual.data(), (size_t) length * sizeof (float)), 0)
                << "grain " << grain << ", span of " << length;

            ASSERT_EQ (plan.taken, expectedPlan.taken) << "grain " << grain << ", span of " << length;
            ASSERT_EQ (plan.outputs, expectedPlan.outputs);
            ASSERT_EQ (plan.endsWindow, expectedPlan.endsWindow);
            ASSERT_EQ (std::memcmp (&plan.position, &expectedPlan.position, sizeof (float)), 0);
            ASSERT_EQ (shadowed.readStarts, alone.readStarts);
            ASSERT_EQ (std::memcmp (shadowed.positions.data(), alone.positions.data(), 1000 * sizeof (float)), 0);
            ASSERT_EQ (shadowed.frontier, alone.frontier);
        }
    }
}

TEST_P (SpanFilterTest, FollowsAGlideWhoseCourseChangesBetweenSpans)
{
    if (GetParam() && ! CpuFeatures::hasAvx2AndFma())
        GTEST_SKIP() << "no AVX2 here";

    // A span's glide goes on from where the last span's left off. Between spans the course can
    // change: a new cutoff without a restart, a few samples one at a time, a new grain, a new rate.
    enum Action { span, newCutoff, singles, newGrain, newRate };
    struct Step
    {
        Action action;
        float value;
    };

    const Step steps[] = {
        { newGrain, 9000.0f },  { span, 300 },   { span, 40 },      { span, 33 },     { newCutoff, 4000.0f },
        { span, 64 },           { span, 64 },    { singles, 5 },    { span, 31 },     { span, 100 },
        { newCutoff, 12000.0f }, { singles, 1 },  { span, 257 },     { newGrain, 3000.0f }, { span, 32 },
        { span, 1 },            { span, 2 },     { span, 90 },      { newRate, 44100.0f }, { newGrain, 7000.0f },
        { span, 50 },           { span, 600 },   { newCutoff, 6999.0f }, { span, 20 }, { span, 80 },
    };

    GrainAntiAliasFilter bySample, bySpan;
    for (auto* filter : { &bySample, &bySpan })
        filter->setSampleRate (48000.0f);

    // Past the first grain's fade-in.
    std::mt19937 random (11);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    std::vector<float> input (600), expected (600), actual (600);

    for (int i = 0; i < 2000; ++i)
    {
        const float x = noise (random);
        bySample.process (x);
        bySpan.process (x);
    }

    int index = 0;
    for (const auto& step : steps)
    {
        switch (step.action)
        {
            case newGrain:
                bySample.restart();
                bySpan.restart();
                [[fallthrough]];
            case newCutoff:
                bySample.setCutoff (step.value);
                bySpan.setCutoff (step.value);
                break;
            case newRate:
                bySample.setSampleRate (step.value);
                bySpan.setSampleRate (step.value);
                break;
            case span:
            case singles:
            {
                const int length = (int) step.value;
                for (int i = 0; i < length; ++i)
                    input[(size_t) i] = noise (random);
                for (int i = 0; i < length; ++i)
                    expected[(size_t) i] = bySample.process (input[(size_t) i]);

                if (step.action == span)
                    bySpan.processSpan (input.data(), actual.data(), length);
                else
                    for (int i = 0; i < length; ++i)
                        actual[(size_t) i] = bySpan.process (input[(size_t) i]);

                ASSERT_EQ (std::memcmp (expected.data(), actual.data(), (size_t) length * sizeof (float)), 0)
                    << "step " << index;
                break;
            }
        }

        ++index;
    }
}

INSTANTIATE_TEST_SUITE_P (Builds, SpanFilterTest, ::testing::Values (false, true),
                          [] (const auto& info) { return info.param ? "Avx2" : "Baseline"; });

TEST_P (SpanFilterTest, AnotherFiltersSpanAlongsideRendersAsItsOwn)
{
    // Two voices' filters, the second's span taken a step at a time in the shadow of the first's:
    // each renders exactly what it renders alone, through fade-ins, glides, silence and spans of
    // unequal lengths, and each ends where it would have.
    if (GetParam() && ! CpuFeatures::hasAvx2AndFma())
        GTEST_SKIP() << "no AVX2 here";

    GrainAntiAliasFilter aloneA, aloneB, hostA, carriedB;
    for (auto* filter : { &aloneA, &aloneB, &hostA, &carriedB })
        filter->setSampleRate (48000.0f);

    std::mt19937 random (11);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    std::uniform_real_distribution<float> cutoffs (2000.0f, 24000.0f);
    constexpr int kLengths[][2] = { { 256, 256 }, { 1, 2 }, { 7, 256 }, { 256, 3 }, { 64, 200 }, { 2, 1 }, { 100, 100 } };

    std::vector<float> inputA (256), inputB (256), expectedA (256), expectedB (256), actualA (256), actualB (256);

    for (int grain = 0; grain < 60; ++grain)
    {
        const float cutoffA = cutoffs (random), cutoffB = grain % 5 == 4 ? 30000.0f : cutoffs (random);
        for (auto* filter : { &aloneA, &hostA })
        {
            filter->restart();
            filter->setCutoff (cutoffA);
        }
        for (auto* filter : { &aloneB, &carriedB })
        {
            filter->restart();
            filter->setCutoff (cutoffB);
        }

        const int rounds = grain % 10 == 9 ? 30 : 1; // some glides arrive

        for (int round = 0; round < rounds; ++round)
        for (const auto& lengths : kLengths)
        {
            const int lengthA = lengths[0], lengthB = lengths[1];
            const bool silentB = grain % 6 == 1 && round == 0;
            for (int i = 0; i < 256; ++i)
            {
                inputA[(size_t) i] = noise (random);
                inputB[(size_t) i] = silentB ? 0.0f : noise (random);
            }

            aloneA.processSpan (inputA.data(), expectedA.data(), lengthA);
            aloneB.processSpan (inputB.data(), expectedB.data(), lengthB);

            GrainAntiAliasFilter::Stepper stepper;
            carriedB.prepareStepper (inputB.data(), actualB.data(), lengthB, stepper);
            hostA.processSpan (inputA.data(), actualA.data(), lengthA, stepper);
            if (! stepper.isDone())
                stepper.finish();

            ASSERT_EQ (std::memcmp (expectedA.data(), actualA.data(), (size_t) lengthA * sizeof (float)), 0)
                << "grain " << grain << ", spans of " << lengthA << " and " << lengthB;
            ASSERT_EQ (std::memcmp (expectedB.data(), actualB.data(), (size_t) lengthB * sizeof (float)), 0)
                << "grain " << grain << ", spans of " << lengthA << " and " << lengthB;
        }
    }
}
