/*
 * Maps the knob amount to one of the thirteen shapes, sizes its fade from that entry's factor and
 * resets the walk that nextGain and nextGains read. The pointer list filled here serves only
 * getWindow, so shaping still works after clear.
 */
#include "engine/GrainWindowBank.h"

#include <algorithm>
#include <cmath>

GrainWindowBank::GrainWindowBank() noexcept
{
    for (size_t i = 0; i < (size_t) kNumPerShape; ++i)
    {
        windows[i] = &linearWindows[i];
        windows[i + (size_t) kNumPerShape] = &sawWindows[i];
    }

    windows[(size_t) kHannIndex] = &hannWindow;
}

void GrainWindowBank::selectWindow (float newAmount, std::int32_t length) noexcept
{
    amount = std::clamp (newAmount, 0.0f, 1.0f);
    // Rounds to the nearest entry: an amount of 0.5 gives floor (12 × 0.5 + 0.5) = 6, the first
    // ramp.
    windowIndex = (int) std::floor ((float) (kNumWindows - 1) * amount + 0.5f);

    const std::int32_t half = std::min (length / 2, length);
    const auto fade = (std::int32_t) std::floor ((float) half * fadeFactors[(size_t) windowIndex]);

    // Shape the concrete window the walk will read (the list may have been cleared).
    if (windowIndex < kNumPerShape)
        linearWindows[(size_t) windowIndex].init (length, fade);
    else if (windowIndex < kHannIndex)
        sawWindows[(size_t) (windowIndex - kNumPerShape)].init (length, fade);
    else
        hannWindow.init (length, fade);

    position = 0;
    windowLength = length;
    finished = false;
}

void GrainWindowBank::clear() noexcept
{
    windows.fill (nullptr);
}
