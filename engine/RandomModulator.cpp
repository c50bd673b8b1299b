#include "engine/RandomModulator.h"

#include "engine/Random16807.h"

#include <cmath>

namespace
{
constexpr float kSmootherLengthFactor = 8.0f;
constexpr float kArrivalTolerance = 0.001f;

// The target the constructor leaves behind until the owner's setSampleRate replaces it.
constexpr float kUnpreparedTarget = 1.001f;

constexpr std::uint32_t kSeedWhenConstructorDrawsZero = 1u;
constexpr std::uint32_t kSeedWhenRateChangeDrawsZero = 16807u;

constexpr float kTwoToMinus30 = 0x1p-30f;
constexpr float kPeriodOffset = 0.75f;
} // namespace

RandomModulator::RandomModulator (float sampleRateHz)
{
    setSampleRate (sampleRateHz);
    seed = Random16807::advance (Random16807::drawSeed (kSeedWhenConstructorDrawsZero));
    target = kUnpreparedTarget;
}

void RandomModulator::setSampleRate (float sampleRateHz)
{
    sampleRate = sampleRateHz;
    const float k = sampleRateHz * ParameterSmoother::kInverseReferenceRate;
    length = (int) (baseLength * k);
    period = length;

    target = 0.0f;
    seed = Random16807::drawSeed (kSeedWhenRateChangeDrawsZero);

    // Written field by field: the coefficient is base x k, not base x sr x (1/44100).
    smoother.base = kSmootherLengthFactor * (float) length;
    smoother.sampleRate = sampleRateHz;
    smoother.y = 0.0f;
    smoother.a = smoother.base * k;
    smoother.b = 1.0f / (smoother.a + 1.0f);
}

void RandomModulator::setBaseLength (float baseLengthAt44k)
{
    baseLength = baseLengthAt44k;
    setSampleRate (sampleRate);
}

float RandomModulator::tick() noexcept
{
    const int old = counter++;

    if (old >= period || std::abs (target - smoother.y) < kArrivalTolerance)
    {
        counter = 0;

        // The period factor lies in [-1.25, 2.75); a period of zero or below draws again next tick.
        const std::uint32_t s1 = Random16807::advance (seed);
        period = (int) std::floor (((float) (std::int32_t) s1 * kTwoToMinus30 + kPeriodOffset) * (float) length);

        seed = Random16807::advance (s1);
        target = Random16807::toUnipolar (seed);
    }

    // The smoother cannot overshoot a target below 1, but a float rounding step could land on 1.
    const float value = smoother.process (target);
    return value < Random16807::kLargestBelowOne ? value : Random16807::kLargestBelowOne;
}
