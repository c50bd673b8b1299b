#pragma once

#include "engine/GrainFilterStage.h"
#include "engine/GrainParameters.h"
#include "engine/GrainVoice.h"
#include "engine/RaisedRunPlanner.h"
#include "engine/StereoDelayLine.h"
#include "eq/EqSetting.h"

#include <juce_core/juce_core.h>

#include <array>
#include <bit>
#include <cstdint>
#include <memory>

/*  The granular section: short grains cut from the recent stereo input, each pitched by the step
    sequence plus a random detune, shaped by a grain window, placed at a random side, summed, and
    sent through the ping-pong grain delay with its colour filter.

    Grains start at a rate set by size and density (free-running) or on the host's note grid
    (sync). A fixed pool of 19 voices plays them; the pool, its buffers and the delay are
    allocated by construction and prepare only, so neither the per-sample nor the block call
    allocates or takes a lock. Everything runs on the audio thread apart from the knob values and
    step flags in GrainParameters.
*/
class GrainEngine
{
public:
    static constexpr int kVoiceCount = 19;
    static constexpr int kDelayBufferMs = 1000;

    // The cross-fed delay loop loses (1 - this) per pass even with the feedback knob at the top
    // and a flat colour, so a wall of grains feeding it every pass still settles.
    static constexpr float kMaxDelayLoopGain = 0.98f;

    GrainEngine();
    ~GrainEngine();

    GrainEngine (const GrainEngine&) = delete;
    GrainEngine& operator= (const GrainEngine&) = delete;

    /** Rebuilds input history, grain delay and voice buffers for a sample rate; every voice
        stops. The colour bands and their gains carry over. Allocates. */
    void prepare (float newSampleRate);

    /** One stereo sample in, the grain section's output back in place. */
    void processSample (float& left, float& right, GrainParameters& params) noexcept;

    /** processSample over a run of samples, in place, rendering exactly what it would render
        sample by sample. The grain delay's smoothed time factor and feedback come per sample from
        the two arrays instead of params.delayTimeFactor and params.delayFeedback (the last pair
        is left there). */
    void processBlock (float* left, float* right, int numSamples, GrainParameters& params,
                       const float* delayTimeFactors, const float* delayFeedbacks) noexcept;

    /** Starts a grain of `length` output samples on the first free voice among the first
        `voicesToScan`; false (and nothing changed) when they are all busy. */
    bool startGrain (std::int32_t voicesToScan, std::int32_t length, GrainParameters& params) noexcept;

    /** Stops every grain and silences the grain delay; the input history is kept. */
    void reset() noexcept;

    /** reset(), and nothing the section heard before can sound again: the input history the
        grains start from is emptied and the grain delay's colour filter forgets its repeats.
        Settings and sizes stay; allocation-free. */
    void silence() noexcept;

    //==============================================================================
    float getSampleRate() const noexcept { return sampleRate; }
    std::int32_t getVoicesInUse() const noexcept { return voicesInUse; }
    float getOutputGain() const noexcept { return outputGain; }
    std::int32_t getGrainLength() const noexcept { return grainLength; }
    std::int32_t getGrainInterval() const noexcept { return grainInterval; }
    std::int32_t getGrainSize() const noexcept { return grainSize; }
    std::int32_t getMaxGrainSize() const noexcept { return maxGrainSize; }
    std::int32_t getMinGrainSize() const noexcept { return minGrainSize; }
    int getNumActiveVoices() const noexcept;
    const GrainVoice& getVoice (int index) const noexcept { return *voices.getUnchecked (index); }
    const GrainFilterStage& getGrainDelay() const noexcept { return *grainDelay; }
    const StereoDelayLine& getInputHistory() const noexcept { return *inputHistory; }
    const juce::Array<EqSetting>& getColourBands() const noexcept { return colourBands; }
    juce::Array<EqSetting>& getColourBands() noexcept { return colourBands; }

private:
    // Feeds one input sample to a voice; while it plays, its output replaces outLeft/outRight.
    // Forced inline (and so only for this class's own source): it runs for every busy voice on
    // every sample.
    [[gnu::always_inline]] inline void renderGrain (GrainVoice& voice, float inLeft, float inRight, float& outLeft,
                                                    float& outRight) noexcept;
    // Starts a grain where this sample calls for one (on the sync grid or after the interval).
    void triggerGrains (bool sync, float increment, GrainParameters& params) noexcept;

