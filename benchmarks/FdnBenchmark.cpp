// Per-sample cost of the delay-network core, alone and followed by the second tank on a second
// core (the engine's layout), at 44.1 and 96 kHz, in the build the processor picks (eightLane 1,
// where it has AVX2) and in the four-lane baseline (eightLane 0). Items processed = stereo
// samples; main() comes from benchmark_main.

#include "engine/FdnReverbCore.h"
#include "engine/Random16807.h"
#include "eq/CpuFeatures.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
constexpr int kBlockSize = 512;

std::vector<float> makeNoise (std::uint32_t seed, int count)
{
    Random16807 rng { seed };
    std::vector<float> noise ((size_t) count);

    for (auto& v : noise)
        v = 0.25f * rng.nextBipolar();

    return noise;
}

void FdnReverbCoreProcessSample (benchmark::State& state)
{
    const auto sampleRate = (float) state.range (0);
    const bool withSecondTank = state.range (1) != 0;
    CpuFeatures::allowFusedKernels (state.range (2) != 0);

    FdnReverbCore core;
    FdnReverbCore tank;
    core.prepare (sampleRate);
    tank.prepare (sampleRate);

    const auto inputL = makeNoise (1u, kBlockSize);
    const auto inputR = makeNoise (2u, kBlockSize);

    // Fill the lines first so the loop runs on a dense tail, not on zeros.
    for (int n = 0; n < (int) sampleRate; ++n)
    {
        float l = inputL[(size_t) (n % kBlockSize)], r = inputR[(size_t) (n % kBlockSize)];
        core.processSample (l, r, 0.8f, 0.25f);
        tank.processSecondTank (l, r, 0.8f, 0.25f);
    }

    for (auto _ : state)
    {
        for (int n = 0; n < kBlockSize; ++n)
        {
            float l = inputL[(size_t) n], r = inputR[(size_t) n];
            core.processSample (l, r, 0.8f, 0.25f);

            if (withSecondTank)
                tank.processSecondTank (l, r, 0.8f, 0.25f);

            benchmark::DoNotOptimize (l);
            benchmark::DoNotOptimize (r);
        }
    }

    state.SetItemsProcessed (state.iterations() * kBlockSize);
    CpuFeatures::allowFusedKernels (true);
}

void FdnReverbCoreSecondTankOnly (benchmark::State& state)
{
    const auto sampleRate = (float) state.range (0);
    FdnReverbCore tank;
    tank.prepare (sampleRate);
    const auto input = makeNoise (3u, kBlockSize);

    for (auto _ : state)
    {
        for (int n = 0; n < kBlockSize; ++n)
        {
            float l = input[(size_t) n], r = -l;
            tank.processSecondTank (l, r, 0.8f, 0.25f);
            benchmark::DoNotOptimize (l);
            benchmark::DoNotOptimize (r);
        }
    }

    state.SetItemsProcessed (state.iterations() * kBlockSize);
}
} // namespace

BENCHMARK (FdnReverbCoreProcessSample)
    ->ArgNames ({ "rate", "secondTank", "eightLane" })
    ->Args ({ 44100, 0, 1 })
    ->Args ({ 44100, 1, 1 })
    ->Args ({ 96000, 0, 1 })
    ->Args ({ 96000, 1, 1 })
    ->Args ({ 44100, 0, 0 })
    ->Args ({ 44100, 1, 0 });

BENCHMARK (FdnReverbCoreSecondTankOnly)->ArgName ("rate")->Arg (44100)->Arg (96000);
