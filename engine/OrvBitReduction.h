#pragma once

#include "engine/Random16807.h"

#include <cmath>
#include <cstdint>

// State of a bit-depth or sample-rate reduction: a dither noise source (the 16807 generator through
// a first-order difference, which tilts the noise towards high frequencies where it is least heard)
// and the held pair and phase of a sample-and-hold.
struct OrvBitReduction
{
    std::uint32_t seed = Random16807::drawSeed (12u);
    float noise = 0.0f;
    float heldLeft = 0.0f;
    float heldRight = 0.0f;
    float phase = 0.0f;

    float nextDither() noexcept
    {
        seed = Random16807::advance (seed);
        noise = (Random16807::toUnipolar (seed) - 0.5f - noise) * 0.5f;
        return noise;
    }

    // Holds the pair for 1/ratio samples; a ratio of 1 or more passes it through.
    void holdAtRatio (float& left, float& right, float ratio) noexcept
    {
        if (ratio >= 1.0f)
            return;
        phase += ratio;
        if (phase >= 1.0f)
        {
            heldLeft = left;
            heldRight = right;
            phase -= 1.0f;
        }
        else
        {
            left = heldLeft;
            right = heldRight;
        }
    }
};

// Nearest integer, ties to even, as the FPU rounds by default. std::nearbyint is a library call on
// plain x86-64 and this runs four times a sample; adding and taking away 2^23 rounds the same way,
// since floats in [2^23, 2^24) are spaced 1 apart, and from 2^23 up every float is whole already.
inline float roundToEven (float y) noexcept
{
    constexpr float kTwoTo23 = 0x1p23f;
    const float magnitude = std::abs (y);

    if (! (magnitude < kTwoTo23)) // NaN and infinities pass as nearbyint passes them
        return y;

    return std::copysign ((magnitude + kTwoTo23) - kTwoTo23, y);
}
