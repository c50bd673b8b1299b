#pragma once

#include "engine/ParameterSmoother.h"
#include "engine/Random16807.h"

#include <cmath>

#include <cstdint>

/*  A slowly wandering random value in [0, 1) that steers the modulated read taps of the
    delay-network core.

    A counter forces a new random target after `period` ticks (the period itself is random,
    around `length`), and a one-pole smoother with a time constant of 8 x length glides toward
    it. A new target is also drawn as soon as the glide has arrived within 0.001.

    All randomness is the 16807 generator; the starting seeds come from Random16807's seed source
    (rand() unless a test installed another one). The constructor draws two seeds and every
    setSampleRate / setBaseLength draws one, so the order in which an owner builds its modulators
    fixes which sequences they get.

    tick() is allocation-free; the only library call is one floor per new target.
*/
class RandomModulator
{
public:
    static constexpr float kDefaultBaseLength = 1000.0f;

    /** An idle placeholder that draws no seed and ticks 0; owners replace it before use. */
    RandomModulator() noexcept = default;

    /** Ready to tick at the rate, with base length 1000; draws two seeds. */
    explicit RandomModulator (float sampleRateHz);

    /** Re-derives length, period and smoother from the base length, re-seeds and restarts the glide. */
    void setSampleRate (float sampleRateHz);

    /** Sets the time scale (samples at 44.1 kHz) and re-derives everything at the current rate. */
    void setBaseLength (float baseLengthAt44k);

    /** Advances one sample; the result lies in [0, 1). Inline: the delay-network core ticks
        twenty-eight of these per sample. */
    float tick() noexcept
    {
        const int old = counter++;

        if (old >= period || std::abs (target - smoother.y) < kArrivalTolerance)
            drawTarget();

        // The smoother cannot overshoot a target below 1, but a float rounding step could land on 1.
        const float value = smoother.process (target);
        return value < Random16807::kLargestBelowOne ? value : Random16807::kLargestBelowOne;
    }

    float getBaseLength() const noexcept { return baseLength; }
    int getLength() const noexcept { return length; }
    int getPeriod() const noexcept { return period; }
    float getSampleRate() const noexcept { return sampleRate; }
    float getTarget() const noexcept { return target; }
    float getValue() const noexcept { return smoother.y; }
    std::uint32_t getSeed() const noexcept { return seed; }

private:
    static constexpr float kArrivalTolerance = 0.001f;
    static constexpr float kTwoToMinus30 = 0x1p-30f;
    static constexpr float kPeriodOffset = 0.75f;

    // RandomModulatorLanes keeps four or eight of these side by side and must draw the very same numbers.
    template <int> friend class RandomModulatorLanes;

    static void drawTarget (std::uint32_t& seed, int& period, float& target, int length) noexcept
    {
        // The period factor lies in [-1.25, 2.75); a period of zero or below draws again next tick.
        const std::uint32_t s1 = Random16807::advance (seed);
        period = (int) std::floor (((float) (std::int32_t) s1 * kTwoToMinus30 + kPeriodOffset) * (float) length);

        seed = Random16807::advance (s1);
        target = Random16807::toUnipolar (seed);
    }

    void drawTarget() noexcept
    {
        counter = 0;
        drawTarget (seed, period, target, length);
    }

    std::uint32_t seed = 0;
    float target = 0.0f;
    float baseLength = kDefaultBaseLength;
    int length = 0;
    int period = 0;
    float sampleRate = 44100.0f;
    int counter = 0;
    ParameterSmoother smoother;
};
