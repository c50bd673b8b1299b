#pragma once

#include "engine/IOrvGrainWindow.h"

#include <bit>
#include <cstdint>

/*  Raised cosine over the grain, 0.5 - 0.5 cos (2 pi i / length), from a refined parabolic sine so
    a grain sample costs a handful of multiplies instead of a library cosine. The accuracy is about
    3e-4, which is below anything a grain envelope can make audible. The fade is ignored.
*/
class OrvGrainWindowHann final : public IOrvGrainWindow
{
public:
    float getValue (std::int32_t index) const noexcept override { return valueAt (index, inverseLength); }

    /** getValue for `count` indices from `first` on, into `gains`: a loop the compiler can run
        several indices at a time (reading the length through `this` on every index, next to
        stores through a float pointer, it could not). */
    void getValues (std::int32_t first, float* gains, std::int32_t count) const noexcept
    {
        const float inverse = inverseLength;

        for (std::int32_t i = 0; i < count; ++i)
            gains[i] = valueAt (first + i, inverse);
    }

    void init (std::int32_t newLength, std::int32_t) noexcept override
    {
        length = newLength;
        inverseLength = newLength != 0 ? 1.0f / (float) newLength : 0.0f;
    }

    std::int32_t getLength() const noexcept { return length; }

private:
    static float valueAt (std::int32_t index, float inverseLength) noexcept
    {
        constexpr float twoPi = 6.2831855f;
        constexpr float halfPi = 1.5707964f;
        constexpr float inverseTwoPi = 0.15915494f;

        constexpr std::uint32_t signBit = 0x80000000u;

        // cos (p) = sin (p + pi/2); fold that phase into (-pi, pi] keeping its sine. The signs
        // below are set with bit operations, which the compiler runs several indices at a time
        // (a select between two sums it would not): -0.5 where x < 0, and 0.776 - 0.223 s, which
        // is 0.776 + (-(0.223 s)) to the bit, where y has its sign bit set.
        const float x = (float) index * twoPi * inverseLength + halfPi;
        const auto xNegative = x < 0.0f ? signBit : 0u;
        const float roundingOffset = std::bit_cast<float> (std::bit_cast<std::uint32_t> (0.5f) | xNegative);
        const float y = ((float) (std::int32_t) (x * inverseTwoPi) + roundingOffset) * twoPi - x;

        const float absY = y < 0.0f ? -y : y;
        const float s = 1.2732395f * y - 0.40528473f * y * absY;

        const auto ySign = std::bit_cast<std::uint32_t> (y) & signBit;
        const float q = 0.77633023f + std::bit_cast<float> (std::bit_cast<std::uint32_t> (0.2230851f * s) ^ ySign);

        return 0.5f - 0.5f * s * q;
    }

    std::int32_t length = 0;
    float inverseLength = 0.0f;
};
