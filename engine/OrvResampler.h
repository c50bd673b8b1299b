#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

/*  Variable-rate pitch shifter of one grain voice: each input sample is pushed into a five-sample
    history and read out at a fractional position advancing by the playback ratio, through a
    fourth-order Lagrange interpolator. Ratio 2 gives one output per two inputs (an octave up),
    ratio 0.5 two outputs per input. The outputs wait in a small queue until the voice takes them.

    The read point sits between the middle sample and the one after it, so the output lags the
    input by two samples.
*/
class OrvResampler
{
public:
    static constexpr int kQueueSize = 500;

    /** Empties history and queue and restarts the read position. */
    void clear() noexcept;

    /** Pushes one input sample and queues the outputs it makes (about 1 / ratio of them). */
    void write (float x, float ratio) noexcept
    {
        for (int i = 4; i > 0; --i)
            history[(size_t) i] = history[(size_t) (i - 1)];
        history[0] = x;

        while (position <= 1.0f)
        {
            // Protects the queue against absurd ratios; the grain's ratios make at most five.
            if (queueCount < kQueueSize)
                queue[(size_t) queueCount++] = interpolate (position);

            position += ratio;
        }

        position -= 1.0f;
    }

    /** Takes the oldest queued output; call only while getQueueCount() > 0. */
    float read() noexcept
    {
        const float y = queue[(size_t) queueRead++];
        if (--queueCount == 0)
            queueRead = 0;
        return y;
    }

    std::int32_t getQueueCount() const noexcept { return queueCount; }
    float getPosition() const noexcept { return position; }

    /** The interpolator through the five history samples placed at -2 .. 2 (newest at 2), at t. */
    float interpolate (float t) const noexcept
    {
        const float h0 = history[0], h1 = history[1], h2 = history[2], h3 = history[3], h4 = history[4];
        const float tp1 = t + 1.0f, tp2 = t + 2.0f, tm1 = t - 1.0f, tm2 = t - 2.0f;

        return h4 * t * tp1 * tm1 * tm2 * (1.0f / 24.0f)
             - h3 * t * tp2 * tm1 * tm2 * (1.0f / 6.0f)
             + h2 * tp2 * tp1 * tm1 * tm2 * 0.25f
             - h1 * t * tp2 * tp1 * tm2 * (1.0f / 6.0f)
             + h0 * t * tp2 * tp1 * tm1 * (1.0f / 24.0f);
    }

private:
    std::array<float, 5> history {};
    std::array<float, kQueueSize> queue {};
    std::int32_t queueRead = 0;
    std::int32_t queueCount = 0;
    float position = 0.0f;
};
