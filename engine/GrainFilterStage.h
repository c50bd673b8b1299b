#pragma once

#include "eq/EqFilterSimple.h"
#include "eq/EqSetting.h"
#include "eq/OrvParametricEq.h"
#include "eq/StateVariableFilter.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

/*  The grain delay: a ping-pong line whose repeats cross from one side to the other, each pass
    scaled by the feedback and tilted by the colour filter (two shelves over the engine's colour
    bands). Built whole for a sample rate and replaced, never resized.
*/
class GrainFilterStage
{
public:
    using ColourEq = OrvParametricEq<EqFilterSimple<StateVariableFilter>>;

    // Fewer samples than this cannot hold the two-sample minimum delay.
    static constexpr std::int32_t kMinimumLength = 3;

    GrainFilterStage (std::int32_t lengthInSamples, juce::Array<EqSetting>& colourBands, float sampleRate);
    ~GrainFilterStage();

    GrainFilterStage (const GrainFilterStage&) = delete;
    GrainFilterStage& operator= (const GrainFilterStage&) = delete;

    /** One sample of the delay. `delaySeconds` is clamped to 0..1 s (at least two samples);
        `feedback` scales the repeat read back; the grain sum of each side enters on the other
        side's line together with the repeat. Returns the filtered repeat in yLeft, yRight. */
    void process (float grainLeft, float grainRight, float delaySeconds, float feedback,
                  float& yLeft, float& yRight) noexcept
    {
        processAtDelay (grainLeft, grainRight, delayInSamples (delaySeconds), feedback, yLeft, yRight);
    }

    /** The whole samples back process() reads for `delaySeconds`. */
    std::int32_t delayInSamples (float delaySeconds) const noexcept
    {
        const float t = delaySeconds > 0.0f ? std::min (delaySeconds, 1.0f) : 0.0f; // NaN reads as 0
        return (std::int32_t) std::max ((float) (length - 2) * t, 2.0f);
    }

    /** process() with the delay already in samples (2 .. length - 2, from delayInSamples). */
    void processAtDelay (float grainLeft, float grainRight, std::int32_t delay, float feedback,
                         float& yLeft, float& yRight) noexcept
    {
        readRepeat (writeIndex, delay, feedback, yLeft, yRight);

        // Named, so the call goes straight to the filter rather than through its table.
        colourEq->ColourEq::processStereoSample (yLeft, yRight);

        writeIndex = writeAndMoveOn (writeIndex, grainLeft, grainRight, yLeft, yRight);
    }

    /** processAtDelay on `count` samples in turn, sample i at delays[i] with feedbacks[i], the
        repeats into yLeft and yRight: the same samples to the bit. When no read of the run reaches a
        slot the run writes before it (every delay at least `count`), the reads, the colour filter
        and the writes each take the run as a pass of their own; otherwise it goes sample by sample. */
    void processSpanAtDelays (const float* grainLeft, const float* grainRight, const std::int32_t* delays,
                              const float* feedbacks, int count, float* yLeft, float* yRight) noexcept
    {
        std::int32_t shortest = std::numeric_limits<std::int32_t>::max();
        for (int i = 0; i < count; ++i)
            shortest = std::min (shortest, delays[i]);

        if (shortest < count)
        {
            for (int i = 0; i < count; ++i)
                processAtDelay (grainLeft[i], grainRight[i], delays[i], feedbacks[i], yLeft[i], yRight[i]);
            return;
        }

        std::int32_t w = writeIndex;

        for (int i = 0; i < count; ++i)
        {
            readRepeat (w, delays[i], feedbacks[i], yLeft[i], yRight[i]);
            w = nextSlot (w);
        }

        colourEq->processStereoSpan (yLeft, yRight, count);

        w = writeIndex;
        for (int i = 0; i < count; ++i)
            w = writeAndMoveOn (w, grainLeft[i], grainRight[i], yLeft[i], yRight[i]);
        writeIndex = w;
    }

    /** Silences both lines; positions are kept. */
    void clear() noexcept;

    /** clear(), and the colour filter forgets the repeats it last filtered. */
    void silence() noexcept;

    std::vector<float> bufferLeft;
    std::vector<float> bufferRight;
    std::int32_t length;
    std::int32_t writeIndex = 0;
    std::int32_t readIndex = 0;
    std::unique_ptr<ColourEq> colourEq;

private:
    // The repeat `delay` slots behind slot `from`, scaled by the feedback; the slot read is kept.
    void readRepeat (std::int32_t from, std::int32_t delay, float feedback, float& yLeft, float& yRight) noexcept
    {
        readIndex = from - delay;
        if (readIndex < 0)
            readIndex += length;

        yLeft = bufferLeft[(size_t) readIndex] * feedback;
        yRight = bufferRight[(size_t) readIndex] * feedback;
    }

    // Each side's grain sum enters on the other side's line together with the repeat, at slot
    // `at`; returns the slot after it.
    std::int32_t writeAndMoveOn (std::int32_t at, float grainLeft, float grainRight, float yLeft, float yRight) noexcept
    {
        bufferLeft[(size_t) at] = yRight + grainRight;
        bufferRight[(size_t) at] = yLeft + grainLeft;
        return nextSlot (at);
    }

    std::int32_t nextSlot (std::int32_t at) const noexcept { return at + 1 >= length ? 0 : at + 1; }
};
