#pragma once

#include "engine/ParameterSmoother.h"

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

    /** Advances one sample; the result lies in [0, 1). */
    float tick() noexcept;

    float getBaseLength() const noexcept { return baseLength; }
    int getLength() const noexcept { return length; }
    int getPeriod() const noexcept { return period; }
    float getSampleRate() const noexcept { return sampleRate; }
    float getTarget() const noexcept { return target; }
    float getValue() const noexcept { return smoother.y; }
    std::uint32_t getSeed() const noexcept { return seed; }

private:
    std::uint32_t seed = 0;
    float target = 0.0f;
    float baseLength = kDefaultBaseLength;
    int length = 0;
    int period = 0;
    float sampleRate = 44100.0f;
    int counter = 0;
    ParameterSmoother smoother;
};
