#pragma once

#include "engine/RandomModulator.h"

#include <array>
#include <vector>

/*  One set of fifteen early-reflection taps, built for a sample rate.

    The engine builds variant 0 and variant 1 on every prepare and keeps them until the next one.
    The tap set is data only: it carries the taps scaled to the rate, a working buffer of about
    27 ms and its own slow modulator, ready for an early-reflection stage to read.
*/
class EarlyReflectionTapSet
{
public:
    static constexpr int kTapCount = 15;
    static constexpr float kReferenceRate = 44100.0f;
    static constexpr int kVariantCount = 2;

    struct Tap
    {
        float gain;
        int delaySamples;
    };

    /** Builds the taps of `variant` (0 or 1; anything else counts as 0) for the rate. */
    EarlyReflectionTapSet (int variant, float sampleRateHz);

    int getVariant() const noexcept { return variant; }
    float getSampleRate() const noexcept { return sampleRate; }
    const std::array<Tap, kTapCount>& getTaps() const noexcept { return taps; }
    const std::vector<float>& getBuffer() const noexcept { return buffer; }
    std::vector<float>& getBuffer() noexcept { return buffer; }
    RandomModulator& getModulator() noexcept { return modulator; }
    const RandomModulator& getModulator() const noexcept { return modulator; }

private:
    int variant;
    float sampleRate;
    std::array<Tap, kTapCount> taps {};
    std::vector<float> buffer;
    RandomModulator modulator;
};
