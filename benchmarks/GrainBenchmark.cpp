#include "engine/GrainEngine.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
constexpr float kRate = 44100.0f;

// A second of a 441 Hz tone, looped as the engine's input.
std::vector<float> toneSecond()
{
    std::vector<float> tone ((size_t) kRate);
    for (size_t n = 0; n < tone.size(); ++n)
        tone[n] = 0.25f * (float) std::sin (2.0 * 3.14159265358979323846 * 441.0 * (double) n / kRate);
    return tone;
}

// The grain knobs at their factory defaults: half size, no density, no detune, middle window,
// half feedback, flat colour.
void setDefaults (GrainParameters& params)
{
    params.grainSize = 0.5f;
    params.grainDensity = 0.0f;
    params.grainDetune = 0.0f;
    params.grainWindow = 0.5f;
    params.delayFeedback = 0.75f;
    params.delayColour = 0.0f;
}

void runPerSample (benchmark::State& state, float density)
{
    GrainEngine engine;
    engine.prepare (kRate);
    GrainParameters params;
    setDefaults (params);
    params.grainDensity = density;
    params.grainDetune = 0.3f;
    for (size_t s = 0; s < params.tunes.size(); ++s)
        params.tunes[s] = (float) ((int) s % 5 * 3 - 6);

    const auto tone = toneSecond();
    size_t n = 0;

    // Settle into the steady cloud before measuring.
    for (int i = 0; i < (int) kRate; ++i, n = (n + 1) % tone.size())
    {
        float l = tone[n], r = tone[n];
        engine.processSample (l, r, params);
    }

    for (auto _ : state)
    {
        float l = tone[n], r = tone[n];
        engine.processSample (l, r, params);
        benchmark::DoNotOptimize (l);
        benchmark::DoNotOptimize (r);
        n = n + 1 == tone.size() ? 0 : n + 1;
    }

    state.SetItemsProcessed (state.iterations());
}
} // namespace

static void BM_GrainEnginePerSampleDefaultDensity (benchmark::State& state) { runPerSample (state, 0.0f); }
BENCHMARK (BM_GrainEnginePerSampleDefaultDensity);

static void BM_GrainEnginePerSampleDensityOne (benchmark::State& state) { runPerSample (state, 1.0f); }
BENCHMARK (BM_GrainEnginePerSampleDensityOne);

// The plug-in's default cloud (unpitched grains of 0.2 s, ten voices) over blocks of 512 samples,
// fed sample by sample (0) or a block at a time (1). Items are samples.
static void BM_GrainEngineDefaultCloud (benchmark::State& state)
{
    GrainEngine engine;
    engine.prepare (48000.0f);
    GrainParameters params;
    setDefaults (params);
    params.grainSize = 0.4f;
    params.grainDensity = 0.5f;
    params.grainWindow = 0.25f;
    params.delayFeedback = 0.5f;
    const bool blocks = state.range (0) != 0;

    constexpr int kBlock = 512;
    const auto tone = toneSecond();
    std::vector<float> left (kBlock), right (kBlock), factors (kBlock, 1.0f), feedbacks (kBlock, 0.5f);
    size_t n = 0;

    const auto runBlock = [&] {
        for (int i = 0; i < kBlock; ++i, n = n + 1 == tone.size() ? 0 : n + 1)
            left[(size_t) i] = right[(size_t) i] = tone[n];

        if (blocks)
        {
            engine.processBlock (left.data(), right.data(), kBlock, params, factors.data(), feedbacks.data());
        }
        else
        {
            for (int i = 0; i < kBlock; ++i)
                engine.processSample (left[(size_t) i], right[(size_t) i], params);
        }
    };

    for (int i = 0; i < 100; ++i)
        runBlock();

    for (auto _ : state)
    {
        runBlock();
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
    }

    state.SetItemsProcessed (state.iterations() * kBlock);
}
BENCHMARK (BM_GrainEngineDefaultCloud)->ArgName ("blocks")->Arg (0)->Arg (1);

