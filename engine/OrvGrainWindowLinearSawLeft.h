#pragma once

#include "engine/IOrvGrainWindow.h"

#include <algorithm>

/*  Ramp up to a peak at twice the fade, then down to 0 at the grain's end: small fades give a
    sharp attack and a long decay, large ones a slow swell and a sudden stop.
*/
class OrvGrainWindowLinearSawLeft final : public IOrvGrainWindow
{
public:
    float getValue (std::int32_t index) const noexcept override
    {
        if (index <= peak)
            return std::min ((float) index * inverseRise, 1.0f);

        return std::min ((float) (length - index) * inverseFall, 1.0f);
    }

    /** getValue for `count` indices from `first` on, into `gains`, as a loop over locals that the
        compiler runs several indices at a time. */
    void getValues (std::int32_t first, float* gains, std::int32_t count) const noexcept
    {
        const std::int32_t top = peak, end = length;
        const float rise = inverseRise, fall = inverseFall;

        for (std::int32_t i = 0; i < count; ++i)
        {
            const std::int32_t index = first + i;
            gains[i] = std::min (select (index <= top, (float) index * rise, (float) (end - index) * fall), 1.0f);
        }
    }

    void init (std::int32_t newLength, std::int32_t fade) noexcept override
    {
        length = newLength;
        peak = 2 * fade;
        inverseRise = reciprocalOrZero (peak);
        inverseFall = reciprocalOrZero (length - peak);
    }

    std::int32_t getLength() const noexcept { return length; }
    std::int32_t getPeak() const noexcept { return peak; }

private:
    // A zero-length side is never walked (index 0 is skipped, the last index is never reached),
    // so 0 stands in for the infinite slope.
    static float reciprocalOrZero (std::int32_t n) noexcept { return n != 0 ? 1.0f / (float) n : 0.0f; }

    std::int32_t length = 1000;
    std::int32_t peak = 100;
    float inverseRise = 0.0f;
    float inverseFall = 0.0f;
};
