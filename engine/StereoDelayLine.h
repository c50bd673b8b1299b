#pragma once

#include <algorithm>
#include <vector>

/*  Two equally long circular buffers, one per channel, with one shared write position.

    The fields are public on purpose: the delay-network core runs its own two-tap reads straight
    on the buffers in its per-sample loop, and the grain engine reads its input history the same
    way. A line is built with its final length and replaced, never resized.

    Reading k samples back (1 <= k <= length) uses indexBack (k): the sample written k writes ago.
    Right after a write, the sample at writeIndex is the oldest one (length writes ago), the one
    the next write replaces.
*/
struct StereoDelayLine
{
    static constexpr int kMinimumLength = 3;

    StereoDelayLine() : StereoDelayLine (0) {}

    explicit StereoDelayLine (int requestedLength)
        : length (requestedLength >= 4 ? requestedLength : kMinimumLength),
          left ((size_t) length, 0.0f),
          right ((size_t) length, 0.0f)
    {
    }

    void clear() noexcept
    {
        std::fill (left.begin(), left.end(), 0.0f);
        std::fill (right.begin(), right.end(), 0.0f);
        writeIndex = 0;
        stateLeft = 0.0f;
        stateRight = 0.0f;
        loopStateLeft = 0.0f;
        loopStateRight = 0.0f;
    }

    void write (float l, float r) noexcept
    {
        left[(size_t) writeIndex] = l;
        right[(size_t) writeIndex] = r;

        if (++writeIndex >= length)
            writeIndex = 0;
    }

    int indexBack (int samplesBack) const noexcept
    {
        const int index = writeIndex - samplesBack;
        return index < 0 ? index + length : index;
    }

    int getLength() const noexcept { return length; }

    int length;
    std::vector<float> left;
    std::vector<float> right;
    int writeIndex = 0;

    // Interpolation states of the core's two-tap allpass read (the output taps' leaky read and the
    // loop's exact allpass read).
    float stateLeft = 0.0f;
    float stateRight = 0.0f;
    float loopStateLeft = 0.0f;
    float loopStateRight = 0.0f;
};
