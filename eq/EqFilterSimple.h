#pragma once

#include "eq/EqFilterBase.h"
#include "eq/EqParameterSmoother.h"
#include "eq/EqSetting.h"
#include "eq/EqSvfGainLUT.h"
#include "eq/FastMath.h"
#include "eq/StateVariableFilterMultiChannel.h"
#include "eq/SvfStereoCascade.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <complex>
#include <cmath>
#include <memory>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

/*  Runs one EQ band as a cascade of up to eight sections of type T (12 dB per octave each).

    The band is read live: every processed sample glides frequency, gain and Q toward the band's
    values and redesigns the cascade when something moved, so automation never clicks. A change of
    slope, type or mode clears the cascade and fades the input in over 10 ms while the gain glides in
    from 0 dB; a band switched off and on again starts from the band's values with cleared states.
*/
template <typename T>
class EqFilterSimple final : public EqFilterBase
{
public:
    static constexpr int kMaxStages = EqSetting::kMaxStages;

    explicit EqFilterSimple (EqSetting& bandToRun) : band (bandToRun) {}

    void processSample (float& sample) override
    {
        if (! isBandActive())
        {
            initialised = false;
            return;
        }

        runSmoothingPass();
        const float faded = sample * advanceFade();
        const int n = band.getStageCount();
        double y = faded;
        releaseStates();

        // The signal stays in double through the cascade and is rounded once at its end.
        for (int i = 0; i < n; ++i)
            y = stages[i].processDouble (y, 0);

        if (! isCutBypassed())
            sample = static_cast<float> (y);
    }

    void processStereoSample (float& left, float& right) override
    {
#if defined(__SSE2__)
        __m128d pair = stereoPairOf (left, right);

        if (processStereoPair (pair))
            storeStereoPair (pair, left, right);
#else
        if (! isBandActive())
        {
            initialised = false;
            return;
        }

        runSmoothingPass();
        const float fade = advanceFade();
        const int n = band.getStageCount();
        double l = left * fade, r = right * fade;
        releaseStates();

        for (int i = 0; i < n; ++i)
        {
            l = stages[i].processDouble (l, 0);
            r = stages[i].processDouble (r, 1);
        }

        if (! isCutBypassed())
        {
            left = static_cast<float> (l);
            right = static_cast<float> (r);
        }
#endif
    }

    /** processStereoSample on `count` samples in turn, in place. A settled band that has faded in
        and runs a short cascade takes the run in one loop of its sections' steps; any other goes
        sample by sample. */
    void processStereoRun (float* left, float* right, int count)
    {
#if defined(__SSE2__)
        const int n = band.getStageCount();

        if (isBandActive() && isSettled() && fadeGain >= 1.0f && n <= kShortCascade && ! isCutBypassed())
        {
            // What each sample's smoothing pass, fade and release would do here: nothing moves.
            coefficientsChanged = false;
            releaseStates();

            for (int j = 0; j < count; ++j)
            {
                __m128d y = stereoPairOf (left[j], right[j]);

                for (int i = 0; i < n; ++i)
                    y = stages[i].processPair (y);

                storeStereoPair (y, left[j], right[j]);
            }

            return;
        }
#endif
        for (int j = 0; j < count; ++j)
            processStereoSample (left[j], right[j]);
    }

#if defined(__SSE2__)
    /** The stereo path on a pair kept in double (lane 0 left, lane 1 right), for an owner that runs
        several cascades back to back without rounding in between. Returns false, leaving the pair
        as it was, when the band is off or is a bypassed cut. */
    bool processStereoPair (__m128d& pair) noexcept
    {
        if (! isBandActive())
        {
            initialised = false;
            return false;
        }

        runSmoothingPass();
        const float fade = advanceFade();
        const __m128d x = fade < 1.0f ? _mm_mul_pd (pair, _mm_set1_pd (fade)) : pair;
        const int n = band.getStageCount();
        __m128d y;

        if (n <= kShortCascade)
        {
            // A short cascade gains nothing from the laid-out run: the sections' own steps, one
            // after the other, take fewer instructions.
            releaseStates();
            y = x;

            for (int i = 0; i < n; ++i)
                y = stages[i].processPair (y);
        }
        else
        {
            cascade.follow (stages, n, designGeneration);
            y = cascade.process (x);
        }

        if (isCutBypassed())
            return false;

        pair = y;
        return true;
    }
#endif

