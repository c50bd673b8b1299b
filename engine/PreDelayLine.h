#pragma once

#include "engine/UntouchedFloats.h"

#include <cstddef>

/*  Ten seconds of one channel, for the pre-delay. The length is the smallest prime not below ten
    times the sample rate, so the line never shares a period with the delay-network lines, and the
    delay maps onto that length.

    The ring itself spans only as far back as the reads have reached: most settings delay by a
    fraction of a second, and ten seconds are 1.9 MB a channel at 48 kHz, 7.7 MB at 192 kHz. The
    whole length is reserved at prepare as untouched memory, so a read further back widens the
    ring in place on the audio thread, without an allocation; what the narrower ring no longer
    held reads as silence.
*/
class PreDelayLine
{
public:
    static constexpr float kSeconds = 10.0f;

    // The span a prepared line starts with: 85 ms at 48 kHz.
    static constexpr int kInitialSpan = 4096;

    void prepare (float sampleRate);
    void clear() noexcept;

    // Reads the sample `offset` samples back (1 .. length - 1), then writes the new one.
    float process (float input, int offset) noexcept
    {
        if (offset >= span)
            widen (offset);

        int readIndex = writeIndex - offset;
        if (readIndex < 0)
            readIndex += span;
        lastValue = storage[(size_t) readIndex];
        storage[(size_t) writeIndex] = input;
        if (++writeIndex >= span)
            writeIndex = 0;
        return lastValue;
    }

    int getLength() const noexcept { return length; }

    // How many samples back the ring holds now (at most the length).
    int getSpan() const noexcept { return span; }

    static int smallestPrimeAtLeast (int n) noexcept;

private:
    void widen (int offset) noexcept;

    UntouchedFloats storage { 1 };
    int length = 1;
    int span = 1;
    int writeIndex = 0;
    float lastValue = 0.0f;
};