    // The span's sums (spanLeft/spanRight) through the grain delay and the output gain.
    void mixSpanWithDelay (int count, bool sync, float increment, const float* delayTimeFactors,
                           const float* delayFeedbacks, GrainParameters& params, float* left, float* right) noexcept;

    // A voice settled on a unit step (an unpitched grain that is playing) collects the previous
    // input each sample and reads one stored sample; such a voice renders a span in passes.
    static bool isOnUnitStep (const GrainVoice& voice) noexcept
    {
        return voice.resampler.isOnUnitStep (voice.ratio) && ! voice.preFilter && voice.writeIndex > voice.preReadCount;
    }

    // Renders a voice over the span, adding its output to spanLeft/spanRight; false once it is idle.
    // `nextIndex` is a later busy voice (or -1), which a raised grain may filter along with its own.
    bool renderGrainSpan (GrainVoice& voice, const float* inLeft, const float* inRight, int count,
                          int nextIndex = -1) noexcept;
    void renderUnitStepSpan (GrainVoice& voice, const float* inLeft, const float* inRight, int count,
                             float* sumLeft, float* sumRight) noexcept;

    // A pitched voice (a ratio other than 1) also collects in passes: the read positions first (they
    // hang on nothing but the ratio), then the anti-alias filter over the inputs, the
    // interpolation, the window and the stores, each a loop of its own. Extreme ratios (below
    // kMinPassRatio, more outputs per input than the scratch holds) go sample by sample.
    static constexpr float kMinPassRatio = 0.2f;
    static constexpr int kMaxOutputsPerInput = 7;

    // A block runs in spans of at most this many samples.
    static constexpr int kSpanLength = 256;

    static bool collectsInPasses (const GrainVoice& voice) noexcept
    {
        return voice.ratio >= kMinPassRatio && ! voice.resampler.isOnUnitStep (voice.ratio)
               && std::bit_cast<std::uint32_t> (voice.ratio) != 0x3f800000u;
    }

    struct PitchedRun
    {
        int taken = 0;               // inputs collected: all, or up to the one that ends the window
        int outputs = 0;             // the outputs those inputs make
        float endPosition = 0.0f;    // the resampler's read position after them
        bool endsWindow = false;
        int gainsLeft = 0;           // the window's gains before the call that ends it, before the run
    };

    // A run's layout: where each output reads (readStarts: the first of its five inputs in
    // runInputs, which holds the resampler's history and then the run's inputs; positions: the
    // read position) and the voice's write index after each input (frontier).
    struct RunLayout
    {
        std::array<float, kSpanLength * kMaxOutputsPerInput> positions {};
        std::array<std::int32_t, kSpanLength * kMaxOutputsPerInput> readStarts {};
        std::array<std::int32_t, kSpanLength> frontier {};
    };

    // Lays out a run of `count` (at most kSpanLength) inputs of a voice whose window is running,
    // into `layout`. Changes nothing.
    PitchedRun planPitchedRun (const GrainVoice& voice, int count, RunLayout& layout, bool laysFrontier = true) noexcept;
    // The raised grain's layout of the run after the one laid out in `run`, set up to be made a
    // step at a time: the voice as collecting `run` will leave it.
    RaisedRunPlanner plannerAfter (const GrainVoice& voice, const PitchedRun& run, int count, RunLayout& layout) const noexcept;
    static RaisedRunPlanner raisedPlanner (RunLayout& layout, float ratio, float position, int count, int gainsLeft,
                                           std::int32_t startWrite, std::int32_t bufferSize) noexcept;
    // The run a finished planner laid out (gainsLeft: as the planner was given it).
    static PitchedRun runOf (const RaisedRunPlanner& planner) noexcept;
    // Collects the planned run into the voice, as renderGrain would input by input; a step of
    // `shadow` goes with each filtered input where the filter allows. In two parts: the inputs
    // (the resampler's history, then the run's, filtered for a raised grain) and the rest.
    template <typename Shadow>
    void collectPitchedRun (GrainVoice& voice, const float* input, const PitchedRun& run, const RunLayout& layout,
                            Shadow& shadow) noexcept;
    template <typename Shadow>
    void fillRunInputs (GrainVoice& voice, const float* input, int taken, float* inputs, Shadow& shadow) noexcept;
    void storeRun (GrainVoice& voice, const float* inputs, const PitchedRun& run, const RunLayout& layout) noexcept;
    // How many of a run's outputs storeRun stores: those the voice's buffer still has room for.
    static int storableOutputs (const GrainVoice& voice, int outputs) noexcept;