    void processBlock (float* samples, int numSamples) override
    {
        processBlockStereoScaled (samples, nullptr, numSamples, 1.0f);
    }

    void processBlockStereo (float* left, float* right, int numSamples) override
    {
        processBlockStereoScaled (left, right, numSamples, 1.0f);
    }

    /*  Block path: the cascade moves linearly from its current to its new coefficients over the block
        instead of gliding, and a dynamic band reads each sample's coefficients from the gain tables.
        rangeScale flips the dynamic range and offsets for the flat-top bell's upper shelf.
    */
    void processBlockStereoScaled (float* left, float* right, int numSamples, float rangeScale)
    {
        if (! isBandActive())
        {
            initialised = false;
            return;
        }

        if (left == nullptr || numSamples < 1)
            return;

        // This path writes the stages' coefficients and moves their states itself.
        lastDesignValid = false;
        ++designGeneration;
        releaseStates();

        if (! initialised)
        {
            reset();
            initialised = true;
        }

        const bool dirty = band.takeDirty();
        const bool dynamicChanged = band.dynamicChanged;
        band.dynamicChanged = false;

        // One consistent view of the band for the whole block.
        const EqSetting snapshot (band);
        const int n = snapshot.getStageCount();
        snapshot.computeStageQ (stageQ, snapshot.q);

        const float inverseStages = 1.0f / static_cast<float> (n);
        const float stageGain = snapshot.gain * inverseStages * snapshot.gainScale;
        const float amplitude = stageAmplitudeFromDb (stageGain);
        const float sqrtAmplitude = fastSqrt (amplitude);
        const int sectionType = sectionTypeFor (snapshot.type);

        for (int i = 0; i < n; ++i)
        {
            T& stage = stages[i];
            const EqSvfGainEntry current { stage.g, stage.k, stage.m0, stage.m1, stage.m2 };
            EqSvfGainEntry target = current;

            if (dirty)
            {
                designSection.amplitude = amplitude;
                designSection.gainDb = stageGain;
                designSection.sqrtAmplitude = sqrtAmplitude;
                designSection.type = sectionType;
                designSection.frequency = snapshot.frequency;
                designSection.q = stageQ[i];
                designSection.setup (snapshot.frequency, stageQ[i], sectionType);
                target = { designSection.g, designSection.k, designSection.m0, designSection.m1, designSection.m2 };
                gainTableFor (i).invalidate();
            }

            if (snapshot.dynamicEnabled)
            {
                auto& table = gainTableFor (i);

                if (dynamicChanged || ! table.isBuilt())
                {
                    const float dynamicGain = std::clamp (snapshot.dynamicRange * rangeScale * inverseStages * snapshot.gainScale + stageGain,
                                                          EqSetting::kMinGainDb,
                                                          EqSetting::kMaxGainDb);
                    table.setSampleRate (tableSampleRate);
                    table.build (snapshot.frequency, stageQ[i], sectionType, std::min (dynamicGain, stageGain), std::max (dynamicGain, stageGain));
                }

                // Without an installed buffer the band's own offset stands in, as in the per-sample path.
                const float fallbackOffset = band.dynamicGainOffset;
                EqSvfGainEntry entry;

                for (int j = 0; j < numSamples; ++j)
                {
                    const float offset = externalBuffer != nullptr ? externalBuffer[j] : fallbackOffset;
                    table.lookup (entry, stageGain, offset * rangeScale * inverseStages);
                    applyEntry (stage, entry);
                    processStage (stage, left, right, j);
                }

                continue;
            }

            if (! dirty)
            {
                for (int j = 0; j < numSamples; ++j)
                    processStage (stage, left, right, j);

                continue;
            }

            // A one-sample block takes the new coefficients at once: the change is not pending anywhere else.
            const double rampScale = numSamples > 1 ? 1.0 / static_cast<double> (numSamples - 1) : 0.0;

            for (int j = 0; j < numSamples; ++j)
            {
                const double w = numSamples > 1 ? j * rampScale : 1.0;
                const EqSvfGainEntry blended { current.g + (target.g - current.g) * w,
                                               current.k + (target.k - current.k) * w,
                                               current.m0 + (target.m0 - current.m0) * w,
                                               current.m1 + (target.m1 - current.m1) * w,
                                               current.m2 + (target.m2 - current.m2) * w };
                applyEntry (stage, blended);
                processStage (stage, left, right, j);
            }
        }
    }

