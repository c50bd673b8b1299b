#pragma once

#include "engine/FdnSimd.h"

#include <immintrin.h>

/*  Eight-lane (AVX2) forms of the delay-network core's arithmetic: both channels of a four-line
    group in one register, left in lanes 0-3 and right in lanes 4-7.

    Each lane performs exactly the float operations of the four-lane form in FdnSimd, in the same
    order, so the two builds render bit for bit alike. That is also why these are built for AVX2
    alone and never with FMA: a fused multiply-add rounds once where the four-lane form rounds
    twice. Only callers built for AVX2 (and picked through CpuFeatures) may use them.
*/
#define ORV_WIDE [[gnu::target ("avx2"), gnu::always_inline]] inline

namespace FdnSimdWide
{
using Float8 = __m256;
using Int8 = __m256i;
using FdnSimd::Float4;

ORV_WIDE Float8 broadcast (float x) noexcept { return _mm256_set1_ps (x); }

/** The same four values in both halves (a gain both channels share). */
ORV_WIDE Float8 both (const Float4& v) noexcept { return _mm256_broadcast_ps (&v); }

/** Left in the low half, right in the high half. */
ORV_WIDE Float8 join (Float4 left, Float4 right) noexcept
{
    return _mm256_insertf128_ps (_mm256_castps128_ps256 (left), right, 1);
}

ORV_WIDE Float4 leftOf (Float8 v) noexcept { return _mm256_castps256_ps128 (v); }
ORV_WIDE Float4 rightOf (Float8 v) noexcept { return _mm256_extractf128_ps (v, 1); }

template <int Lane>
ORV_WIDE Float8 splat (Float8 v) noexcept
{
    return _mm256_shuffle_ps (v, v, _MM_SHUFFLE (Lane, Lane, Lane, Lane));
}

/** Two 4x4 matrices by columns: the left channel's in the low halves, the right one's in the
    high halves. Kept as floats so that building one (at static initialisation, on any processor)
    needs no AVX. */
struct alignas (32) Columns
{
    float c[4][8];
};

inline Columns columnsOf (const ModulatedRotation::Matrix& left, const ModulatedRotation::Matrix& right) noexcept
{
    Columns m {};

    for (size_t column = 0; column < 4; ++column)
    {
        for (size_t row = 0; row < 4; ++row)
        {
            m.c[column][row] = left[row][column];
            m.c[column][4 + row] = right[row][column];
        }
    }

    return m;
}

/** FdnSimd::multiply on each half with its own matrix. */
ORV_WIDE Float8 multiply (const Columns& m, Float8 v) noexcept
{
    Float8 r = _mm256_mul_ps (_mm256_load_ps (m.c[0]), splat<0> (v));
    r = _mm256_add_ps (r, _mm256_mul_ps (_mm256_load_ps (m.c[1]), splat<1> (v)));
    r = _mm256_add_ps (r, _mm256_mul_ps (_mm256_load_ps (m.c[2]), splat<2> (v)));
    return _mm256_add_ps (r, _mm256_mul_ps (_mm256_load_ps (m.c[3]), splat<3> (v)));
}

ORV_WIDE Float8 select (Float8 mask, Float8 a, Float8 b) noexcept
{
    return _mm256_or_ps (_mm256_and_ps (mask, a), _mm256_andnot_ps (mask, b));
}

/** FdnSimd::sine on eight angles. */
ORV_WIDE Float8 sine (Float8 theta) noexcept
{
    const Float8 zero = _mm256_setzero_ps();
    const Float8 signBit = broadcast (-0.0f);

    const Float8 k = _mm256_cvtepi32_ps (_mm256_cvttps_epi32 (_mm256_mul_ps (theta, broadcast (ModulatedRotation::kInverseTwoPi))));
    const Float8 h = select (_mm256_cmp_ps (theta, zero, _CMP_LT_OS), broadcast (-0.5f), broadcast (0.5f));
    const Float8 u = _mm256_sub_ps (_mm256_mul_ps (_mm256_add_ps (k, h), broadcast (ModulatedRotation::kTwoPi)), theta);

    const Float8 absU = _mm256_andnot_ps (signBit, u);
    const Float8 a = _mm256_sub_ps (_mm256_mul_ps (broadcast (1.2732395f), u),
                                    _mm256_mul_ps (_mm256_mul_ps (broadcast (0.40528473f), u), absU));
    const Float8 s = select (_mm256_cmp_ps (u, zero, _CMP_LT_OS), broadcast (-1.0f), broadcast (1.0f));
    const Float8 a2 = _mm256_mul_ps (a, a);

    const Float8 inner = _mm256_sub_ps (broadcast (0.015124941f), _mm256_mul_ps (broadcast (0.0032225901f), a2));
    const Float8 poly = _mm256_add_ps (broadcast (0.20363937f), _mm256_mul_ps (a2, inner));
    return _mm256_add_ps (_mm256_mul_ps (broadcast (0.78444487f), a), _mm256_mul_ps (_mm256_mul_ps (s, a2), poly));
}

/** The (cos, sin) pairs of two rotations' angles, the first rotation's in the low half. */
struct Rotations
{
    Float8 c, s;
};

/** FdnSimd::rotationOf for two sets of four angles at once, the first rotation's in the low half. */
ORV_WIDE Rotations rotationsOf (Float8 angles) noexcept
{
    const Float8 negateRight = _mm256_castsi256_ps (_mm256_setr_epi32 (0, 0, (int) 0x80000000u, (int) 0x80000000u,
                                                                       0, 0, (int) 0x80000000u, (int) 0x80000000u));
    const Float8 turns = _mm256_xor_ps (angles, negateRight);

    const Float8 theta = _mm256_mul_ps (broadcast (ModulatedRotation::kTwoPi), turns);
    Float8 c = sine (_mm256_add_ps (theta, broadcast (ModulatedRotation::kHalfPi)));
    Float8 s = sine (theta);
    const Float8 lengthSquared = _mm256_add_ps (_mm256_mul_ps (c, c), _mm256_mul_ps (s, s));
    const Float8 correction = _mm256_sub_ps (broadcast (1.5f), _mm256_mul_ps (broadcast (0.5f), lengthSquared));
    return { _mm256_mul_ps (c, correction), _mm256_mul_ps (s, correction) };
}

/** FdnSimd::modulatedRotation on both channels: the left vector turned by pairs 0 and 1 of a
    rotation, the right one by pairs 2 and 3, then each through its own matrix. `Rotation` picks
    the rotation (the low or high half of `pairs`, or 0 for a four-lane FdnSimd::Rotation given
    in the low half). */
template <int Rotation>
ORV_WIDE Float8 modulatedRotation (Float8 c, Float8 s, const Columns& matrices, Float8 v) noexcept
{
    constexpr int o = 4 * Rotation;
    const Int8 pairs = _mm256_setr_epi32 (o, o, o + 1, o + 1, o + 2, o + 2, o + 3, o + 3);
    const Float8 cc = _mm256_permutevar8x32_ps (c, pairs);
    const Float8 ss = _mm256_permutevar8x32_ps (s, pairs);
    const Float8 swapped = _mm256_shuffle_ps (v, v, _MM_SHUFFLE (2, 3, 0, 1));

    const Float8 negateEven = _mm256_castsi256_ps (_mm256_setr_epi32 ((int) 0x80000000u, 0, (int) 0x80000000u, 0,
                                                                      (int) 0x80000000u, 0, (int) 0x80000000u, 0));
    return multiply (matrices, _mm256_add_ps (_mm256_mul_ps (cc, v), _mm256_xor_ps (_mm256_mul_ps (ss, swapped), negateEven)));
}
} // namespace FdnSimdWide
