#include "engine/PreDelayLine.h"

#include <algorithm>
#include <cstring>

int PreDelayLine::smallestPrimeAtLeast (int n) noexcept
{
    for (int candidate = std::max (n, 1);; ++candidate)
    {
        bool prime = true;
        for (int divisor = 2; (long long) divisor * divisor <= candidate; ++divisor)
            if (candidate % divisor == 0)
            {
                prime = false;
                break;
            }
        if (prime)
            return candidate;
    }
}

void PreDelayLine::prepare (float sampleRate)
{
    length = smallestPrimeAtLeast (std::max (1, (int) (kSeconds * (float) (int) sampleRate)));
    storage = UntouchedFloats ((size_t) length);
    span = std::min (length, kInitialSpan);
    writeIndex = 0;
    lastValue = 0.0f;
}

void PreDelayLine::clear() noexcept
{
    // Beyond the span nothing was written since prepare, or it was silenced when the span grew.
    std::fill (storage.data(), storage.data() + span, 0.0f);
    lastValue = 0.0f;
}

void PreDelayLine::widen (int offset) noexcept
{
    // A quarter more than asked, so a pre-delay gliding up widens a few times rather than every sample.
    const int wanted = std::max (offset + 1, offset + offset / 4);
    const int newSpan = std::min (length, wanted);
    if (newSpan <= span)
        return;

    // The oldest part of the ring (from the write position on) moves to the new end; the gap it
    // leaves is older than anything the ring held, and reads as silence.
    const int gap = newSpan - span;
    float* const data = storage.data();
    std::memmove (data + writeIndex + gap, data + writeIndex, (size_t) (span - writeIndex) * sizeof (float));
    std::fill (data + writeIndex, data + writeIndex + gap, 0.0f);
    span = newSpan;
}
