#pragma once

#include <algorithm>
#include <array>
#include <bit>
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
                queue[(size_t) queueCount++] = interpolateAtPosition();

            position += ratio;
        }

        position -= 1.0f;
    }

    /** As write(), but hands each output to `take` as it is made instead of queueing it, for a
        caller that would drain the queue at once anyway. Call only while the queue is empty. */
    template <typename Take>
    void writeTo (float x, float ratio, Take&& take) noexcept
    {
        for (int i = 4; i > 0; --i)
            history[(size_t) i] = history[(size_t) (i - 1)];
        history[0] = x;

        // An unpitched grain settles at position 1 after its first input and stays there: each
        // input then makes one output, and the interpolator read on a sample point is that
        // sample (every other weight is zero), so the output is the previous input.
        if (isOnUnitStep (ratio))
        {
            take (history[1]);
            return;
        }

        int made = 0;

        while (position <= 1.0f)
        {
            // The same cap as the queue's, so both paths make the same outputs.
            if (made < kQueueSize)
            {
                ++made;
                take (interpolateAtPosition());
            }

            position += ratio;
        }

        position -= 1.0f;
    }

    /** True while every write makes exactly one output, the previous input (see writeTo). */
    bool isOnUnitStep (float ratio) const noexcept
    {
        return std::bit_cast<std::uint32_t> (ratio) == kOneBits && std::bit_cast<std::uint32_t> (position) == kOneBits;
    }

    /** The input before the newest one: what the next unit-step write hands on. */
    float getPreviousInput() const noexcept { return history[0]; }

    /** What `count` writes of `inputs` at a unit step leave behind (position and queue stay as
        they are); for a caller that took their outputs itself. */
    void settleUnitRun (const float* inputs, std::int32_t count) noexcept
    {
        const auto kept = (int) std::min<std::int32_t> (count, 5);

        for (int i = 4; i >= kept; --i)
            history[(size_t) i] = history[(size_t) (i - kept)];

        for (int i = 0; i < kept; ++i)
            history[(size_t) i] = inputs[count - 1 - i];
    }

    /** The five history samples, oldest first (the interpolator's -2 .. 2). */
    void copyHistoryOldestFirst (float* destination) const noexcept
    {
        for (int i = 0; i < 5; ++i)
            destination[i] = history[(size_t) (4 - i)];
    }

    /** The outputs writes would make, `count` at once: output j is what a write makes when its
        history, oldest first, is the five inputs that begin at inputs + starts[j] and the read
        position is positions[j] (the same value as the write's own interpolation). The weights go
        first, in a loop of their own that runs several outputs side by side. */
    static void interpolateRun (const float* inputs, const std::int32_t* starts, const float* positions, float* outputs,
                                int count) noexcept
    {
        constexpr int kBatch = 64;
        float w0[kBatch], w1[kBatch], w2[kBatch], w3[kBatch], w4[kBatch];

        for (int done = 0; done < count; done += kBatch)
        {
            const int n = std::min (kBatch, count - done);

            for (int j = 0; j < n; ++j)
            {
                const auto w = weightsAt (positions[done + j]);
                w0[j] = w[0];
                w1[j] = w[1];
                w2[j] = w[2];
                w3[j] = w[3];
                w4[j] = w[4];
            }

            for (int j = 0; j < n; ++j)
            {
                const float* x = inputs + starts[done + j];
                outputs[done + j] = x[0] * w4[j] - x[1] * w3[j] + x[2] * w2[j] - x[3] * w1[j] + x[4] * w0[j];
            }
        }
    }

    /** What `count` writes of `inputs` leave behind when their outputs were made by the caller
        (see interpolateRun): the history, and the read position the writes ended at. */
    void settleRun (const float* inputs, std::int32_t count, float endPosition) noexcept
    {
        settleUnitRun (inputs, count);
        position = endPosition;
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
        return interpolate (weightsAt (t));
    }

private:
    static constexpr std::uint32_t kOneBits = 0x3f800000u; // 1.0f

    // The weight of history[i] is w[i]; the odd ones are subtracted.
    using Weights = std::array<float, 5>;

    static Weights weightsAt (float t) noexcept
    {
        const float tp1 = t + 1.0f, tp2 = t + 2.0f, tm1 = t - 1.0f, tm2 = t - 2.0f;

        // The weights share their factor pairs: (t + 1)(t - 1) = t^2 - 1 and (t + 2)(t - 2) = t^2 - 4.
        const float tt = t * t;
        const float outer = t * (tt - 1.0f) * (1.0f / 24.0f);
        const float inner = t * (tt - 4.0f) * (1.0f / 6.0f);

        return { outer * tp2, inner * tp1, (tt - 1.0f) * (tt - 4.0f) * 0.25f, inner * tm1, outer * tm2 };
    }

    float interpolate (const Weights& w) const noexcept
    {
        return history[4] * w[4] - history[3] * w[3] + history[2] * w[2] - history[1] * w[1] + history[0] * w[0];
    }

    // A grain at its written pitch steps by exactly 1 and so reads at the same position every
    // sample; the weights are kept and made again only when the position moves.
    float interpolateAtPosition() noexcept
    {
        if (std::bit_cast<std::uint32_t> (position) != std::bit_cast<std::uint32_t> (weightsPosition))
        {
            weightsPosition = position;
            weights = weightsAt (position);
        }

        return interpolate (weights);
    }

    std::array<float, 5> history {};
    float position = 0.0f;
    float weightsPosition = 0.0f;
    Weights weights = weightsAt (0.0f);
    std::int32_t queueRead = 0;
    std::int32_t queueCount = 0;
    std::array<float, kQueueSize> queue {};
};