// A grain two octaves up takes three quarters of its source from the history at its start, through
// the voice's low-pass and resampler: the one moment of the section that costs more than a sample.
static void BM_GrainStartAtRatioFour (benchmark::State& state)
{
    GrainEngine engine;
    engine.prepare (kRate);
    GrainParameters params;
    setDefaults (params);
    for (auto& tune : params.tunes)
        tune = 24.0f;

    const auto tone = toneSecond();
    for (int i = 0; i < 2 * (int) kRate; ++i)
    {
        float l = tone[(size_t) i % tone.size()], r = l;
        engine.processSample (l, r, params);
    }

    const auto length = (std::int32_t) state.range (0);

    for (auto _ : state)
    {
        state.PauseTiming();
        engine.reset();
        state.ResumeTiming();

        benchmark::DoNotOptimize (engine.startGrain (1, length, params));
    }
}
BENCHMARK (BM_GrainStartAtRatioFour)->Arg (4410)->Arg (22050);

// A raised grain's low-pass while its cutoff glides to a new grain's: the sections are redesigned
// on every sample. Items are samples.
static void BM_GrainAntiAliasGlide (benchmark::State& state)
{
    GrainAntiAliasFilter filter;
    filter.setSampleRate (48000.0f);
    std::vector<float> input (256), output (256);
    for (size_t n = 0; n < input.size(); ++n)
        input[n] = 0.25f * (float) std::sin (0.05 * (double) n);

    // Past the fade-in of the first grain.
    for (int i = 0; i < 8; ++i)
        filter.processSpan (input.data(), output.data(), (int) input.size());

    float cutoff = 9000.0f;

    for (auto _ : state)
    {
        cutoff = cutoff > 8000.0f ? 7000.0f : 9500.0f;
        filter.restart();
        filter.setCutoff (cutoff);
        filter.processSpan (input.data(), output.data(), (int) input.size());
        benchmark::DoNotOptimize (output.data());
    }

    state.SetItemsProcessed (state.iterations() * (int64_t) input.size());
}
BENCHMARK (BM_GrainAntiAliasGlide);

// Two raised grains' low-passes over a span each, one after the other or side by side (the second
// as shadow work of the first, as the grain engine pairs them), each settled or gliding to a new
// cutoff. Items are samples of both.
static void BM_GrainAntiAliasPair (benchmark::State& state)
{
    const bool sideBySide = state.range (0) != 0;
    const bool firstGlides = state.range (1) != 0;
    const bool secondGlides = state.range (2) != 0;
    constexpr int kSpan = 256;

    GrainAntiAliasFilter first, second;
    std::vector<float> input (kSpan), outFirst (kSpan), outSecond (kSpan);
    for (size_t n = 0; n < input.size(); ++n)
        input[n] = 0.25f * (float) std::sin (0.05 * (double) n);

    for (auto* filter : { &first, &second })
    {
        filter->setSampleRate (48000.0f);
        filter->setCutoff (9000.0f);

        // Past the fade-in of the first grain, and settled.
        for (int i = 0; i < 40; ++i)
            filter->processSpan (input.data(), outFirst.data(), kSpan);
    }

    float cutoff = 9000.0f;

    for (auto _ : state)
    {
        cutoff = cutoff > 8000.0f ? 7000.0f : 9500.0f;

        for (auto [filter, glides] : { std::pair { &first, firstGlides }, std::pair { &second, secondGlides } })
        {
            if (glides)
            {
                filter->restart();
                filter->setCutoff (cutoff);
            }
        }

        if (sideBySide)
        {
            GrainAntiAliasFilter::Stepper stepper;
            second.prepareStepper (input.data(), outSecond.data(), kSpan, stepper);
            first.processSpan (input.data(), outFirst.data(), kSpan, stepper);

            if (! stepper.isDone())
                stepper.finish();
        }
        else
        {
            first.processSpan (input.data(), outFirst.data(), kSpan);
            second.processSpan (input.data(), outSecond.data(), kSpan);
        }

        benchmark::DoNotOptimize (outFirst.data());
        benchmark::DoNotOptimize (outSecond.data());
    }

    state.SetItemsProcessed (state.iterations() * 2 * kSpan);
}
BENCHMARK (BM_GrainAntiAliasPair)->ArgsProduct ({ { 0, 1 }, { 0, 1 }, { 0, 1 } })->ArgNames ({ "sideBySide", "firstGlides", "secondGlides" });
