#pragma once

#include "engine/GrainAntiAliasFilter.h"
#include "engine/GrainWindowBank.h"
#include "engine/OrvResampler.h"
#include "engine/UntouchedFloats.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>

/*  One player of the grain pool: it pitches the input through its resampler (after an anti-alias
    low-pass when the grain is raised), shapes it with its window and collects the result in its
    own buffer, which it plays out with its pan gains and polarity.

    The grain engine drives a voice field by field from its per-sample loop, so the state is open;
    a voice owns everything it plays from and allocates only in construction and prepare.
*/
class GrainVoice
{
public:
    // A voice stores what it plays: at most the longest grain the engine cuts, half a second of
    // output whatever its pitch, and the window's closing write. The buffer's memory is taken
    // only as grains write it, so tiny grains cost a page or two.
    static constexpr float kLongestGrainSeconds = 0.5f;
    static constexpr int kBufferMargin = 16;
    static constexpr float kInitialSampleRate = 44100.0f;

    static std::int32_t bufferSizeFor (float sampleRate) noexcept
    {
        return (std::int32_t) (sampleRate * kLongestGrainSeconds) + kBufferMargin;
    }

    GrainVoice();
    ~GrainVoice();

    GrainVoice (const GrainVoice&) = delete;
    GrainVoice& operator= (const GrainVoice&) = delete;

    /** New empty buffer and filter rate for a sample rate. The voice stops: a grain in flight was
        laid out for the old rate and could run past a shorter buffer. Allocates. */
    void prepare (float newSampleRate);

    /** Ends the grain at once: silent, window walk finished. */
    void stop() noexcept;

    std::int32_t getBufferSize() const noexcept { return (std::int32_t) buffer.size(); }

    GrainWindowBank window;
    OrvResampler resampler;
    GrainAntiAliasFilter antiAlias;
    std::int32_t writeIndex = 0;
    std::int32_t readIndex = 0;
    UntouchedFloats buffer;
    bool active = false;
    float ratio = 1.0f;
    std::int32_t outputLength = 0;
    float gainLeft = 0.0f;
    float gainRight = 0.0f;
    float polarity = 1.0f;
    float sampleRate = kInitialSampleRate;
    bool preFilter = false;
    bool takeLeft = false;
    std::int32_t preReadCount = 0;
    std::uint32_t seed;
};
