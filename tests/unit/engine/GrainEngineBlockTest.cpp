/*
 * Checks that GrainEngine renders a block exactly as it renders the same input one sample at a
 * time. Two engines are built right after the seed counter restarts, so both draw the same seeds.
 * They get the same base parameters with one named setting applied, and the same stereo input. One
 * is fed through processSample, with the delay factor and feedback written into its parameters
 * before each sample. The other is fed through processBlock in runs of the given lengths, with
 * pointers into the same factor and feedback arrays. Every output sample is compared by bytes,
 * then the voice count and the sync phase and step index left in the parameters.
 */
#include "engine/GrainEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace
{
constexpr float kRate = 48000.0f;

// Every engine made after restartSeeds() draws the same seeds.
int seedCounter = 0;
void restartSeeds() { seedCounter = 0; }
// The first call after a restart returns 7 + 2 × 1 = 9, then 11, 13 and so on, so every engine
// made straight after restartSeeds draws the same run.
int sameSeeds() { return 7 + 2 * (++seedCounter); }

struct Setting
{
    const char* name;
    // Runs after the base values are set below, so a setting overrides grain size, density, window
    // or sequence length.
    std::function<void (GrainParameters&)> apply;
};

// Bursts of noise over a slow sine, different on the two sides, with gaps of silence.
std::vector<float> makeInput (int samples, int channel)
{
    std::vector<float> x ((size_t) samples);
    // The channel offsets the start state, so left and right carry different noise.
    std::uint32_t state = 2463534242u + (std::uint32_t) channel;

    for (int n = 0; n < samples; ++n)
    {
        // Three shift-and-xor steps advance the state; from a fixed start every call to makeInput
        // yields the same sequence.
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // Noise is on for two stretches of 4000 samples and off for the third: samples 0 to 7999
        // carry noise, 8000 to 11999 only the sine.
        const bool burst = (n / 4000) % 3 != 2;
        const float noise = (float) (std::int32_t) state * 4.656613e-10f;
        x[(size_t) n] = 0.3f * (float) std::sin (0.01 * n + channel) + (burst ? 0.5f * noise : 0.0f);
    }

    return x;
}

// Two engines drawn from the same seeds, one fed sample by sample, one in runs of the given
// lengths (cycled); the smoothed delay values move every sample, as the engine's smoothers do.
void expectBlocksRenderAsSamples (const Setting& setting, const std::vector<int>& runs)
{
    // Installed for the whole function, so both engines below are constructed while this source is
    // active.
    Random16807::ScopedSeedSource seeds { &sameSeeds };

    // Seeds restart before each engine is constructed, which is what makes the two engines' draws
    // match.
    auto make = [] (std::unique_ptr<GrainEngine>& engine, std::unique_ptr<GrainParameters>& params) {
        restartSeeds();
        engine = std::make_unique<GrainEngine>();
        engine->prepare (kRate);
        params = std::make_unique<GrainParameters>();
    };

    std::unique_ptr<GrainEngine> bySample, byBlock;
    std::unique_ptr<GrainParameters> sampleParams, blockParams;
    make (bySample, sampleParams);
    make (byBlock, blockParams);

    for (auto* p : { sampleParams.get(), blockParams.get() })
    {
        p->grainSize = 0.2f;
        p->grainDensity = 0.5f;
        p->grainWindow = 0.25f;
        p->sequenceLength = 4;
        setting.apply (*p);
    }

    // Three seconds, 144000 samples.
    const int total = 3 * (int) kRate;
    const auto inLeft = makeInput (total, 0);
    const auto inRight = makeInput (total, 1);
    std::vector<float> factors ((size_t) total), feedbacks ((size_t) total);
    for (int n = 0; n < total; ++n)
    {
        // The factor moves between 0.5 and 1.5 and the feedback between 0.3 and 0.9, changing a
        // little every sample.
        factors[(size_t) n] = 1.0f + 0.5f * (float) std::sin (0.0003 * n);
        feedbacks[(size_t) n] = 0.6f + 0.3f * (float) std::sin (0.0002 * n);
    }

    std::vector<float> sampleLeft = inLeft, sampleRight = inRight;
    for (int n = 0; n < total; ++n)
    {
        sampleParams->delayTimeFactor = factors[(size_t) n];
        sampleParams->delayFeedback = feedbacks[(size_t) n];
        bySample->processSample (sampleLeft[(size_t) n], sampleRight[(size_t) n], *sampleParams);
    }

    std::vector<float> blockLeft = inLeft, blockRight = inRight;
    // Each run is clipped to what is left: with runs of 512, 281 full runs cover 143872 samples
    // and a last run of 128 ends the signal.
    for (int n = 0, r = 0; n < total; ++r)
    {
        const int length = std::min (runs[(size_t) r % runs.size()], total - n);
        byBlock->processBlock (blockLeft.data() + n, blockRight.data() + n, length, *blockParams,
                               factors.data() + n, feedbacks.data() + n);
        n += length;
    }

    // Without any grain output, matching silence would prove nothing, so the setting must actually
    // sound.
    bool anyGrain = false;
    for (int n = 0; n < total && ! anyGrain; ++n)
        anyGrain = sampleLeft[(size_t) n] != 0.0f;
    EXPECT_TRUE (anyGrain) << setting.name;

    for (int n = 0; n < total; ++n)
    {
        // memcmp compares bit patterns, so even a sign difference on zero counts as a mismatch.
        ASSERT_EQ (std::memcmp (&sampleLeft[(size_t) n], &blockLeft[(size_t) n], sizeof (float)), 0)
            << setting.name << ": left differs at sample " << n;
        ASSERT_EQ (std::memcmp (&sampleRight[(size_t) n], &blockRight[(size_t) n], sizeof (float)), 0)
            << setting.name << ": right differs at sample " << n;
    }

    // The engines must also end in the same state, including what they wrote back into their
    // parameters.
    EXPECT_EQ (bySample->getNumActiveVoices(), byBlock->getNumActiveVoices()) << setting.name;
    EXPECT_EQ (sampleParams->syncPhase, blockParams->syncPhase) << setting.name;
    EXPECT_EQ (sampleParams->grainStepIndex, blockParams->grainStepIndex) << setting.name;
}
} // namespace