    void setExternalBuffer (const float* offsetsDb) override { externalBuffer = offsetsDb; }

    void reset() override
    {
        frequencySmoother.restartFrom (band.frequency);
        gainSmoother.restartFrom (band.gain * band.gainScale);
        qSmoother.restartFrom (band.q);

        for (auto& stage : stages)
            stage.clearState();

        forgetStates();
        settled = false;
    }

    void setSampleRate (float sampleRate) override
    {
        tableSampleRate = sampleRate;
        frequencySmoother.setSampleRate (sampleRate);
        gainSmoother.setSampleRate (sampleRate);
        qSmoother.setSampleRate (sampleRate);

        for (auto& stage : stages)
            stage.setSampleRate (sampleRate);

        designSection.setSampleRate (sampleRate);
        fadeIncrement = kFadeRatePerSecond / sampleRate;
        lastDesignValid = false;
        ++designGeneration;
        band.markDirty();
        settled = false;
    }

    float getMagnitudeForFrequency (float frequencyHz) const override
    {
        return static_cast<float> (6.0 * std::log2 (std::abs (getResponse (frequencyHz))));
    }

    void updateCoefficients (float gainDb) override { setCoefficients (gainDb, band.frequency, band.q); }

    // Designs every active stage; a Q below the band minimum (the -1 of the advanced filter) means
    // "the band's own Q".
    void setCoefficients (float gainDb, float frequencyHz, float quality)
    {
        lastDesignValid = false;
        designStages (gainDb, frequencyHz, quality);
    }

    // Changes whenever the cascade's coefficients may have changed, so a caller that measures the
    // response can tell whether its last measurement still holds.
    std::uint32_t getDesignGeneration() const noexcept { return designGeneration; }
    // Complex response of the active stages as last designed.
    std::complex<double> getResponse (double frequencyHz) const
    {
        std::complex<double> product (1.0, 0.0);
        const int n = band.getStageCount();

        for (int i = 0; i < n; ++i)
            product *= stages[i].getFrequencyResponse (frequencyHz);

        return product;
    }

    static int sectionTypeFor (int bandType) noexcept
    {
        static constexpr int sectionTypes[] = { 0, 1, 2, 3, 4, 5, 6, 9, 8 };
        return juce::isPositiveAndBelow (bandType, 9) ? sectionTypes[bandType] : 0;
    }

    const T& getStage (int index) const noexcept { return stages[index]; }
    float getStageQ (int index) const noexcept { return stageQ[index]; }
    float getFadeGain() const noexcept { return std::min (fadeGain, 1.0f); }
    float getSmoothedGain() const noexcept { return gainSmoother.current; }

    // Set by the smoothing pass when it redesigned the cascade (read by the flat-top bell).
    bool coefficientsChanged = false;

    // Applies the band gain at once and without dynamic offset (the flat-top bell's shelves and
    // correcting bells, whose gains are already smoothed upstream).
    bool directGain = false;

private:
    static constexpr float kFadeRatePerSecond = 100.0f;
    static constexpr float kFrequencyStepHz = 0.1f;
    static constexpr float kGainStepDb = 0.001f;
    static constexpr float kQStep = 0.001f;

    // Up to this many stages the stereo path runs the sections one after the other (measured: the
    // laid-out cascade pays from six stages on).
    static constexpr int kShortCascade = 4;

