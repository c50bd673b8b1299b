#pragma once

#include "engine/EngineParameters.h"
#include "engine/FdnReverbCore.h"
#include "engine/GrainEngine.h"
#include "engine/GrainParameters.h"
#include "engine/OrvBitReduction.h"
#include "engine/OrvCompressor.h"
#include "engine/ParameterSmoother.h"
#include "engine/PreDelayLine.h"
#include "engine/WaveformFeed.h"
#include "eq/EqFilterAdvanced.h"
#include "eq/EqSetting.h"
#include "eq/OrvEqStateHandler.h"
#include "eq/OrvParametricEq.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <memory>

// The heavy signal parts of the engine.
struct ReverbCore
{
    FdnReverbCore mainCore;
    FdnReverbCore secondCore;
    OrvBitReduction ditherNoise;
    GrainEngine grainEngine;
    PreDelayLine preDelayLeft;
    PreDelayLine preDelayRight;
    float lastCoreOutLeft = 0.0f;
    float lastCoreOutRight = 0.0f;

    // Silences the signal state, keeping settings and sizes.
    void reset() noexcept;
};

// Turns each stereo input sample into the output sample. Parameters arrive through
// parameterChanged on any thread and become working values, which the per-sample code reads.
class ReverbEngine : public juce::AudioProcessorValueTreeState::Listener
{
public:
    static constexpr int kNumUserBands = 5;
    static constexpr float kSmootherBase = 4000.0f;
    static constexpr float kDefaultTempo = 120.0f;

    explicit ReverbEngine (EngineParameters& params);
    ~ReverbEngine() override;

    // Prepares every part for the rate; the smoothers start at their targets.
    void prepare (float sampleRate);
    // Puts each of the six smoothers (wet, dry, grain delay time and feedback, size, pre-delay) at
    // its target, so the next sample is at the set levels. Nothing plays before a prepare, so there
    // is no step to soften: a glide from anywhere else would fade the dry signal and the reverb in.
    void settleSmoothers() noexcept;
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    void processSample (float& left, float& right, float sideChainLeft, float sideChainRight) noexcept;

    // processSample over a run of samples, in place, rendering exactly the same samples. While the
    // gate is off, each stage of the chain runs over up to kChunkSize samples before the next one
    // starts, so the grain engine gets whole runs; with the gate on it goes sample by sample.
    // Null side-chain pointers read as silence.
    void processBlock (float* left, float* right, const float* sideChainLeft, const float* sideChainRight,
                       int numSamples) noexcept;

    static constexpr int kChunkSize = 256;

    // Below this level (-120 dBFS) a sample counts as silence.
    static constexpr float kSilenceLevel = 1.0e-6f;

    // Once the input and every stage's output have stayed below kSilenceLevel for a second, the
    // engine rests: a run whose input is silent skips the chain and only keeps the smoothers, the
    // dry path, the meters and the waveform feed current. The first run with a louder input
    // sample goes through the chain from its first sample, as it always did. Freeze, the gate,
    // grain sync and a side chain that ducks keep it awake. Off: every run goes through the chain.
    RelaxedAtomic<bool> restsWhenSilent { true };
    bool isResting() const noexcept { return resting; }

    // The block driver's reset: silences the reverb and the meters.
    void resetReverb() noexcept;

    // The host's reset, as it switches the instance off, on or resets it: resetReverb, and every
    // other stage forgets what it heard (the grains' input history and colour filter, the rate
    // reduction's held pair, the EQ filters, the ducking and gate detectors, the gate's gain and
    // what it last heard of the core), so that nothing of the sound before comes out after it.
    // What the user set stays. Allocation-free and lock-free: hosts may call it on their audio
    // thread, between blocks.
    void clearSound() noexcept;

    // Takes a host tempo; anything that is not a positive finite number counts as 120.
    static float sanitiseTempo (double bpm) noexcept;
    // Applies a tempo change to the pre-delay and the grain sync timing. The audio thread's call.
    void setHostTempo (float bpm) noexcept;

    ReverbCore& getReverbCore() noexcept { return *reverbCore; }
    FdnReverbCore& getMainCore() noexcept { return reverbCore->mainCore; }
    GrainParameters& getGrainParameters() noexcept { return grain; }
    WaveformFeed& getWaveformFeed() noexcept { return feed; }
    juce::Array<EqSetting>& getUserBands() noexcept { return userBands; }
    OrvParametricEq<EqFilterAdvanced>& getUserEq() noexcept { return *userEq; }
    OrvCompressor& getDuckingCompressor() noexcept { return *ducking; }
    OrvCompressor& getGateCompressor() noexcept { return *gate; }
    float getSampleRate() const noexcept { return sampleRate; }
    float getHostTempo() const noexcept { return hostBpm; }
    float getPreDelaySeconds() const noexcept { return preDelaySeconds; }
    float getQuantisationLevels() const noexcept { return levels; }

