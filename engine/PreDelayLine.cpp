#include "engine/PreDelayLine.h"

#include <algorithm>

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
    buffer.assign ((size_t) length, 0.0f);
    writeIndex = 0;
    lastValue = 0.0f;
}

void PreDelayLine::clear() noexcept
{
    std::fill (buffer.begin(), buffer.end(), 0.0f);
    lastValue = 0.0f;
}
