/*
 * Checks that RandomModulatorQuad and RandomModulatorPair, which tick four or eight
 * RandomModulator instances as SIMD lanes, reproduce each scalar modulator bit for bit. A counting
 * seed source makes construction repeatable: resetting the counter before building the scalar set
 * and again before building the set handed to the vector type gives both the same seeds in the
 * same order. Each tick's lanes are compared with the scalar outputs by bit pattern, and
 * afterwards the per-lane state read back through get is compared field by field.
 */
#include "engine/Random16807.h"
#include "engine/RandomModulator.h"
#include "engine/RandomModulatorQuad.h"
#include "eq/CpuFeatures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace
{
// Read and advanced by countingSource; tests reset it before each set of constructions so the seed
// draws repeat.
int counterValue = 0;
int countingSource() { return ++counterValue; }

using Modulators = std::array<RandomModulator, 4>;

// Four modulators of different time scales, including one of length 0 (a new target every tick)
// and one short enough to draw every few dozen ticks.
Modulators makeModulators (float sampleRate)
{
    const float baseLengths[] = { 0.5f, 41.0f, 861.0f, 170012.0f };
    Modulators m;

    for (size_t i = 0; i < m.size(); ++i)
    {
        m[i] = RandomModulator (sampleRate);
        m[i].setBaseLength (baseLengths[i]);
    }

    return m;
}

std::array<float, 4> lanesOf (FdnSimd::Float4 v)
{
    // _mm_store_ps needs a 16-byte aligned destination.
    alignas (16) std::array<float, 4> x;
    _mm_store_ps (x.data(), v);
    return x;
}

bool sameBits (float a, float b)
{
    // Compares raw bits, so -0 and +0 count as different and identical NaNs count as equal, unlike
    // ==.
    return std::memcmp (&a, &b, sizeof (float)) == 0;
}

TEST (RandomModulatorQuad, EveryLaneTicksBitForBitLikeItsModulator)
{
    Random16807::ScopedSeedSource scope { &countingSource };

    for (const float rate : { 44100.0f, 48000.0f, 96000.0f })
    {
        counterValue = 0;
        auto scalar = makeModulators (rate);
        // Reset again so the quad's modulators draw exactly the seeds the scalar ones drew.
        counterValue = 0;
        RandomModulatorQuad quad;
        quad.assign (makeModulators (rate));

        for (int n = 0; n < 300000; ++n)
        {
            const auto lanes = lanesOf (quad.tick());

            for (size_t i = 0; i < 4; ++i)
            {
                const float expected = scalar[i].tick();
                // Scalar modulators are ticked in lane order after the quad, matching one quad
                // tick to one tick of each scalar.
                ASSERT_TRUE (sameBits (lanes[i], expected)) << "rate " << rate << ", tick " << n << ", lane " << i;
            }
        }

        // Beyond the outputs, every stored field of each lane must equal its scalar modulator's.
        for (int i = 0; i < 4; ++i)
        {
            const auto lane = quad.get (i);
            const auto& reference = scalar[(size_t) i];
            EXPECT_EQ (lane.getSeed(), reference.getSeed());
            EXPECT_EQ (lane.getPeriod(), reference.getPeriod());
            EXPECT_EQ (lane.getTarget(), reference.getTarget());
            EXPECT_EQ (lane.getValue(), reference.getValue());
            EXPECT_EQ (lane.getLength(), reference.getLength());
            EXPECT_EQ (lane.getBaseLength(), reference.getBaseLength());
        }
    }
}

TEST (RandomModulatorQuad, AModulatorTakenOutTicksOnAsItWould)
{
    Random16807::ScopedSeedSource scope { &countingSource };
    counterValue = 0;
    RandomModulatorQuad quad;
    quad.assign (makeModulators (48000.0f));

    for (int n = 0; n < 5000; ++n)
        quad.tick();

    // A modulator taken out of lane 1 after 5000 ticks must continue the lane's sequence when
    // ticked on its own.
    auto copy = quad.get (1);

    for (int n = 0; n < 5000; ++n)
        ASSERT_TRUE (sameBits (lanesOf (quad.tick())[1], copy.tick())) << n;
}
} // namespace

namespace
{
// Compiled for AVX2 so the 256-bit store is available; only called when the processor reports AVX2
// and FMA, into a 32-byte aligned array.
[[gnu::target ("avx2")]] std::array<float, 8> tickEightLanes (RandomModulatorPair& pair)
{
    alignas (32) std::array<float, 8> x;
    _mm256_store_ps (x.data(), pair.tickEight());
    return x;
}

TEST (RandomModulatorQuad, APairTicksBitForBitLikeItsModulatorsAlongEitherPath)
{
    // Two groups side by side, ticked as one (the eight-lane build, where the processor has it)
    // or a group at a time (the four-lane build), switching paths now and then as a host that
    // changes builds would: every lane stays its modulator.
    Random16807::ScopedSeedSource scope { &countingSource };
    counterValue = 0;
    auto first = makeModulators (48000.0f);
    auto second = makeModulators (96000.0f);
    // Reset so the pair's two sets draw the same seeds as first and second did.
    counterValue = 0;
    RandomModulatorPair pair;
    // The second argument is the first lane: the 48000 Hz set fills lanes 0 to 3, the 96000 Hz set
    // lanes 4 to 7.
    pair.assign (makeModulators (48000.0f), 0);
    pair.assign (makeModulators (96000.0f), 4);

    const bool wide = CpuFeatures::hasAvx2AndFma();

    for (int n = 0; n < 200000; ++n)
    {
        std::array<float, 8> lanes;

        // Every other block of 1000 ticks uses the eight-lane path when available, so state left
        // by one path must be picked up exactly by the other.
        if (wide && (n / 1000) % 2 == 0)
        {
            lanes = tickEightLanes (pair);
        }
        else
        {
            // tick<0> and tick<4> advance the lower and upper four lanes separately.
            const auto low = lanesOf (pair.tick<0>());
            const auto high = lanesOf (pair.tick<4>());
            std::copy (low.begin(), low.end(), lanes.begin());
            std::copy (high.begin(), high.end(), lanes.begin() + 4);
        }

        for (size_t i = 0; i < 4; ++i)
        {
            ASSERT_TRUE (sameBits (lanes[i], first[i].tick())) << "tick " << n << ", lane " << i;
            ASSERT_TRUE (sameBits (lanes[4 + i], second[i].tick())) << "tick " << n << ", lane " << 4 + i;
        }
    }

    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (pair.get (i).getSeed(), first[(size_t) i].getSeed());
        EXPECT_EQ (pair.get (4 + i).getSeed(), second[(size_t) i].getSeed());
        // Values are compared only for the upper group; seeds for both.
        EXPECT_EQ (pair.get (4 + i).getValue(), second[(size_t) i].getValue());
    }
}
} // namespace