    // Meters and flags other threads read.
    RelaxedAtomic<float> outputLevelLeft { 0.0f };
    RelaxedAtomic<float> outputLevelRight { 0.0f };
    RelaxedAtomic<float> gainReductionMeter { 0.0f };
    RelaxedAtomic<bool> keepMixOnLoad { false };
    RelaxedAtomic<bool> keepEqOnLoad { false };
    RelaxedAtomic<bool> keepCustomReverbOnLoad { false };

    // Working values, written by parameterChanged, read per sample.
    struct WorkingValues
    {
        RelaxedAtomic<bool> bypass { false };
        RelaxedAtomic<bool> freeze { false };
        RelaxedAtomic<float> wetTarget { 0.0f };
        RelaxedAtomic<float> dryTarget { 0.0f };
        RelaxedAtomic<float> delayAmount { 0.0f };
        RelaxedAtomic<bool> delaySync { false };
        RelaxedAtomic<bool> wetSolo { false };
        RelaxedAtomic<float> detune { 0.0f };
        RelaxedAtomic<float> secondTankMix { 0.0f };
        RelaxedAtomic<float> secondTankFeedback { 0.0f };
        RelaxedAtomic<float> stereoWidth { 0.0f };
        RelaxedAtomic<float> gateAmount { 0.0f };
        RelaxedAtomic<float> duckingAmount { 0.0f };
        RelaxedAtomic<bool> sideChain { false };
        RelaxedAtomic<float> bits { 1.0f };
        RelaxedAtomic<bool> eqBypass { false };
        RelaxedAtomic<float> sampleRateValue { 1.0f };
        RelaxedAtomic<float> sizeTarget { 0.0f };
        RelaxedAtomic<float> grainDelayTimeFactorTarget { 1.0f };
        RelaxedAtomic<float> grainDelayFeedbackTarget { 1.0f };
    };
    WorkingValues values;

private:
    void updateGrainSync (float v);
    void updateDelayText();
    void tempoInputChanged() noexcept;
    void updateTempoDerived() noexcept;
    void workOutTempoDerived() noexcept;
    void applyTempoToGrainSync() noexcept;
    // How far back a pre-delay line reads for a pre-delay in seconds (smoothed).
    static int preDelayOffset (const PreDelayLine& line, float smoothedSeconds) noexcept;

    // What the first steps of a sample (smoothers, freeze, input reduction, pre-delay) hand on.
    struct SampleFront
    {
        float gW, gD;
        float delayTimeFactor, delayFeedback;
        float size, tankFeedback;     // what the amounts are made of, before the gate scales them
        bool frozen;
        float sizeAmount, tankAmount;
        float qL, qR;
        float delayedL, delayedR;
    };

    // The steps of a sample in pieces, so that a run of samples can also go through them stage by
    // stage with the very same arithmetic. Forced inline (and so only for this class's own source):
    // they run every sample.
    float inverseOfLevels (float q) noexcept;
    // A core amount (size or second-tank feedback) as the gate's gain lets it through; frozen, the
    // tail holds at 1.
    float gatedAmount (bool frozen, float amount) const noexcept { return frozen ? 1.0f : gateGain * amount; }
    [[gnu::always_inline]] inline SampleFront processFront (float inL, float inR, float q, float invQ) noexcept;
    // One sample through the main core (its output halved) or the second tank (mixed in by the
    // tank mix): a run of one of the span forms below.
    [[gnu::always_inline]] inline void processMainCore (float inL, float inR, float sizeAmount, float& aL,
                                                        float& aR) noexcept;
    [[gnu::always_inline]] inline void processSecondTank (float gL, float gR, float tankAmount, float& bL,
                                                          float& bR) noexcept;
    // The main core and the second tank on a run of samples, each core in one call, with the
    // detune and the tank mix in force.
    void processMainCoreSpan (float* left, float* right, const float* sizeAmounts, int count) noexcept;
    void processSecondTankSpan (const float* inLeft, const float* inRight, const float* tankAmounts, float* outLeft,
                                float* outRight, int count) noexcept;
    // Where a sample's gate runs: not at all (its gain is 1), in finishSample, or already done.
    enum class GateStep
    {
        off,
        here,
        done
    };

    // finishSample in three pieces, so that a run can take the EQ in between as a pass of its own:
    // the wet signal's bit and rate reduction, the EQ, then dynamics, mix, feed and meters.
    [[gnu::always_inline]] inline void reduceWet (float& wL, float& wR, float e2, float q, float invQ) noexcept;
    // The three meters as a run works on them: taken from the shared ones before it and handed
    // back after it.
    struct MeterLevels
    {
        float reduction, left, right;
    };

