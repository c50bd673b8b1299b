#pragma once

#include "eq/EqParameterSmoother.h"
#include "eq/EqSetting.h"
#include "eq/FastMath.h"
#include "eq/StateVariableFilter.h"

#include <algorithm>
#include <bit>
#include <cstdint>

/*  A raised grain's anti-alias low-pass: a Butterworth cascade (slope 2, Q 0.8) whose cutoff
    glides to each new grain's from the one before. It renders what the EQ's simple band filter
    renders for that one band, sample for sample: the same glide, the same section design and the
    same section steps (lane 0 of the stereo step, which the mono step equals to the bit), the same
    fade-in on its first grain. What it leaves out is the general band's bookkeeping, which cost
    far more than the filter itself: raised grains redesign the sections on every sample of their
    glide, and at high densities thousands of grains a second do.

    Allocation-free; the voice drives it from the audio thread.
*/
class GrainAntiAliasFilter
{
public:
    static constexpr float kQuality = 0.8f;
    static constexpr int kSlope = 2;
    static constexpr float kInitialCutoffHz = 100.0f;

    GrainAntiAliasFilter() noexcept
    {
        EqSetting band;
        band.setType (EqSetting::lowPass);
        band.setSlope (kSlope);
        band.setQ (kQuality);
        stageCount = std::min (band.getStageCount(), EqSetting::kMaxStages);
        band.computeStageQ (stageQ, kQuality);
        for (int i = 0; i < stageCount; ++i)
            damping[i] = 1.0f / stageQ[i];
    }

    /** Re-rates the sections and restarts the glide from 0, as the band filter does. */
    void setSampleRate (float rate) noexcept
    {
        for (auto& stage : stages)
            stage.setSampleRate (rate);
        glide.setSampleRate (rate);
        fadeIncrement = kFadeRatePerSecond / rate;
        designValid = false;
    }

    /** A new grain: the glide restarts from the cutoff last asked for and the sections fall silent. */
    void restart() noexcept
    {
        glide.restartFrom (cutoff);
        for (auto& stage : stages)
            stage.clearState();
    }

    /** Where the glide heads from now on. */
    void setCutoff (float hz) noexcept { cutoff = hz; }
    float getCutoff() const noexcept { return cutoff; }

    float process (float x) noexcept
    {
        // The band filter resets itself once it has designed its first sample; on its second
        // sample it fades in from silence.
        if (glide.advance (cutoff)
            && (! designValid || std::bit_cast<std::uint32_t> (glide.current) != std::bit_cast<std::uint32_t> (designedCutoff)))
            design (glide.current);

        if (! initialised)
        {
            restart();
            initialised = true;
        }
        else if (! fadedIn)
        {
            fadedIn = true;
            fadeGain = 0.0f;
            for (auto& stage : stages)
                stage.clearState();
        }

        fadeGain = std::min (fadeGain + fadeIncrement, 1.0f);
        double y = fadeGain < 1.0f ? (double) x * (double) fadeGain : (double) x;

        for (int i = 0; i < stageCount; ++i)
            y = stages[i].processDouble (y, 0);

        return static_cast<float> (y);
    }

private:
    static constexpr float kFadeRatePerSecond = 100.0f;
    static constexpr float kFrequencyStepHz = 0.1f;
    static constexpr float kPi = 3.1415927f;

    // The classic low-pass section design, with the tangent shared by the stages (they share the
    // rate and the corner).
    void design (float frequencyHz) noexcept
    {
        designedCutoff = frequencyHz;
        designValid = true;

        const auto& first = stages[0];
        const float corner = std::clamp (frequencyHz, 0.0f, StateVariableFilter::kMaxCornerFraction * first.sampleRate);
        const float t = tanPade (kPi * first.inverseSampleRate * corner);

        for (int i = 0; i < stageCount; ++i)
        {
            auto& stage = stages[i];
            stage.frequency = frequencyHz;
            stage.q = stageQ[i];
            stage.type = 2;
            stage.k = damping[i];
            stage.g = t;
            stage.m0 = 0.0f;
            stage.m1 = 0.0f;
            stage.m2 = 1.0f;
            stage.setIntegratorCoefficients (t, damping[i]);
        }
    }

    StateVariableFilter stages[EqSetting::kMaxStages];
    float stageQ[EqSetting::kMaxStages] {};
    float damping[EqSetting::kMaxStages] {};
    int stageCount = 1;
    EqParameterSmoother glide { kFrequencyStepHz };
    float cutoff = kInitialCutoffHz;
    float designedCutoff = 0.0f;
    bool designValid = false;
    bool initialised = false;
    bool fadedIn = false;
    float fadeGain = 1.0f;
    float fadeIncrement = 1.0f;
};