    // Before the stages' own states are read or moved: the stereo cascade may hold them.
    void releaseStates() noexcept
    {
#if defined(__SSE2__)
        cascade.release (stages);
#endif
    }

    // After the stages' states were cleared.
    void forgetStates() noexcept
    {
#if defined(__SSE2__)
        cascade.forget();
#endif
    }

    void designStages (float gainDb, float frequencyHz, float quality)
    {
        ++designGeneration;
        const int n = band.getStageCount();

        if (quality < EqSetting::kMinQ)
            quality = band.q;

        band.computeStageQ (stageQ, quality);

        const float stageGain = gainDb / static_cast<float> (n);
        const float amplitude = stageAmplitudeFromDb (stageGain);
        const float sqrtAmplitude = fastSqrt (amplitude);
        const int sectionType = sectionTypeFor (band.type);

        for (int i = 0; i < n; ++i)
        {
            T& stage = stages[i];
            stage.amplitude = amplitude;
            stage.gainDb = stageGain;
            stage.sqrtAmplitude = sqrtAmplitude;
            stage.frequency = frequencyHz;
            stage.q = stageQ[i];
            stage.type = sectionType;
            stage.setup (frequencyHz, stageQ[i], sectionType);
        }
    }

    // Everything the design reads. The design is a pure function of it, so when a pass would design
    // from the same values as the last pass did, the stages already hold the result. Dynamic bands
    // ask for a design on every sample; this keeps that from costing a redesign when nothing moved.
    struct DesignKey
    {
        float gainDb, frequencyHz, quality, bandQ;
        int type, slope;
        bool pairedStageQ;

        bool operator== (const DesignKey& other) const noexcept
        {
            // Bit patterns, so a NaN compares equal to itself and a signed zero to its own sign.
            return sameBits (gainDb, other.gainDb) && sameBits (frequencyHz, other.frequencyHz)
                && sameBits (quality, other.quality) && sameBits (bandQ, other.bandQ) && type == other.type
                && slope == other.slope && pairedStageQ == other.pairedStageQ;
        }

        static bool sameBits (float a, float b) noexcept { return std::bit_cast<std::uint32_t> (a) == std::bit_cast<std::uint32_t> (b); }
    };

    void designIfChanged (float gainDb, float frequencyHz, float quality)
    {
        const DesignKey key { gainDb, frequencyHz, quality, band.q, band.type, band.slope, band.pairedStageQ };

        if (lastDesignValid && key == lastDesign)
            return;

        designStages (gainDb, frequencyHz, quality);
        lastDesign = key;
        lastDesignValid = true;
    }

    bool isBandActive() const noexcept { return band.on && band.enabled; }

    bool isCutBypassed() const noexcept
    {
        if (! band.cutBypass)
            return false;

        const int type = band.type;
        return type == EqSetting::lowPass || type == EqSetting::highPass || type == EqSetting::notch;
    }

    float advanceFade() noexcept
    {
        fadeGain = std::min (fadeGain + fadeIncrement, 1.0f);
        return fadeGain;
    }

    // A settled band (nothing written since the last pass, no glide in flight, no dynamic gain)
    // would only confirm that nothing changed; most bands are settled most of the time, so they
    // skip the atomic exchange and the smoother steps.
    bool arrivedEverywhere() const noexcept
    {
        // A direct-gain cascade takes no dynamic offset, so its dynamic switch changes nothing here.
        return initialised && (directGain || ! band.dynamicEnabled)
            && ! frequencySmoother.needsStep (band.frequency) && ! qSmoother.needsStep (band.q)
            && (directGain || ! gainSmoother.needsStep (band.gain * band.gainScale))
            && band.slope == lastSlope && band.type == lastType && band.mode == lastMode;
    }

    // Every writer of a band raises its dirty flag after the write, so once a pass has found every
    // glide arrived, the band stays settled until the flag goes up: per sample that is one load.
    bool isSettled() const noexcept
    {
        return settled && initialised && ! band.dirty.load (std::memory_order_relaxed) && (directGain || ! band.dynamicEnabled);
    }

