#include "engine/GrainFilterStage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
constexpr float kRate = 1000.0f;

// Two colour shelves at 0 dB, as the engine builds them before any colour is set.
juce::Array<EqSetting> flatColourBands()
{
    juce::Array<EqSetting> bands;
    for (int type : { (int) EqSetting::highShelf, (int) EqSetting::lowShelf })
    {
        bands.add (EqSetting {});
        auto& band = bands.getReference (bands.size() - 1);
        band.setType (type);
        band.setFrequency (100.0f);
        band.setQ (0.4f);
        band.storeOnFromHost (true);
        band.setEnabled (true);
    }
    return bands;
}
} // namespace

TEST (GrainFilterStage, RepeatCrossesSidesAfterTheDelay)
{
    auto bands = flatColourBands();
    GrainFilterStage stage (1000, bands, kRate);

    // 0.1 s of a 1000-sample line: floor (998 x 0.1) = 99 samples.
    float yL = 0.0f, yR = 0.0f;
    stage.process (1.0f, 0.0f, 0.1f, 0.5f, yL, yR);

    for (int n = 1; n < 99; ++n)
    {
        stage.process (0.0f, 0.0f, 0.1f, 0.5f, yL, yR);
        ASSERT_EQ (yL, 0.0f) << n;
        ASSERT_EQ (yR, 0.0f) << n;
    }

    stage.process (0.0f, 0.0f, 0.1f, 0.5f, yL, yR);
    EXPECT_EQ (yL, 0.0f);
    EXPECT_NEAR (yR, 0.5f, 1.0e-3f); // the left grain comes back on the right, scaled by the feedback
}

TEST (GrainFilterStage, ZeroFeedbackNeverRepeats)
{
    auto bands = flatColourBands();
    GrainFilterStage stage (1000, bands, kRate);

    float yL = 1.0f, yR = 1.0f;
    for (int n = 0; n < 3000; ++n)
    {
        stage.process (n < 10 ? 1.0f : 0.0f, n < 10 ? -1.0f : 0.0f, 0.05f, 0.0f, yL, yR);
        ASSERT_EQ (yL, 0.0f) << n;
        ASSERT_EQ (yR, 0.0f) << n;
    }
}

TEST (GrainFilterStage, DelayIsClampedToLineAndAtLeastTwoSamples)
{
    struct Case
    {
        float seconds;
        int expectedDelay;
    };

    const Case cases[] = { { 0.0f, 2 }, { -1.0f, 2 }, { 5.0f, 998 }, { 1.0f, 998 }, { 0.5f, 499 } };

    for (const auto& c : cases)
    {
        auto bands = flatColourBands();
        GrainFilterStage stage (1000, bands, kRate);
        float yL = 0.0f, yR = 0.0f;

        for (int n = 0; n < 5; ++n)
            stage.process (0.0f, 0.0f, c.seconds, 0.5f, yL, yR);

        // The fifth call wrote at index 4 and read delay samples before it.
        EXPECT_EQ (stage.readIndex, (4 - c.expectedDelay + 1000) % 1000)
            << "seconds " << c.seconds;
    }
}

TEST (GrainFilterStage, ClearSilencesButKeepsPosition)
{
    auto bands = flatColourBands();
    GrainFilterStage stage (1000, bands, kRate);
    float yL = 0.0f, yR = 0.0f;

    for (int n = 0; n < 50; ++n)
        stage.process (1.0f, 1.0f, 0.01f, 0.9f, yL, yR);

    stage.clear();
    EXPECT_EQ (stage.writeIndex, 50);

    for (int n = 0; n < 2000; ++n)
    {
        stage.process (0.0f, 0.0f, 0.01f, 0.9f, yL, yR);
        ASSERT_NEAR (yL, 0.0f, 1.0e-6f) << n;
    }
}

// A span reads, filters and writes in passes where its delays allow it and sample by sample where a
// read would reach a slot the span has just written: either way every repeat is the sample path's.
TEST (GrainFilterStage, SpansRenderWhatSingleSamplesRender)
{
    auto render = [] (bool inSpans)
    {
        auto bands = flatColourBands();
        bands.getReference (0).setGain (-6.0f);
        bands.getReference (1).setGain (3.0f);
        GrainFilterStage stage (300, bands, kRate);

        // Spans of 1 to 64 samples; the delays sweep from 2 samples to the whole line, so some
        // spans are longer than their shortest delay and some reads wrap around the line.
        constexpr int kSpan = 64;
        std::vector<float> out;
        std::int32_t delays[kSpan];
        float feedbacks[kSpan], inLeft[kSpan], inRight[kSpan], yLeft[kSpan], yRight[kSpan];
        std::uint32_t noise = 1u;

        for (int n = 0, turn = 0; n < 6000; ++turn)
        {
            const int count = 1 + (turn * 37) % kSpan;

            for (int i = 0; i < count; ++i)
            {
                noise = noise * 1664525u + 1013904223u;
                inLeft[i] = (float) (noise >> 8) / 16777216.0f - 0.5f;
                inRight[i] = i % 3 == 0 ? 0.25f : -inLeft[i];
                delays[i] = 2 + (std::int32_t) ((n + i) / 7 % 297);
                feedbacks[i] = 0.9f - 0.0001f * (float) (n + i);
            }

            if (inSpans)
            {
                stage.processSpanAtDelays (inLeft, inRight, delays, feedbacks, count, yLeft, yRight);
            }
            else
            {
                for (int i = 0; i < count; ++i)
                    stage.processAtDelay (inLeft[i], inRight[i], delays[i], feedbacks[i], yLeft[i], yRight[i]);
            }

            out.insert (out.end(), yLeft, yLeft + count);
            out.insert (out.end(), yRight, yRight + count);
            n += count;
        }

        return out;
    };

    const auto bySample = render (false);
    const auto inSpans = render (true);
    ASSERT_EQ (bySample.size(), inSpans.size());

    for (size_t i = 0; i < bySample.size(); ++i)
        ASSERT_EQ (std::memcmp (&bySample[i], &inSpans[i], sizeof (float)), 0)
            << "first difference at value " << i << ": " << bySample[i] << " vs " << inSpans[i];
}
