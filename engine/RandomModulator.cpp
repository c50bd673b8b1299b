#include "engine/RandomModulator.h"

#include "engine/Random16807.h"

#include <cmath>

namespace
{
constexpr float kSmootherLengthFactor = 8.0f;

// The target the constructor leaves behind until the owner's setSampleRate replaces it.
constexpr float kUnpreparedTarget = 1.001f;

constexpr std::uint32_t kSeedWhenConstructorDrawsZero = 1u;
constexpr std::uint32_t kSeedWhenRateChangeDrawsZero = 16807u;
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