    MeterLevels takeMeters() const noexcept { return { gainReductionMeter, outputLevelLeft, outputLevelRight }; }
    void storeMeters (const MeterLevels& m) noexcept
    {
        gainReductionMeter = m.reduction;
        outputLevelLeft = m.left;
        outputLevelRight = m.right;
    }

    [[gnu::always_inline]] inline void finishAfterEq (float& left, float& right, float inL, float inR, float wL,
                                                      float wR, float gW, float gD, float sideChainLeft,
                                                      float sideChainRight, GateStep gateStep,
                                                      MeterLevels& meters) noexcept;
    [[gnu::always_inline]] inline void finishSample (float& left, float& right, float inL, float inR, float wL,
                                                     float wR, float e2, float q, float invQ, float gW, float gD,
                                                     float sideChainLeft, float sideChainRight, GateStep gateStep) noexcept;
    // The gate on this sample's input and main core output; its gain scales the next sample's cores.
    void runGate (float inL, float inR) noexcept;
    void processStaged (float* left, float* right, const float* sideChainLeft, const float* sideChainRight,
                        int numSamples, int routing, bool gateOn) noexcept;

    // Whether nothing but the signal keeps the engine awake, and a run of silence while resting.
    bool mayRest() const noexcept;
    bool isSilentRun (const float* left, const float* right, const float* sideChainLeft,
                      const float* sideChainRight, int numSamples) const noexcept;
    void processResting (float* left, float* right, int numSamples) noexcept;

    EngineParameters& params;
    float sampleRate = 1000.0f;
    RelaxedAtomic<float> preDelaySeconds { 0.0f };
    RelaxedAtomic<float> levels { 16776703.0f }; // quantisation levels of the bit depth

    // The synced pre-delay and the grain sync timing derive from the tempo, which the audio thread
    // brings, and from the delay and note values, which parameter changes bring on any thread.
    // Whoever changes one of them works the derived values out again from all of them as they are
    // then, one thread at a time. The audio thread never waits for that: a thread that finds another
    // at work leaves its change to be taken in at the audio thread's next block, which works the
    // values out again whenever the inputs have moved on since they were last worked out.
    RelaxedAtomic<float> hostBpm { 10.0f };
    std::atomic<std::uint32_t> tempoInputsVersion { 0 };
    std::atomic<std::uint32_t> tempoDerivedVersion { 0 };
    std::atomic<bool> tempoDerivedBusy { false };

    GrainParameters grain;
    std::unique_ptr<ReverbCore> reverbCore;
    OrvBitReduction rateReducer;
    WaveformFeed feed;

    std::unique_ptr<OrvCompressor> ducking;
    std::unique_ptr<OrvCompressor> gate;
    juce::Array<EqSetting> userBands;
    std::unique_ptr<OrvParametricEq<EqFilterAdvanced>> userEq;
    std::unique_ptr<OrvEqStateHandler> eqStateHandler;

    ParameterSmoother wetSmoother { kSmootherBase, 1000.0f };
    ParameterSmoother drySmoother { kSmootherBase, 1000.0f };
    ParameterSmoother grainDelayTimeSmoother { kSmootherBase, 1000.0f };
    ParameterSmoother grainDelayFeedbackSmoother { kSmootherBase, 1000.0f };
    ParameterSmoother sizeSmoother { kSmootherBase, 1000.0f };
    ParameterSmoother preDelaySmoother { kSmootherBase, 1000.0f };

    // 1 / levels, worked out again only when the bit depth moves rather than every sample.
    float levelsOfInverse = 1.0f;
    float inverseLevels = 1.0f;

    float meterDecay = 1.0f;
    float gateGain = 1.0f;

    // The loudest input or stage output of the run in progress, and how long all have stayed
    // below kSilenceLevel.
    float stagePeak = 0.0f;
    int quietSamples = 0;
    bool resting = false;

    // Per-sample values the staged path hands from one stage to the next.
    struct StageScratch
    {
        float grainLeft[kChunkSize], grainRight[kChunkSize];
        float delayTimeFactors[kChunkSize], delayFeedbacks[kChunkSize];
        float wetGains[kChunkSize], dryGains[kChunkSize];
        float sizeAmounts[kChunkSize], tankAmounts[kChunkSize], sizes[kChunkSize], tankFeedbacks[kChunkSize];
        bool frozen[kChunkSize];
        float wetDither[kChunkSize];
        float coreOutLeft[kChunkSize], coreOutRight[kChunkSize];
        float tankOutLeft[kChunkSize], tankOutRight[kChunkSize];
        float wetLeft[kChunkSize], wetRight[kChunkSize];
    };
    StageScratch stage {};
    juce::HashMap<juce::String, int> idIndex;

    JUCE_DECLARE_NON_COPYABLE (ReverbEngine)
};
