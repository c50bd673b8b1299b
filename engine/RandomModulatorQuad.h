#pragma once

#include "engine/FdnSimd.h"
#include "engine/FdnSimdWide.h"
#include "engine/RandomModulator.h"

#include <array>
#include <cstdint>

/*  RandomModulators ticked together, one SIMD lane each, for the delay-network core, which ticks
    a whole group of four every time it ticks one: four lanes (RandomModulatorQuad) or eight
    (RandomModulatorPair, two groups side by side, which the eight-lane build ticks as one).

    A lane follows its modulator step for step: the same counter and arrival tests, the same
    glide y := (y a + target) b and the same limit below 1, so every value, and with it every
    decision to draw a new target, is exactly the scalar one. Only a lane that draws leaves the
    vector path, through RandomModulator's own draw; that happens every few dozen ticks at most.

        RandomModulatorQuad quad;
        quad.assign (modulators);        // four modulators built (and seeded) the usual way
        FdnSimd::Float4 m = quad.tick(); // once per sample
        RandomModulator third = quad.get (2);

        RandomModulatorPair pair;
        pair.assign (first, 0);          // lanes 0-3
        pair.assign (second, 4);         // lanes 4-7
        FdnSimd::Float4 m = pair.tick<4>(); // the second group alone, or
        FdnSimdWide::Float8 both = pair.tickEight(); // both (AVX2 callers only)

    A group ticks on one path only, a sample at a time; the ticks are allocation-free, assign()
    and get() copy whole modulators and are for set-up and tests.
*/
template <int Lanes>
class RandomModulatorLanes
{
public:
    using Float4 = FdnSimd::Float4;
    using Int4 = FdnSimd::Int4;

    static_assert (Lanes == 4 || Lanes == 8);
    static constexpr int kLanes = Lanes;

    /** Takes over four modulators' state, lane first + i from modulators[i]. */
    void assign (const std::array<RandomModulator, 4>& modulators, int first = 0) noexcept
    {
        for (int i = 0; i < 4; ++i)
            assign (first + i, modulators[(size_t) i]);
    }

    void assign (int lane, const RandomModulator& m) noexcept
    {
        settings[(size_t) lane] = m;
        counter[lane] = m.counter;
        period[lane] = m.period;
        target[lane] = m.target;
        value[lane] = m.smoother.y;
        a[lane] = m.smoother.a;
        b[lane] = m.smoother.b;
        seed[lane] = m.seed;
        length[lane] = m.length;
    }

    /** The modulator of one lane as it stands now. */
    RandomModulator get (int lane) const noexcept
    {
        RandomModulator m = settings[(size_t) lane];
        m.counter = counter[lane];
        m.period = period[lane];
        m.target = target[lane];
        m.smoother.y = value[lane];
        m.seed = seed[lane];
        return m;
    }

    /** RandomModulator::tick on the four lanes from First on. */
    template <int First = 0>
    Float4 tick() noexcept
    {
        static_assert (First == 0 || First == 4);
        static_assert (First + 4 <= Lanes);
        using FdnSimd::broadcast;

        auto* const counters = reinterpret_cast<Int4*> (counter + First);
        const Int4 old = _mm_load_si128 (counters);
        _mm_store_si128 (counters, _mm_add_epi32 (old, _mm_set1_epi32 (1)));

        const Float4 y = FdnSimd::load (value + First);
        Float4 t = FdnSimd::load (target + First);

        // old >= period is the complement of old < period; |t - y| clears the sign bit as std::abs does.
        const Int4 running = _mm_cmplt_epi32 (old, _mm_load_si128 (reinterpret_cast<const Int4*> (period + First)));
        const Float4 distance = _mm_andnot_ps (broadcast (-0.0f), _mm_sub_ps (t, y));
        const Float4 arrived = _mm_cmplt_ps (distance, broadcast (RandomModulator::kArrivalTolerance));
        const int draw = (~_mm_movemask_ps (_mm_castsi128_ps (running)) | _mm_movemask_ps (arrived)) & 0xf;

        if (draw != 0) [[unlikely]]
        {
            drawTargets (draw << First);
            t = FdnSimd::load (target + First);
        }

        const Float4 next = _mm_mul_ps (_mm_add_ps (_mm_mul_ps (y, FdnSimd::load (a + First)), t),
                                        FdnSimd::load (b + First));
        _mm_store_ps (value + First, next);

        // min (x, m) is x < m ? x : m, the scalar limit exactly.
        return _mm_min_ps (next, broadcast (Random16807::kLargestBelowOne));
    }

    /** tick<0>() and tick<4>() at once, lanes 0-3 in the low half: the same arithmetic per lane in
        one eight-lane register. Only for callers built for AVX2. */
    [[gnu::target ("avx2"), gnu::always_inline]] FdnSimdWide::Float8 tickEight() noexcept
        requires (Lanes == 8)
    {
        using namespace FdnSimdWide;

        auto* const counters = reinterpret_cast<Int8*> (counter);
        const Int8 old = _mm256_load_si256 (counters);
        _mm256_store_si256 (counters, _mm256_add_epi32 (old, _mm256_set1_epi32 (1)));

        const Float8 y = _mm256_load_ps (value);
        Float8 t = _mm256_load_ps (target);

        const Int8 running = _mm256_cmpgt_epi32 (_mm256_load_si256 (reinterpret_cast<const Int8*> (period)), old);
        const Float8 distance = _mm256_andnot_ps (broadcast (-0.0f), _mm256_sub_ps (t, y));
        const Float8 arrived = _mm256_cmp_ps (distance, broadcast (RandomModulator::kArrivalTolerance), _CMP_LT_OS);
        const int draw = (~_mm256_movemask_ps (_mm256_castsi256_ps (running)) | _mm256_movemask_ps (arrived)) & 0xff;

        if (draw != 0) [[unlikely]]
        {
            drawTargets (draw);
            t = _mm256_load_ps (target);
        }

        const Float8 next = _mm256_mul_ps (_mm256_add_ps (_mm256_mul_ps (y, _mm256_load_ps (a)), t), _mm256_load_ps (b));
        _mm256_store_ps (value, next);

        return _mm256_min_ps (next, broadcast (Random16807::kLargestBelowOne));
    }

private:
    // Out of line: the core ticks several groups a sample, and their draws inlined would only
    // crowd the instruction cache.
    [[gnu::noinline, gnu::cold]] void drawTargets (int lanes) noexcept
    {
        for (int i = 0; i < Lanes; ++i)
        {
            if ((lanes & (1 << i)) != 0)
            {
                counter[i] = 0;
                RandomModulator::drawTarget (seed[i], period[i], target[i], length[i]);
            }
        }
    }

    // Ticked every sample, each a register's worth (or two).
    alignas (32) std::int32_t counter[Lanes] {};
    alignas (32) std::int32_t period[Lanes] {};
    alignas (32) float target[Lanes] {};
    alignas (32) float value[Lanes] {};
    alignas (32) float a[Lanes] {};
    alignas (32) float b[Lanes] {};

    // Read only when a lane draws.
    std::uint32_t seed[Lanes] {};
    std::int32_t length[Lanes] {};

    // What get() needs besides the moving state (base length, rate, smoother set-up).
    std::array<RandomModulator, Lanes> settings {};
};

using RandomModulatorQuad = RandomModulatorLanes<4>;
using RandomModulatorPair = RandomModulatorLanes<8>;