TEST (GrainEngineBlock, RendersExactlyAsSampleBySample)
{
    const Setting settings[] = {
        { "unpitched, the default cloud", [] (GrainParameters&) {} },
        { "unpitched, dense and tiny grains", [] (GrainParameters& p) { p.grainDensity = 1.0f; p.grainSize = 0.0f; } },
        { "unpitched, large grains", [] (GrainParameters& p) { p.grainSize = 1.0f; p.grainDensity = 0.2f; } },
        { "rectangle window", [] (GrainParameters& p) { p.grainWindow = 0.0f; } },
        { "ramp window", [] (GrainParameters& p) { p.grainWindow = 0.7f; } },
        { "Hann window", [] (GrainParameters& p) { p.grainWindow = 1.0f; } },
        { "detuned", [] (GrainParameters& p) { p.grainDetune = 0.6f; } },
        { "steps up, down and unpitched", [] (GrainParameters& p) {
              p.tunes[0] = 12.0f;
              p.tunes[1] = -7.0f;
              p.tunes[2] = 0.0f;
              p.tunes[3] = 24.0f;
          } },
        { "random steps", [] (GrainParameters& p) {
              p.playMode = 1;
              p.tunes[1] = 5.0f;
              p.tunes[3] = -12.0f;
          } },
        { "synced to the grid", [] (GrainParameters& p) {
              p.grainSync = true;
              p.syncPhaseIncrement = 1.0f / 1500.0f;
              p.syncRestarted = true;
          } },
        { "synced, grid faster than the voices", [] (GrainParameters& p) {
              p.grainSync = true;
              p.syncPhaseIncrement = 1.0f / 37.0f;
              p.tunes[1] = 3.0f;
          } },
        { "coloured delay", [] (GrainParameters& p) { p.delayColour = -0.7f; } },
    };

    for (const auto& setting : settings)
    {
        // One steady block length, then an irregular cycle with single samples and runs longer
        // than 512.
        expectBlocksRenderAsSamples (setting, { 512 });
        expectBlocksRenderAsSamples (setting, { 1, 7, 300, 64, 1000, 2 });
    }
}