    void runSmoothingPass()
    {
        if (isSettled())
        {
            coefficientsChanged = false;
        }
        else
        {
            glideAndDesign();
            settled = arrivedEverywhere();
        }
    }

    // Kept out of line so the settled check stays small enough to inline into the sample loop.
    [[gnu::noinline]] void glideAndDesign()
    {
        const bool dirty = band.takeDirty();
        const float targetFrequency = band.frequency;
        const float targetQ = band.q;
        const float targetGain = band.gain * band.gainScale;

        float gainUsed = targetGain;
        bool gainMoved = false;

        if (! directGain)
        {
            gainMoved = gainSmoother.advance (targetGain);
            gainUsed = std::clamp (gainSmoother.current + band.dynamicGainOffset, EqSetting::kMinGainDb, EqSetting::kMaxGainDb);
        }

        const bool frequencyMoved = frequencySmoother.advance (targetFrequency);
        bool skipDesign = false;

        if (! qSmoother.needsStep (targetQ))
        {
            if (gainMoved || frequencyMoved)
            {
                coefficientsChanged = true;
            }
            else
            {
                const bool dynamic = band.dynamicEnabled && ! directGain;
                coefficientsChanged = dynamic;
                skipDesign = ! dirty && ! dynamic;
            }
        }
        else
        {
            qSmoother.stepToward (targetQ);
            coefficientsChanged = true;
        }

        if (! skipDesign)
            designIfChanged (gainUsed, frequencySmoother.current, qSmoother.current);

        if (! initialised)
        {
            reset();
            initialised = true;
            return;
        }

        const int slope = band.slope, type = band.type, mode = band.mode;

        if (slope != lastSlope || type != lastType || mode != lastMode)
        {
            lastSlope = slope;
            lastType = type;
            lastMode = mode;
            gainSmoother.restartFrom (0.0f);
            fadeGain = 0.0f;

            for (auto& stage : stages)
                stage.clearState();

            forgetStates();
        }
    }

    EqSvfGainLUT<T>& gainTableFor (int stage)
    {
        // Created on first use only: most bands never run the block path.
        if (gainTables[stage] == nullptr)
            gainTables[stage] = std::make_unique<EqSvfGainLUT<T>>();

        return *gainTables[stage];
    }

    static void applyEntry (T& stage, const EqSvfGainEntry& entry) noexcept
    {
        stage.k = static_cast<float> (entry.k);
        stage.g = static_cast<float> (entry.g);
        stage.m0 = entry.m0;
        stage.m1 = entry.m1;
        stage.m2 = entry.m2;

        const double k = stage.k, g = stage.g;
        stage.a1 = 1.0 / ((k + g) * g + 1.0);
        stage.a2 = stage.a1 * g;
        stage.a3 = stage.a2 * g;
        stage.refreshKernel();
    }

    static void processStage (T& stage, float* left, float* right, int index) noexcept
    {
        if (right != nullptr)
            stage.processStereoSample (left[index], right[index]);
        else
            stage.processChannelSample (left[index], 0);
    }

    EqSetting& band;
    EqParameterSmoother frequencySmoother { kFrequencyStepHz };
    EqParameterSmoother gainSmoother { kGainStepDb };
    EqParameterSmoother qSmoother { kQStep };
    T stages[kMaxStages];
    T designSection;
    bool initialised = false;
    bool settled = false;
    int lastSlope = 0, lastType = 0, lastMode = 0;
    float fadeGain = 1.0f;
    float fadeIncrement = 1.0f;
    float stageQ[kMaxStages] {};
    float tableSampleRate = 10.0f;
    const float* externalBuffer = nullptr;
    DesignKey lastDesign {};
    bool lastDesignValid = false;
    std::uint32_t designGeneration = 0;
#if defined(__SSE2__)
    // The stereo path's run of the stages; it holds their states while it runs.
    SvfStereoCascade cascade;
#endif
    std::unique_ptr<EqSvfGainLUT<T>> gainTables[kMaxStages];
};
