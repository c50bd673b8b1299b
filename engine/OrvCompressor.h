#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

/*  Level detector, static gain curve and envelope of one dynamics stage; it computes a gain per
    stereo sample and never touches the audio itself. The engine runs two: the ducking stage
    (mode 0, a soft-knee compressor curve on the input or the side-chain) and the gate (mode 2,
    an expander curve on the input plus a little reverb).

    Modes: 0 compressor (also any unknown value), 1 upward compressor, 2 expander. The threshold
    may be written from the parameter thread while the audio thread runs; everything else is set
    by the owner's preparation on the audio thread.
*/
class OrvCompressor
{
public:
    enum Mode : std::int32_t
    {
        compressorMode = 0,
        upwardCompressorMode = 1,
        expanderMode = 2
    };

    static constexpr float kFloorDb = -100.0f;

    OrvCompressor();

    OrvCompressor (const OrvCompressor&) = delete;
    OrvCompressor& operator= (const OrvCompressor&) = delete;

    /** Sets the rate, recomputes both envelope coefficients from the current times and replaces
        the envelope delay buffer (a quarter of a second). The envelope itself is kept. Allocates. */
    void prepare (float sampleRate);

    /** One detector step on a stereo sample; returns the linear gain (0 .. about 1). */
    float updateDynamics (float left, float right) noexcept;

    /** The curves map a level (or, for the compressor curve, the level above the threshold) in
        dB in place. */
    void compressorCurve (float& levelAboveThresholdDb) const noexcept;
    void upwardCompressorCurve (float& levelDb) const noexcept;
    void expanderCurve (float& levelDb) const noexcept;

    //==============================================================================
    void setMode (std::int32_t newMode) noexcept { mode = newMode; }
    void setKneeWidth (float widthDb) noexcept { kneeWidth = widthDb; }
    void setThreshold (float thresholdDb) noexcept { threshold.store (thresholdDb, std::memory_order_relaxed); }
    void setUpwardThreshold (float thresholdDb) noexcept { upwardThreshold.store (thresholdDb, std::memory_order_relaxed); }
    void setSlope (float newSlope) noexcept { slope = newSlope; }
    void setRatio (float newRatio) noexcept { ratio = newRatio; }
    void setMakeupGain (float gainDb) noexcept { makeupGain = gainDb; }
    void setDelayFraction (float fraction) noexcept { delayFraction = fraction; }

    /** Times in seconds; the coefficient follows at the current sample rate, 1 - exp (-1 / (t sr)). */
    void setAttackTime (float seconds) noexcept;
    void setReleaseTime (float seconds) noexcept;

    /** Forgets what the detector heard: the envelope, its delay line and the last gain start as
        a new stage's do. Settings, threshold and rate stay. */
    void reset() noexcept;

    /** Restarts the envelope at a level in dB. */
    void setEnvelope (float envelopeDb) noexcept { envelope = envelopeDb; }

    std::int32_t getMode() const noexcept { return mode; }
    float getSampleRate() const noexcept { return sampleRate; }
    float getKneeWidth() const noexcept { return kneeWidth; }
    float getThreshold() const noexcept { return threshold.load (std::memory_order_relaxed); }
    float getUpwardThreshold() const noexcept { return upwardThreshold.load (std::memory_order_relaxed); }
    float getAttackTime() const noexcept { return attackTime; }
    float getReleaseTime() const noexcept { return releaseTime; }
    float getSlope() const noexcept { return slope; }
    float getRatio() const noexcept { return ratio; }
    float getMakeupGain() const noexcept { return makeupGain; }
    float getEnvelope() const noexcept { return envelope; }
    float getAttackCoefficient() const noexcept { return attackCoefficient; }
    float getReleaseCoefficient() const noexcept { return releaseCoefficient; }
    float getLastGain() const noexcept { return lastGain; }
    float getDelayFraction() const noexcept { return delayFraction; }
    std::int32_t getDelayBufferSize() const noexcept { return delaySize; }

private:
    static float coefficientFor (float seconds, float sampleRate) noexcept;
    float delayEnvelope (float newEnvelope) noexcept;

    std::vector<float> delayBuffer;
    std::int32_t delaySize = 0;
    std::int32_t delayWriteIndex = 0;
    float sampleRate = 0.0f;
    float kneeWidth = 0.0f;
    std::atomic<float> threshold { -10.0f };
    std::atomic<float> upwardThreshold { 10.0f };
    float attackTime = 0.01f;
    float releaseTime = 0.15f;
    float slope = 0.0f;
    float ratio = 1.0f;
    float makeupGain = 0.0f;
    float envelope = 0.0f;
    float attackCoefficient = 0.0f;
    float releaseCoefficient = 0.0f;
    float lastGain = 0.0f;
    float delayFraction = 0.0f;
    std::int32_t mode = compressorMode;
};
