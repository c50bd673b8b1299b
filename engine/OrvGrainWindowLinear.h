#pragma once

#include "engine/IOrvGrainWindow.h"

#include <algorithm>

/*  Trapezoid: a linear fade-in over `fade` samples, flat at 1, a linear fade-out over the last
    `fade` samples. A fade of 0 is a rectangle.
*/
class OrvGrainWindowLinear final : public IOrvGrainWindow
{
public:
    float getValue (std::int32_t index) const noexcept override
    {
        if (fade == 0)
            return 1.0f;

        const float distanceFromEdge = (float) (index < half ? index : length - index);
        return std::min (distanceFromEdge * inverseFade, 1.0f);
    }

    /** getValue for `count` indices from `first` on, into `gains`, as a loop over locals that the
        compiler runs several indices at a time. */
    void getValues (std::int32_t first, float* gains, std::int32_t count) const noexcept
    {
        if (fade == 0)
        {
            std::fill (gains, gains + count, 1.0f);
            return;
        }

        const std::int32_t middle = half, end = length;
        const float inverse = inverseFade;

        for (std::int32_t i = 0; i < count; ++i)
        {
            const std::int32_t index = first + i;
            const float distanceFromEdge = select (index < middle, (float) index, (float) (end - index));
            gains[i] = std::min (distanceFromEdge * inverse, 1.0f);
        }
    }

    void init (std::int32_t newLength, std::int32_t newFade) noexcept override
    {
        length = newLength;
        half = newLength / 2; // once here rather than for every grain sample
        fade = newFade;
        inverseFade = newFade != 0 ? 1.0f / (float) newFade : 0.0f;
    }

    std::int32_t getLength() const noexcept { return length; }
    std::int32_t getFade() const noexcept { return fade; }

private:
    std::int32_t length = 1000;
    std::int32_t half = 500;
    std::int32_t fade = 100;
    float inverseFade = 0.0f;
};
