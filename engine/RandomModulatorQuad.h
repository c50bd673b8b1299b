#pragma once

#include "engine/FdnSimd.h"
#include "engine/FdnSimdWide.h"
#include "engine/RandomModulator.h"

#include <array>
#include <cstdint>

/*  Four RandomModulators ticked together, one SSE lane each, for the delay-network core, which
    ticks a whole group of four every time it ticks one.

    A lane follows its modulator step for step: the same counter and arrival tests, the same
    glide y := (y a + target) b and the same limit below 1, so every value, and with it every
    decision to draw a new target, is exactly the scalar one. Only a lane that draws leaves the
    vector path, through RandomModulator's own draw; that happens every few dozen ticks at most.

        RandomModulatorQuad quad;
        quad.assign (modulators);        // four modulators built (and seeded) the usual way
        FdnSimd::Float4 m = quad.tick(); // once per sample
        RandomModulator third = quad.get (2);

    tick() is allocation-free; assign() and get() copy whole modulators and are for set-up and tests.
*/
class RandomModulatorQuad
{
public:
    using Float4 = FdnSimd::Float4;
    using Int4 = FdnSimd::Int4;

    static constexpr int kLanes = 4;

    /** Takes over the four modulators' state, lane i from modulators[i]. */
    void assign (const std::array<RandomModulator, kLanes>& modulators) noexcept
    {
        for (int i = 0; i < kLanes; ++i)
            assign (i, modulators[(size_t) i]);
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

    /** RandomModulator::tick on all four lanes. */
    Float4 tick() noexcept
    {
        using FdnSimd::broadcast;

        auto* const counters = reinterpret_cast<Int4*> (counter);
        const Int4 old = _mm_load_si128 (counters);
        _mm_store_si128 (counters, _mm_add_epi32 (old, _mm_set1_epi32 (1)));

        const Float4 y = FdnSimd::load (value);
        Float4 t = FdnSimd::load (target);

        // old >= period is the complement of old < period; |t - y| clears the sign bit as std::abs does.
        const Int4 running = _mm_cmplt_epi32 (old, _mm_load_si128 (reinterpret_cast<const Int4*> (period)));
        const Float4 distance = _mm_andnot_ps (broadcast (-0.0f), _mm_sub_ps (t, y));
        const Float4 arrived = _mm_cmplt_ps (distance, broadcast (RandomModulator::kArrivalTolerance));
        const int draw = (~_mm_movemask_ps (_mm_castsi128_ps (running)) | _mm_movemask_ps (arrived)) & 0xf;

        if (draw != 0) [[unlikely]]
        {
            drawTargets (draw);
            t = FdnSimd::load (target);
        }

        const Float4 next = _mm_mul_ps (_mm_add_ps (_mm_mul_ps (y, FdnSimd::load (a)), t), FdnSimd::load (b));
        _mm_store_ps (value, next);

        // min (x, m) is x < m ? x : m, the scalar limit exactly.
        return _mm_min_ps (next, broadcast (Random16807::kLargestBelowOne));
    }

    /** tick() on two quads at once, `first`'s values in the low half: the same arithmetic per
        lane in one eight-lane register. Only for callers built for AVX2. */
    [[gnu::target ("avx2"), gnu::always_inline]] static FdnSimdWide::Float8 tick (RandomModulatorQuad& first,
                                                                                RandomModulatorQuad& second) noexcept
    {
        using namespace FdnSimdWide;

        const Int8 old = bothOf (first.counter, second.counter);
        split (_mm256_add_epi32 (old, _mm256_set1_epi32 (1)), first.counter, second.counter);

        const Float8 y = bothOf (first.value, second.value);
        Float8 t = bothOf (first.target, second.target);

        const Int8 running = _mm256_cmpgt_epi32 (bothOf (first.period, second.period), old);
        const Float8 distance = _mm256_andnot_ps (broadcast (-0.0f), _mm256_sub_ps (t, y));
        const Float8 arrived = _mm256_cmp_ps (distance, broadcast (RandomModulator::kArrivalTolerance), _CMP_LT_OS);
        const int draw = (~_mm256_movemask_ps (_mm256_castsi256_ps (running)) | _mm256_movemask_ps (arrived)) & 0xff;

        if (draw != 0) [[unlikely]]
        {
            if ((draw & 0xf) != 0)
                first.drawTargets (draw & 0xf);

            if ((draw >> 4) != 0)
                second.drawTargets (draw >> 4);

            t = bothOf (first.target, second.target);
        }

        const Float8 next = _mm256_mul_ps (_mm256_add_ps (_mm256_mul_ps (y, bothOf (first.a, second.a)), t),
                                           bothOf (first.b, second.b));
        split (next, first.value, second.value);

        return _mm256_min_ps (next, broadcast (Random16807::kLargestBelowOne));
    }

private:
    [[gnu::target ("avx2"), gnu::always_inline]] static FdnSimdWide::Float8 bothOf (const float (&low)[kLanes], const float (&high)[kLanes]) noexcept
    {
        return FdnSimdWide::join (FdnSimd::load (low), FdnSimd::load (high));
    }

    [[gnu::target ("avx2"), gnu::always_inline]] static FdnSimdWide::Int8 bothOf (const std::int32_t (&low)[kLanes], const std::int32_t (&high)[kLanes]) noexcept
    {
        return _mm256_inserti128_si256 (_mm256_castsi128_si256 (_mm_load_si128 (reinterpret_cast<const Int4*> (low))),
                                        _mm_load_si128 (reinterpret_cast<const Int4*> (high)), 1);
    }

    [[gnu::target ("avx2"), gnu::always_inline]] static void split (FdnSimdWide::Float8 v, float (&low)[kLanes], float (&high)[kLanes]) noexcept
    {
        _mm_store_ps (low, FdnSimdWide::leftOf (v));
        _mm_store_ps (high, FdnSimdWide::rightOf (v));
    }

    [[gnu::target ("avx2"), gnu::always_inline]] static void split (FdnSimdWide::Int8 v, std::int32_t (&low)[kLanes], std::int32_t (&high)[kLanes]) noexcept
    {
        _mm_store_si128 (reinterpret_cast<Int4*> (low), _mm256_castsi256_si128 (v));
        _mm_store_si128 (reinterpret_cast<Int4*> (high), _mm256_extracti128_si256 (v, 1));
    }

    // Out of line: the core ticks seven quads a sample, and their draws inlined would only crowd
    // the instruction cache.
    [[gnu::noinline, gnu::cold]] void drawTargets (int lanes) noexcept
    {
        for (int i = 0; i < kLanes; ++i)
        {
            if ((lanes & (1 << i)) != 0)
            {
                counter[i] = 0;
                RandomModulator::drawTarget (seed[i], period[i], target[i], length[i]);
            }
        }
    }

    // Ticked every sample: one register's worth each.
    alignas (16) std::int32_t counter[kLanes] {};
    alignas (16) std::int32_t period[kLanes] {};
    alignas (16) float target[kLanes] {};
    alignas (16) float value[kLanes] {};
    alignas (16) float a[kLanes] {};
    alignas (16) float b[kLanes] {};

    // Read only when a lane draws.
    std::uint32_t seed[kLanes] {};
    std::int32_t length[kLanes] {};

    // What get() needs besides the moving state (base length, rate, smoother set-up).
    std::array<RandomModulator, kLanes> settings {};
};
