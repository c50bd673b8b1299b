#include "engine/GrainFilterStage.h"

#include <gtest/gtest.h>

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
