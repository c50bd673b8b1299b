#pragma once

#include <cmath>

// The wet and dry knobs' gain curve, (20^v - 1) / 19: silence at the bottom, unity (0 dB) at the
// top, and a travel that reads roughly evenly in dB in between.
inline float mixGain (float v) noexcept
{
    constexpr float ln20 = 2.9957323f;
    constexpr float oneOver19 = 0.05263158f;
    return std::exp (v * ln20) * oneOver19 - oneOver19;
}
