#include "eq/CpuFeatures.h"
#include "eq/EqFilterAdvanced.h"
#include "eq/EqFilterSimple.h"
#include "eq/OrvParametricEq.h"
#include "eq/StateVariableFilter.h"

#include <benchmark/benchmark.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

namespace
{
constexpr float kRate = 48000.0f;

// Cheap deterministic noise so the filters never see a constant input.
struct Noise
{
    uint32_t state = 1u;

    float next()
    {
        state = state * 1664525u + 1013904223u;
        return static_cast<float> (static_cast<int32_t> (state)) * 4.656613e-10f;
    }
};

void configure (EqSetting& band, int type, int slope, float frequency, float gain)
{
    band.setType (type);
    band.setSlope (slope);
    band.setFrequency (frequency);
    band.setQ (1.0f);
    band.setGain (gain);
    band.changeOn (true);
    band.setEnabled (true);
}

// One user band of every type and slope, settled, per stereo sample.
void oneUserBand (benchmark::State& state)
{
    // The host flushes denormals before the EQ runs; so does this.
    const juce::ScopedNoDenormals noDenormals;
    const int type = static_cast<int> (state.range (0));
    const int slope = static_cast<int> (state.range (1));

    EqSetting band;
    configure (band, type, slope, 1000.0f, 6.0f);

    // Slope is written directly: notch and tilt would drop it through the type rules.
    band.slope = slope;
    band.markDirty();

    EqFilterAdvanced filter (band);
    filter.setSampleRate (kRate);

    Noise noise;

    for (int i = 0; i < static_cast<int> (kRate); ++i)
    {
        float l = noise.next(), r = noise.next();
        filter.processStereoSample (l, r);
    }

    for (auto _ : state)
    {
        float l = noise.next(), r = noise.next();
        filter.processStereoSample (l, r);
        benchmark::DoNotOptimize (l);
        benchmark::DoNotOptimize (r);
    }

    state.SetItemsProcessed (state.iterations());
}

// The reverb's own classic band (grain colour filter, voice low-pass), per stereo sample.
void oneSimpleBand (benchmark::State& state)
{
    const juce::ScopedNoDenormals noDenormals;
    EqSetting band;
    configure (band, static_cast<int> (state.range (0)), static_cast<int> (state.range (1)), 1000.0f, -3.0f);
    EqFilterSimple<StateVariableFilter> filter (band);
    filter.setSampleRate (kRate);

    Noise noise;

    for (auto _ : state)
    {
        float l = noise.next(), r = noise.next();
        filter.processStereoSample (l, r);
        benchmark::DoNotOptimize (l);
        benchmark::DoNotOptimize (r);
    }

    state.SetItemsProcessed (state.iterations());
}

// The heaviest user EQ: five flat-top bells at 96 dB per octave with dynamic mode on, which redesigns
// every band every sample.
void fiveDynamicFlatTopBands (benchmark::State& state)
{
    const juce::ScopedNoDenormals noDenormals;
    CpuFeatures::allowFusedKernels (state.range (0) != 0);
    juce::Array<EqSetting> bands;

    for (int i = 0; i < 5; ++i)
        bands.add (EqSetting());

    const float frequencies[] = { 80.0f, 300.0f, 1200.0f, 4000.0f, 12000.0f };

    for (int i = 0; i < 5; ++i)
    {
        auto& band = bands.getReference (i);
        configure (band, 0, 5, frequencies[i], i % 2 == 0 ? 6.0f : -6.0f);
        band.setDynamicEnabled (true);
    }

    OrvParametricEq<EqFilterAdvanced> eq (bands);

    for (int i = 0; i < eq.getNumFilters(); ++i)
        eq.getFilter (i).setSampleRate (kRate);

    Noise noise;

    for (auto _ : state)
    {
        float l = noise.next(), r = noise.next();
        eq.processStereoSample (l, r);
        benchmark::DoNotOptimize (l);
        benchmark::DoNotOptimize (r);
    }

    state.SetItemsProcessed (state.iterations());
    CpuFeatures::allowFusedKernels (true);
}
} // namespace

BENCHMARK (oneUserBand)->ArgsProduct ({ benchmark::CreateDenseRange (0, 8, 1), benchmark::CreateDenseRange (0, 5, 1) })->ArgNames ({ "type", "slope" });
BENCHMARK (oneSimpleBand)->ArgsProduct ({ { 1, 2, 3 }, { 0, 2 } })->ArgNames ({ "type", "slope" });
BENCHMARK (fiveDynamicFlatTopBands)->Arg (0)->Arg (1)->ArgName ("fused");

