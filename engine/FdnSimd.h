#pragma once

#include "engine/ModulatedRotation.h"

#include <emmintrin.h>

#include <array>

/*  Four-lane (SSE2) forms of the delay-network core's per-sample arithmetic: one lane per line of
    a four-line group, or per angle of a rotation.

    Every function performs the same float operations in the same order as the scalar forms in
    ModulatedRotation (products summed left to right, the same polynomial steps), so the network
    renders bit for bit as before; only the number of instructions changes. x86-64 always has
    SSE2, and the build has no FMA contraction, so nothing here rounds differently.
*/
namespace FdnSimd
{
using Float4 = __m128;
using Int4 = __m128i;

inline Float4 broadcast (float x) noexcept { return _mm_set1_ps (x); }
inline Float4 load (const float* p) noexcept { return _mm_load_ps (p); }
inline Float4 load (const std::array<float, 4>& a) noexcept { return _mm_loadu_ps (a.data()); }

template <int Lane>
inline Float4 splat (Float4 v) noexcept
{
    return _mm_shuffle_ps (v, v, _MM_SHUFFLE (Lane, Lane, Lane, Lane));
}

/** ((v0 + v1) + v2) + v3, the order of the scalar sum, without a round trip through memory. */
inline float sumInOrder (Float4 v) noexcept
{
    const Float4 v1 = _mm_shuffle_ps (v, v, _MM_SHUFFLE (1, 1, 1, 1));
    const Float4 v2 = _mm_movehl_ps (v, v);
    const Float4 v3 = _mm_shuffle_ps (v, v, _MM_SHUFFLE (3, 3, 3, 3));
    return _mm_cvtss_f32 (_mm_add_ss (_mm_add_ss (_mm_add_ss (v, v1), v2), v3));
}

/** `a` where the mask is set, `b` elsewhere. */
inline Float4 select (Float4 mask, Float4 a, Float4 b) noexcept
{
    return _mm_or_ps (_mm_and_ps (mask, a), _mm_andnot_ps (mask, b));
}

/** x > 0 ? (x < 1 ? x : 1) : 0 per lane (NaN falls to 0), like the scalar limit. */
inline Float4 limitToUnit (Float4 x) noexcept
{
    const Float4 belowOne = _mm_min_ps (x, broadcast (1.0f)); // (x < 1) ? x : 1
    return _mm_and_ps (_mm_cmpgt_ps (x, _mm_setzero_ps()), belowOne);
}

/** A row-major 4x4 matrix stored by columns, so M x v is four broadcasts and products. */
struct Columns
{
    Float4 c0, c1, c2, c3;
};

inline Columns columnsOf (const ModulatedRotation::Matrix& m) noexcept
{
    return { _mm_setr_ps (m[0][0], m[1][0], m[2][0], m[3][0]),
             _mm_setr_ps (m[0][1], m[1][1], m[2][1], m[3][1]),
             _mm_setr_ps (m[0][2], m[1][2], m[2][2], m[3][2]),
             _mm_setr_ps (m[0][3], m[1][3], m[2][3], m[3][3]) };
}

/** M x v with each row summed in column order, as ModulatedRotation::multiply does. */
inline Float4 multiply (const Columns& m, Float4 v) noexcept
{
    Float4 r = _mm_mul_ps (m.c0, splat<0> (v));
    r = _mm_add_ps (r, _mm_mul_ps (m.c1, splat<1> (v)));
    r = _mm_add_ps (r, _mm_mul_ps (m.c2, splat<2> (v)));
    return _mm_add_ps (r, _mm_mul_ps (m.c3, splat<3> (v)));
}

/** ModulatedRotation::sine on four angles. */
inline Float4 sine (Float4 theta) noexcept
{
    const Float4 zero = _mm_setzero_ps();
    const Float4 signBit = broadcast (-0.0f);

    const Float4 k = _mm_cvtepi32_ps (_mm_cvttps_epi32 (_mm_mul_ps (theta, broadcast (ModulatedRotation::kInverseTwoPi))));
    const Float4 h = select (_mm_cmplt_ps (theta, zero), broadcast (-0.5f), broadcast (0.5f));
    const Float4 u = _mm_sub_ps (_mm_mul_ps (_mm_add_ps (k, h), broadcast (ModulatedRotation::kTwoPi)), theta);

    const Float4 absU = _mm_andnot_ps (signBit, u);
    const Float4 a = _mm_sub_ps (_mm_mul_ps (broadcast (1.2732395f), u),
                                 _mm_mul_ps (_mm_mul_ps (broadcast (0.40528473f), u), absU));
    const Float4 s = select (_mm_cmplt_ps (u, zero), broadcast (-1.0f), broadcast (1.0f));
    const Float4 a2 = _mm_mul_ps (a, a);

    const Float4 inner = _mm_sub_ps (broadcast (0.015124941f), _mm_mul_ps (broadcast (0.0032225901f), a2));
    const Float4 poly = _mm_add_ps (broadcast (0.20363937f), _mm_mul_ps (a2, inner));
    return _mm_add_ps (_mm_mul_ps (broadcast (0.78444487f), a), _mm_mul_ps (_mm_mul_ps (s, a2), poly));
}

/** The unit-length (cos, sin) pairs of ModulatedRotation::unitCosSin for four angles in turns. */
inline void unitCosSin (Float4 turns, Float4& c, Float4& s) noexcept
{
    const Float4 theta = _mm_mul_ps (broadcast (ModulatedRotation::kTwoPi), turns);
    c = sine (_mm_add_ps (theta, broadcast (ModulatedRotation::kHalfPi)));
    s = sine (theta);
    const Float4 lengthSquared = _mm_add_ps (_mm_mul_ps (c, c), _mm_mul_ps (s, s));
    const Float4 correction = _mm_sub_ps (broadcast (1.5f), _mm_mul_ps (broadcast (0.5f), lengthSquared));
    c = _mm_mul_ps (c, correction);
    s = _mm_mul_ps (s, correction);
}

/** Rotation of (v0, v1) by the pair in lane P and of (v2, v3) by the pair in lane Q. */
template <int P, int Q>
inline Float4 rotatePlanes (Float4 c, Float4 s, Float4 v) noexcept
{
    const Float4 cc = _mm_shuffle_ps (c, c, _MM_SHUFFLE (Q, Q, P, P));
    const Float4 ss = _mm_shuffle_ps (s, s, _MM_SHUFFLE (Q, Q, P, P));
    const Float4 swapped = _mm_shuffle_ps (v, v, _MM_SHUFFLE (2, 3, 0, 1));

    // Lanes 0 and 2 subtract the sine term; a - b and a + (-b) round alike.
    const Float4 negateEven = _mm_castsi128_ps (_mm_setr_epi32 ((int) 0x80000000u, 0, (int) 0x80000000u, 0));
    return _mm_add_ps (_mm_mul_ps (cc, v), _mm_xor_ps (_mm_mul_ps (ss, swapped), negateEven));
}

/** The (cos, sin) pairs of a modulatedRotation's four angles (a, b, c, d): lanes 0 and 1 turn
    the left vector, lanes 2 and 3 the right one (negated here, as the scalar form does). */
struct Rotation
{
    Float4 c, s;
};

inline Rotation rotationOf (Float4 angles) noexcept
{
    const Float4 negateRight = _mm_castsi128_ps (_mm_setr_epi32 (0, 0, (int) 0x80000000u, (int) 0x80000000u));
    Rotation r;
    unitCosSin (_mm_xor_ps (angles, negateRight), r.c, r.s);
    return r;
}

inline void modulatedRotation (const Rotation& r, const Columns& leftMatrix, const Columns& rightMatrix,
                               Float4 leftIn, Float4 rightIn, Float4& leftOut, Float4& rightOut) noexcept
{
    leftOut = multiply (leftMatrix, rotatePlanes<0, 1> (r.c, r.s, leftIn));
    rightOut = multiply (rightMatrix, rotatePlanes<2, 3> (r.c, r.s, rightIn));
}

/** modulatedRotation with the four angles (a, b, c, d) in one register. */
inline void modulatedRotation (Float4 angles, const Columns& leftMatrix, const Columns& rightMatrix,
                               Float4 leftIn, Float4 rightIn, Float4& leftOut, Float4& rightOut) noexcept
{
    modulatedRotation (rotationOf (angles), leftMatrix, rightMatrix, leftIn, rightIn, leftOut, rightOut);
}
} // namespace FdnSimd
