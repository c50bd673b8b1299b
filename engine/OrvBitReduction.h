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

// Nearest integer, ties to even, as the FPU rounds by default.
inline float roundToEven (float y) noexcept
{
    return std::nearbyint (y);
}
