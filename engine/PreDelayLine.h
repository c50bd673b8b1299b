#pragma once

#include <cstddef>
#include <vector>

// Ten seconds of one channel, for the pre-delay. The length is the smallest prime not below ten
// times the sample rate, so the line never shares a period with the delay-network lines.
class PreDelayLine
{
public:
    static constexpr float kSeconds = 10.0f;

    void prepare (float sampleRate);
    void clear() noexcept;

    // Reads the sample `offset` samples back (1 .. length - 1), then writes the new one.
    float process (float input, int offset) noexcept
    {
        int readIndex = writeIndex - offset;
        if (readIndex < 0)
            readIndex += length;
        lastValue = buffer[(size_t) readIndex];
        buffer[(size_t) writeIndex] = input;
        if (++writeIndex >= length)
            writeIndex = 0;
        return lastValue;
    }

    int getLength() const noexcept { return length; }

    static int smallestPrimeAtLeast (int n) noexcept;

private:
    std::vector<float> buffer = std::vector<float> (1, 0.0f);
    int length = 1;
    int writeIndex = 0;
    float lastValue = 0.0f;
};
