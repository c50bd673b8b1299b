#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>

// Cheap single-precision replacements for tan, exp2 and log2. Every gain-to-amplitude conversion of
// the EQ goes through these, so a band that moves every sample never touches the library pow.
// [7/6] Pade approximant of tan (Lambert's continued fraction); good to a few ulp up to about pi/2 - 0.1
// and still finite at pi/2, which is where a corner at Nyquist ends up.
inline float tanPade (float x) noexcept
{
    const float x2 = x * x;
    const float x4 = x2 * x2;
    const float x6 = x4 * x2;
    return x * (135135.0f - 17325.0f * x2 + 378.0f * x4 - x6)
           / (135135.0f - 62370.0f * x2 + 3150.0f * x4 - 28.0f * x6);
}

// 2^p after the fastapprox collection (relative error about 1e-4).
inline float fastPow2 (float p) noexcept
{
    const float offset = p < 0.0f ? 1.0f : 0.0f;
    const float clipped = std::max (p, -126.0f);
    const float z = clipped - static_cast<float> (static_cast<int64_t> (clipped)) + offset;
    const float scaled = 8388608.0f * (clipped + 121.274055f + 27.728024f / (4.8425255f - z) - 1.4901291f * z);
    const auto bits = static_cast<uint32_t> (static_cast<int64_t> (scaled));
    return std::bit_cast<float> (bits);
}

// log2(x) for positive finite x after the fastapprox collection (absolute error about 1e-4).
inline float fastLog2 (float x) noexcept
{
    const auto bits = std::bit_cast<uint32_t> (x);
    const float mantissa = std::bit_cast<float> ((bits & 0x007FFFFFu) | 0x3F000000u);
    const float y = static_cast<float> (bits) * 1.1920929e-7f;
    return y - 124.22552f - 1.4980303f * mantissa - 1.72588f / (0.35208872f + mantissa);
}

// The EQ's dB conversions. The constants are the ones the gain tables were built with, a hair off
// log2(10)/40 and log2(10)/20; keeping them keeps every design on the same curve.
constexpr float kStageAmplitudePerDb = 0.083046615f;
constexpr float kLinearGainPerDb = 0.16609323f;

// About 10^(gainDb / 40): the amplitude A of a state-variable stage.
inline float stageAmplitudeFromDb (float gainDb) noexcept { return fastPow2 (gainDb * kStageAmplitudePerDb); }

// About 10^(gainDb / 20).
inline float linearGainFromDb (float gainDb) noexcept { return fastPow2 (gainDb * kLinearGainPerDb); }

inline float fastSqrt (float a) noexcept { return fastPow2 (0.5f * fastLog2 (a)); }
