#pragma once

#include "engine/IOrvGrainWindow.h"

#include <bit>

/*  Raised cosine over the grain, 0.5 - 0.5 cos (2 pi i / length), from a refined parabolic sine so
    a grain sample costs a handful of multiplies instead of a library cosine. The accuracy is about
    3e-4, which is below anything a grain envelope can make audible. The fade is ignored.
*/
class OrvGrainWindowHann final : public IOrvGrainWindow
{
public:
    float getValue (std::int32_t index) const noexcept override
    {
        constexpr float twoPi = 6.2831855f;
        constexpr float halfPi = 1.5707964f;
        constexpr float inverseTwoPi = 0.15915494f;

        // cos (p) = sin (p + pi/2); fold that phase into (-pi, pi] keeping its sine.
        const float x = (float) index * twoPi * inverseLength + halfPi;
        const float roundingOffset = x < 0.0f ? -0.5f : 0.5f;
        const float y = ((float) (std::int32_t) (x * inverseTwoPi) + roundingOffset) * twoPi - x;

        const float absY = y < 0.0f ? -y : y;
        const float s = 1.2732395f * y - 0.40528473f * y * absY;

        const bool negative = (std::bit_cast<std::uint32_t> (y) & 0x80000000u) != 0;
        const float q = negative ? 0.77633023f - 0.2230851f * s : 0.77633023f + 0.2230851f * s;

        return 0.5f - 0.5f * s * q;
    }

    void init (std::int32_t newLength, std::int32_t) noexcept override
    {
        length = newLength;
        inverseLength = newLength != 0 ? 1.0f / (float) newLength : 0.0f;
    }

    std::int32_t getLength() const noexcept { return length; }

private:
    std::int32_t length = 0;
    float inverseLength = 0.0f;
};
