/*
 * Turns each stereo sample's peak into a dB level, maps it through the mode's static curve and
 * smooths it with one-pole attack and release steps into a linear gain. Only the compressor path
 * sends its envelope through the delay line and the fast power of two; the expander and upward
 * paths use the library exp2. The coefficients are built in the constructor as 0 and rebuilt by
 * prepare or the time setters at the stored rate. Before prepare that rate is 0, so a time set
 * then gives a coefficient of 1, an instant step.
 */
#include "engine/OrvCompressor.h"

#include "eq/FastMath.h"

#include <algorithm>
#include <cmath>

namespace
{
// The envelope delay line holds this many seconds; the delay fraction picks a share of it.
constexpr float kDelayBufferSeconds = 0.25f;

// Before the first prepare a two-entry line keeps the one-sample envelope delay working.
constexpr std::int32_t kMinimumDelaySize = 2;

// dB to the exponent of 2: log2 (10) / 20 for the library exp2, and the constant the fast
// approximation's curve was fitted with.
constexpr float kExp2PerDb = 0.1660964f;
constexpr float kFastPow2PerDb = 0.16609323f;
} // namespace

OrvCompressor::OrvCompressor()
    : delayBuffer ((size_t) kMinimumDelaySize, 0.0f),
      delaySize (kMinimumDelaySize)
{
}

float OrvCompressor::coefficientFor (float seconds, float rate) noexcept
{
    const float samples = seconds * rate;
    // At 48 kHz, 0.01 s is 480 samples, giving 1 - exp (-1 / 480) ≈ 0.00208 per sample. A time of
    // zero or less gives 1, so the envelope jumps straight to its target.
    return samples > 0.0f ? 1.0f - std::exp (-1.0f / samples) : 1.0f;
}

void OrvCompressor::prepare (float newSampleRate)
{
    sampleRate = newSampleRate;
    attackCoefficient = coefficientFor (attackTime, sampleRate);
    releaseCoefficient = coefficientFor (releaseTime, sampleRate);

    delaySize = std::max ((std::int32_t) (sampleRate * kDelayBufferSeconds), kMinimumDelaySize);
    // The swap installs the new line and frees the old storage. The write index restarts because
    // the old position may lie past a shorter line.
    std::vector<float> (static_cast<size_t> (delaySize), 0.0f).swap (delayBuffer);
    delayWriteIndex = 0;
}

void OrvCompressor::reset() noexcept
{
    std::fill (delayBuffer.begin(), delayBuffer.end(), 0.0f);
    delayWriteIndex = 0;
    envelope = 0.0f;
    lastGain = 0.0f;
}

void OrvCompressor::setAttackTime (float seconds) noexcept
{
    attackTime = seconds;
    attackCoefficient = coefficientFor (attackTime, sampleRate);
}

void OrvCompressor::setReleaseTime (float seconds) noexcept
{
    releaseTime = seconds;
    releaseCoefficient = coefficientFor (releaseTime, sampleRate);
}

//==============================================================================
void OrvCompressor::compressorCurve (float& p) const noexcept
{
    // The knee is never wider than the gap from the threshold to 0 dB. The quadratic meets slope ×
    // p at p = halfWidth, since (2h)² × slope / (2w) = slope × h.
    const float width = std::min (-getThreshold(), kneeWidth);
    const float halfWidth = 0.5f * width;

    if (p <= -halfWidth)
        p = 0.0f;
    else if (p <= halfWidth)
        p = (p + halfWidth) * (p + halfWidth) * slope / (2.0f * width);
    else
        p = p * slope;
}

void OrvCompressor::upwardCompressorCurve (float& p) const noexcept
{
    const float t = getUpwardThreshold();
    const float width = std::min (-t, kneeWidth);
    const float halfWidth = 0.5f * width;

    // Below the knee the level moves towards the threshold by 1 / ratio: with t = -40, ratio 4 and
    // p = -60, the result is -45. Levels above the knee pass unchanged.
    if (p < t - halfWidth)
        p = (p - t) / ratio + t;
    else if (p > t - halfWidth && p < t + halfWidth)
        p = p - (p - (t + halfWidth)) * (p - (t + halfWidth)) * slope / std::max (2.0f * width, 1.0f);
}

void OrvCompressor::expanderCurve (float& p) const noexcept
{
    const float t = getThreshold();
    const float width = std::min (-t, kneeWidth);
    const float halfWidth = 0.5f * width;

    // Below the knee the distance from the threshold is multiplied by ratio: with t = -50, ratio 2
    // and p = -60, the result is -70.
    if (p < t - halfWidth)
        p = (p - t) * ratio + t;
    else if (p > t - halfWidth && p < t + halfWidth)
        p = p + (p - (t + halfWidth)) * (p - (t + halfWidth)) * (1.0f - ratio) / std::max (2.0f * width, 1.0f);
}

//==============================================================================
float OrvCompressor::delayEnvelope (float newEnvelope) noexcept
{
    const float share = std::clamp (delayFraction, 0.0f, 1.0f);
    // The delay is at least one sample even at a share of 0. With 12000 entries and a share of
    // 0.5, the delay is floor (11999 × 0.5) = 5999.
    const auto delay = (std::int32_t) std::floor (std::max ((float) (delaySize - 1) * share, 1.0f));

    std::int32_t readIndex = delayWriteIndex - delay;
    if (readIndex < 0)
        readIndex += delaySize;

    const float delayed = delayBuffer[(size_t) readIndex];
    delayBuffer[(size_t) delayWriteIndex] = newEnvelope;

    if (++delayWriteIndex >= delaySize)
        delayWriteIndex = 0;

    return delayed;
}

float OrvCompressor::updateDynamics (float left, float right) noexcept
{
    const float peak = std::max (std::abs (left), std::abs (right));
    // Silence and very quiet peaks sit at the -100 dB floor, so log10 never sees 0.
    const float level = peak > 0.0f ? std::max (20.0f * std::log10 (peak), kFloorDb) : kFloorDb;

    float gain = 0.0f;

    if (mode == expanderMode || mode == upwardCompressorMode)
    {
        float target = level;

        if (mode == expanderMode)
        {
            expanderCurve (target);
            // The envelope follows the curve's change to the level, clamped to -100..0 dB so the
            // expander only cuts. A rising step here uses the attack coefficient, unlike the other
            // two modes.
            const float delta = target - (level + envelope);
            envelope = std::clamp (envelope + delta * (delta > 0.0f ? attackCoefficient : releaseCoefficient),
                                   kFloorDb, 0.0f);
        }
        else
        {
            upwardCompressorCurve (target);
            const float delta = target - (level + envelope);
            envelope = std::min (envelope + delta * (delta >= 0.0f ? releaseCoefficient : attackCoefficient), ratio);
        }

        const float g = envelope + makeupGain;
        // A sum at or below the floor gives exactly 0. For -6 dB, exp2 (-6 × 0.166) ≈ 0.501.
        gain = g > kFloorDb ? std::exp2 (g * kExp2PerDb) : 0.0f;
    }
    else
    {
        float target = level - getThreshold();
        compressorCurve (target);
        const float delta = target - envelope;
        envelope += delta * (delta >= 0.0f ? releaseCoefficient : attackCoefficient);

        // The state updates at once, but the gain comes from the envelope as it was `delay`
        // samples ago.
        const float g = delayEnvelope (envelope) + makeupGain;
        gain = g > kFloorDb ? fastPow2 (g * kFastPow2PerDb) : 0.0f;
    }

    lastGain = gain;
    return gain;
}
