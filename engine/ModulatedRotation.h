#pragma once

#include <array>
#include <cmath>

/*  The slowly turning rotation that the delay-network core applies before some of its mixing
    matrices, with a polynomial sine and cosine cheap enough to run several times per sample.

    modulatedRotation rotates each 4-vector in two planes (elements 0/1 and 2/3) and multiplies
    the result by a fixed matrix:

        outL = ML x R(2 pi a, 2 pi b) x vL
        outR = MR x R(-2 pi c, -2 pi d) x vR

    with the angles a..d in turns (1.0 is a full circle). The outputs must not alias the inputs.

    The polynomial's sine and cosine are each within 4e-5 of the true values, but together they
    can give a pair whose length is up to 4e-5 off 1. Inside a feedback loop that error would
    repeat on every trip around the network and let a frozen tail creep up, so the rotation
    rescales each (cos, sin) pair to unit length (one Newton step; the pair is already close
    to 1, so the remaining error is below 1e-8). The rotation is then norm-preserving.
*/
namespace ModulatedRotation
{
using Matrix = std::array<std::array<float, 4>, 4>; // row-major
using Vector = std::array<float, 4>;

inline constexpr float kTwoPi = 6.2831855f;
inline constexpr float kInverseTwoPi = 0.15915494f;
inline constexpr float kHalfPi = 1.5707964f;

/** Polynomial sine of an angle in radians; within 4e-5 of the true value. */
inline float sine (float theta) noexcept
{
    // Fold into -pi..pi with the same sine: u = (k +- 1/2) 2 pi - theta.
    const auto k = (float) (int) (theta * kInverseTwoPi);
    const float h = theta < 0.0f ? -0.5f : 0.5f;
    const float u = (k + h) * kTwoPi - theta;

    const float a = 1.2732395f * u - 0.40528473f * u * std::abs (u);
    const float s = u < 0.0f ? -1.0f : 1.0f;
    const float a2 = a * a;
    return 0.78444487f * a + s * a2 * (0.20363937f + a2 * (0.015124941f - 0.0032225901f * a2));
}

inline float cosine (float theta) noexcept
{
    return sine (theta + kHalfPi);
}

/** Result = M x v, summing each row in column order. */
inline void multiply (const Matrix& m, const Vector& v, Vector& result) noexcept
{
    for (size_t r = 0; r < 4; ++r)
        result[r] = m[r][0] * v[0] + m[r][1] * v[1] + m[r][2] * v[2] + m[r][3] * v[3];
}

struct UnitPair
{
    float c, s;
};

inline UnitPair unitCosSin (float turns) noexcept
{
    const float theta = kTwoPi * turns;
    float c = cosine (theta);
    float s = sine (theta);
    const float correction = 1.5f - 0.5f * (c * c + s * s);
    return { c * correction, s * correction };
}

inline void rotateThenMix (float firstTurns, float secondTurns, const Matrix& m, const Vector& v, Vector& out) noexcept
{
    const auto p = unitCosSin (firstTurns);
    const auto q = unitCosSin (secondTurns);

    const Vector rotated { p.c * v[0] - p.s * v[1],
                           p.s * v[0] + p.c * v[1],
                           q.c * v[2] - q.s * v[3],
                           q.s * v[2] + q.c * v[3] };
    multiply (m, rotated, out);
}

inline void apply (float a, float b, float c, float d,
                   const Matrix& leftMatrix, const Matrix& rightMatrix,
                   const Vector& leftIn, const Vector& rightIn,
                   Vector& leftOut, Vector& rightOut) noexcept
{
    rotateThenMix (a, b, leftMatrix, leftIn, leftOut);
    rotateThenMix (-c, -d, rightMatrix, rightIn, rightOut);
}
} // namespace ModulatedRotation

/** The rotation as the core calls it; see ModulatedRotation::apply. */
inline void modulatedRotation (float a, float b, float c, float d,
                               const ModulatedRotation::Matrix& leftMatrix, const ModulatedRotation::Matrix& rightMatrix,
                               const ModulatedRotation::Vector& leftIn, const ModulatedRotation::Vector& rightIn,
                               ModulatedRotation::Vector& leftOut, ModulatedRotation::Vector& rightOut) noexcept
{
    ModulatedRotation::apply (a, b, c, d, leftMatrix, rightMatrix, leftIn, rightIn, leftOut, rightOut);
}