    // A pitched voice's span as laid out before any of it is collected.
    struct SpanPlan
    {
        PitchedRun run;
        std::int32_t startWrite = 0;
        std::int32_t endWrite = 0;
        int finishedFrom = 0; // the sample from which the window is over
        bool wasFinished = false;
    };

    // Lays out a span; false (nothing changed) when a read would meet a slot it writes later.
    bool planPitchedSpan (const GrainVoice& voice, int count, RunLayout& layout, SpanPlan& span) noexcept;
    // The span's reads, after its writes.
    int playPitchedSpan (GrainVoice& voice, const SpanPlan& span, const RunLayout& layout, int count) noexcept;
    // The span of the voice filtered along with the one before it.
    int renderCarriedSpan (GrainVoice& voice, int count) noexcept;
    // The head start of a voice that collects in passes: `k` inputs back in the history.
    void collectHeadStart (GrainVoice& voice, std::int32_t& k) noexcept;
    // renderGrainSpan for a voice that collectsInPasses: 1 while it stays busy, 0 once idle, -1 (and
    // nothing changed) when a read would meet a slot the span writes later; that span goes sample
    // by sample. A raised grain may carry the voice at `nextIndex` (see renderCarriedSpan).
    int renderPitchedSpan (GrainVoice& voice, const float* inLeft, const float* inRight, int count, int nextIndex) noexcept;
    // The first of the busy voices in `later` that is a raised grain collecting in passes, or -1.
    int nextRaisedVoice (std::uint32_t later) const noexcept;

    void applyColour (float colour) noexcept;
    void setBandGainWithoutLock (EqSetting& band, float gainDb) noexcept;

    std::int32_t voiceCount = kVoiceCount;

    // Bit i set while voice i may be collecting or playing; the rest are idle and skipped.
    std::uint32_t busyVoices = 0;
    static_assert (kVoiceCount <= 32);

    std::int32_t delayBufferMs = kDelayBufferMs;
    juce::OwnedArray<GrainVoice> voices;
    juce::Array<EqSetting> colourBands; // before grainDelay: its filters keep the bands' addresses
    std::unique_ptr<GrainFilterStage> grainDelay;
    std::unique_ptr<StereoDelayLine> inputHistory;
    std::int32_t maxGrainSize = 0;
    std::int32_t minGrainSize = 0;
    std::int32_t samplesSinceGrain = 0;
    std::int32_t voicesInUse = 1;
    float sampleRate = 44100.0f;
    float inverseSampleRate = 0.0f;
    float panSign = 1.0f;
    std::uint32_t seed;
    std::int32_t grainInterval = 1;
    std::int32_t grainLength = 200;
    float outputGain = 1.0f;
    std::int32_t grainSize = 10;
    float lastColour = 0.0f;

    // The voices add into these sums.
    std::array<float, kSpanLength> spanLeft {};
    std::array<float, kSpanLength> spanRight {};
    std::array<float, kSpanLength> spanGains {};
    std::array<std::int32_t, kSpanLength> spanDelays {};
    std::array<float, kSpanLength> spanFeedbacks {};
    std::array<float, kSpanLength> repeatLeft {};
    std::array<float, kSpanLength> repeatRight {};

    static constexpr int kMaxRunOutputs = kSpanLength * kMaxOutputsPerInput;
    std::array<float, kMaxRunOutputs> pitchedOutputs {};
    std::array<float, kMaxRunOutputs> pitchedGains {};
    // Two, so that the next run can be laid out while this one is collected.
    std::array<RunLayout, 2> layouts {};
    // The resampler's history, then the run's inputs: this voice's, and the carried voice's.
    std::array<std::array<float, kSpanLength + 5>, 2> runInputs {};
    SpanPlan carriedSpan;
    int carriedVoice = -1;
};
