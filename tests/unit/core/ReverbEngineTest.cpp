#include "core/Params.h"
#include "engine/MixGain.h"
#include "engine/ReverbEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

// The engine alone, on a parameter model of its own: no default preset, no block driver. Values
// reach it through parameterChanged exactly as the tree state's listener calls deliver them.
namespace
{
class BareProcessor : public juce::AudioProcessor
{
public:
    const juce::String getName() const override { return "bare"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};

struct ReverbEngineTest : ::testing::Test
{
    BareProcessor processor;
    Params params { processor };
    ReverbEngine engine { params };

    void set (const char* id, float value) { engine.parameterChanged (id, value); }

    // A reverb whose wet output is the delay-network core alone.
    void usePlainReverb()
    {
        set ("wet", 1.0f);
        set ("dry", 0.0f);
        set ("grainreverbmix", 0.0f);
        set ("eqbypass", 1.0f);
        set ("bits", 1.0f);
        set ("samplerate", 1.0f);
        set ("delay", 0.0f);
        set ("size", 0.85f);
        set ("stereo", 1.0f);
    }
};

// The smallest prime not below n, by trial division: the reference for the pre-delay lengths.
int smallestPrimeFrom (int n)
{
    for (;; ++n)
    {
        bool prime = n > 1;
        for (int d = 2; prime && d * d <= n; ++d)
            prime = n % d != 0;
        if (prime)
            return n;
    }
}
} // namespace

//==============================================================================
TEST_F (ReverbEngineTest, NewEngineIsQuietWithDefaultZoomsAndNoKeepFlags)
{
    EXPECT_EQ (engine.outputLevelLeft.load(), 0.0f);
    EXPECT_EQ (engine.outputLevelRight.load(), 0.0f);
    EXPECT_EQ (engine.gainReductionMeter.load(), 0.0f);
    EXPECT_EQ (engine.getWaveformFeed().zoomX.load(), 0.5f);
    EXPECT_EQ (engine.getWaveformFeed().zoomY.load(), 1.0f);
    EXPECT_EQ (engine.getWaveformFeed().zoomStereo.load(), 1.0f);
    EXPECT_FALSE (engine.keepMixOnLoad.load());
    EXPECT_FALSE (engine.keepEqOnLoad.load());
    EXPECT_FALSE (engine.keepCustomReverbOnLoad.load());
    EXPECT_EQ (engine.getSampleRate(), 1000.0f);
    EXPECT_EQ (engine.getHostTempo(), 10.0f);
}

//==============================================================================
// Preparation: every rate-dependent part follows the rate. Coefficients are 1 - exp (-1 / (t sr)).
TEST_F (ReverbEngineTest, PreparationSetsLinesFeedAndDynamicsForTheRate)
{
    const struct
    {
        float rate;
        int preDelayLength, frameInterval;
        double peakDecay, duckAttack, duckRelease, gateAttack, gateRelease;
        int compressorDelaySize;
    } rows[] = {
        { 1000.0f, 10007, 1, 0.9, 0.048770575499, 0.009950166251, 0.095162581964, 0.004987520807, 250 },
        { 44100.0f, 441011, 48, 0.997732426304, 0.001133144355, 0.000226731662, 0.002265004693, 0.000113372258, 11025 },
        { 48000.0f, 480013, 52, 0.997916666667, 0.001041124320, 0.000208311633, 0.002081164701, 0.000104161242, 12000 },
        { 96000.0f, 960017, 104, 0.998958333333, 0.000520697723, 0.000104161242, 0.001041124320, 0.000052081977, 24000 },
    };

    // Thresholds belong to the parameters; preparation leaves them alone.
    set ("ducking", 0.5f);
    set ("gate", 0.25f);

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.rate);
        engine.prepare (row.rate);

        EXPECT_EQ (row.preDelayLength, smallestPrimeFrom ((int) (10 * row.rate)));
        auto& core = engine.getReverbCore();
        EXPECT_EQ (core.preDelayLeft.getLength(), row.preDelayLength);
        EXPECT_EQ (core.preDelayRight.getLength(), row.preDelayLength);

        EXPECT_EQ (engine.getWaveformFeed().getFrameInterval(), row.frameInterval);
        EXPECT_NEAR (engine.getWaveformFeed().getPeakDecay(), row.peakDecay, 1e-6);

        const auto& duck = engine.getDuckingCompressor();
        EXPECT_EQ (duck.getMode(), 0);
        EXPECT_FLOAT_EQ (duck.getSlope(), 1.0f / 14.0f - 1.0f);
        EXPECT_EQ (duck.getRatio(), 14.0f);
        EXPECT_FLOAT_EQ (duck.getAttackTime(), 0.02f);
        EXPECT_FLOAT_EQ (duck.getReleaseTime(), 0.1f);
        EXPECT_EQ (duck.getKneeWidth(), 6.0f);
        EXPECT_NEAR (duck.getAttackCoefficient(), row.duckAttack, 1.5e-7);
        EXPECT_NEAR (duck.getReleaseCoefficient(), row.duckRelease, 1.5e-7);
        EXPECT_EQ (duck.getDelayBufferSize(), row.compressorDelaySize);
        EXPECT_FLOAT_EQ (duck.getThreshold(), -30.0f);

        const auto& gate = engine.getGateCompressor();
        EXPECT_EQ (gate.getMode(), 2);
        EXPECT_FLOAT_EQ (gate.getSlope(), -0.99f);
        EXPECT_EQ (gate.getRatio(), 100.0f);
        EXPECT_FLOAT_EQ (gate.getAttackTime(), 0.01f);
        EXPECT_FLOAT_EQ (gate.getReleaseTime(), 0.2f);
        EXPECT_EQ (gate.getKneeWidth(), 0.0f);
        EXPECT_NEAR (gate.getAttackCoefficient(), row.gateAttack, 1.5e-7);
        EXPECT_NEAR (gate.getReleaseCoefficient(), row.gateRelease, 1.5e-7);
        EXPECT_EQ (gate.getDelayBufferSize(), row.compressorDelaySize);
        EXPECT_FLOAT_EQ (gate.getThreshold(), -75.0f);

        EXPECT_EQ (engine.getSampleRate(), row.rate);
        EXPECT_EQ (core.grainEngine.getSampleRate(), row.rate);
        EXPECT_EQ (core.mainCore.getSampleRate(), row.rate);
        EXPECT_EQ (core.secondCore.getSampleRate(), row.rate);
        EXPECT_EQ (engine.getGrainParameters().syncSampleRate.load(), row.rate);
    }
}

TEST_F (ReverbEngineTest, PreparingAgainAtTheSameRateKeepsLengthsAndEmptiesThePreDelay)
{
    engine.prepare (1000.0f);
    auto& line = engine.getReverbCore().preDelayLeft;
    const int length = line.getLength();
    for (int i = 0; i < length; ++i)
        line.process (1.0f, 1);

    engine.prepare (1000.0f);
    ASSERT_EQ (line.getLength(), length);

    // Reading the oldest slot while writing zeros visits every slot but the first one written.
    int nonZero = 0;
    for (int i = 0; i < length - 1; ++i)
        nonZero += std::abs (line.process (0.0f, length - 1)) > 0.0f ? 1 : 0;
    EXPECT_EQ (nonZero, 0);
}

//==============================================================================
// A prepare comes before any sound, so the mix starts at its knobs: the dry signal is not faded
// in, and neither is the reverb. Rows: the rate of the prepare, and whether the engine ran with
// other levels before it (a host preparing again for the next render).
TEST_F (ReverbEngineTest, MixIsAtItsLevelsFromTheFirstSampleAfterAPrepare)
{
    const struct
    {
        float rate;
        bool ranBefore;
    } rows[] = { { 44100.0f, false }, { 96000.0f, false }, { 48000.0f, true } };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.rate) + (row.ranBefore ? " after a run" : ""));
        usePlainReverb();
        if (row.ranBefore)
        {
            set ("wet", 1.0f);
            set ("dry", 1.0f);
            for (int i = 0; i < 48000; ++i)
            {
                float l = 0.5f, r = -0.5f;
                engine.processSample (l, r, 0.0f, 0.0f);
            }
        }

        // No wet signal at all: what comes out is the dry signal at the dry knob's gain.
        constexpr float dryKnob = 0.7f;
        set ("wet", 0.0f);
        set ("dry", dryKnob);
        set ("graindelaytimefactor", 0.9f);
        set ("graindelayfeedback", 0.3f);
        engine.prepare (row.rate);

        const auto& grain = engine.getGrainParameters();
        EXPECT_EQ (grain.delayTimeFactor, engine.values.grainDelayTimeFactorTarget.load());
        EXPECT_EQ (grain.delayFeedback, engine.values.grainDelayFeedbackTarget.load());

        const float gain = mixGain (dryKnob);
        juce::Random random (3);
        int wrong = 0, firstWrong = -1;
        for (int i = 0; i < 4096; ++i)
        {
            const float inL = random.nextFloat() - 0.5f, inR = random.nextFloat() - 0.5f;
            float l = inL, r = inR;
            engine.processSample (l, r, 0.0f, 0.0f);
            // A smoother at its target stays there to within the rounding of its step.
            const auto off = [gain] (float out, float in) { return std::abs (out - gain * in) > 1.0e-5f * std::abs (gain * in) + 1.0e-7f; };
            if ((off (l, inL) || off (r, inR)) && wrong++ == 0)
                firstWrong = i;
        }
        EXPECT_EQ (wrong, 0) << "first at sample " << firstWrong;

        // The smoothed grain delay values have not moved either.
        EXPECT_NEAR (grain.delayTimeFactor, engine.values.grainDelayTimeFactorTarget.load(), 1.0e-5f * 3.4f);
        EXPECT_NEAR (grain.delayFeedback, engine.values.grainDelayFeedbackTarget.load(), 1.0e-5f);
    }
}

// The wet level too: wet solo leaves the wet knob out, so two engines that draw the same seeds,
// one in wet solo, differ by the wet gain alone, from the first sample the reverb gives.
TEST (ReverbEngineSmoothers, WetIsAtItsLevelFromTheFirstSampleAfterAPrepare)
{
    constexpr float wetKnob = 0.6f;
    constexpr float rate = 48000.0f;
    const auto makeEngine = [] (Params& params, bool wetSolo) {
        std::srand (99u);
        auto engine = std::make_unique<ReverbEngine> (params);
        for (auto it = params.parameterMap.begin(); it != params.parameterMap.end(); ++it)
            if (auto* raw = params.treeState->getRawParameterValue (it.getKey()))
                engine->parameterChanged (it.getKey(), raw->load());
        engine->parameterChanged ("wet", wetKnob);
        engine->parameterChanged ("dry", 0.0f);
        engine->parameterChanged ("grainreverbmix", 0.0f);
        engine->parameterChanged ("wetSolo", wetSolo ? 1.0f : 0.0f);
        engine->prepare (rate);
        return engine;
    };

    BareProcessor withMixProcessor, soloProcessor;
    Params withMixParams { withMixProcessor }, soloParams { soloProcessor };
    auto withMix = makeEngine (withMixParams, false);
    auto solo = makeEngine (soloParams, true);

    // 100 ms, about one time constant of the smoothers: a glide would still be far from its end.
    // Compared in 5 ms windows, as the two mixes round differently where the sides cancel.
    const float gain = mixGain (wetKnob);
    constexpr int window = 240;
    juce::Random random (5);
    int compared = 0, firstFar = -1;
    for (int w = 0; w < (int) (0.1f * rate) / window; ++w)
    {
        double mixedEnergy = 0.0, soloEnergy = 0.0;
        for (int i = 0; i < window; ++i)
        {
            const float inL = random.nextFloat() - 0.5f, inR = random.nextFloat() - 0.5f;
            float l1 = inL, r1 = inR, l2 = inL, r2 = inR;
            withMix->processSample (l1, r1, 0.0f, 0.0f);
            solo->processSample (l2, r2, 0.0f, 0.0f);
            mixedEnergy += (double) l1 * l1 + (double) r1 * r1;
            soloEnergy += (double) l2 * l2 + (double) r2 * r2;
        }
        if (soloEnergy < window * 1.0e-12)
            continue;
        ++compared;
        if (std::abs (std::sqrt (mixedEnergy / soloEnergy) - gain) > 1.0e-4 * gain && firstFar < 0)
            firstFar = w * window;
    }
    EXPECT_GE (compared, 15);
    EXPECT_EQ (firstFar, -1) << "the wet gain is off its level at sample " << firstFar;
}

TEST_F (ReverbEngineTest, ResetSilencesTheTailAtOnceAndKeepsTheSizes)
{
    engine.prepare (48000.0f);
    usePlainReverb();

    juce::Random random (3);
    for (int i = 0; i < 24000; ++i)
    {
        float l = random.nextFloat() - 0.5f, r = random.nextFloat() - 0.5f;
        engine.processSample (l, r, 0.0f, 0.0f);
    }

    double tailBeforeReset = 0.0;
    for (int i = 0; i < 4800; ++i)
    {
        float l = 0.0f, r = 0.0f;
        engine.processSample (l, r, 0.0f, 0.0f);
        tailBeforeReset += (double) l * l + (double) r * r;
    }
    ASSERT_GT (tailBeforeReset, 1e-3);

    engine.resetReverb();
    EXPECT_EQ (engine.outputLevelLeft.load(), 0.0f);
    EXPECT_EQ (engine.outputLevelRight.load(), 0.0f);

    double tailAfterReset = 0.0;
    for (int i = 0; i < 4800; ++i)
    {
        float l = 0.0f, r = 0.0f;
        engine.processSample (l, r, 0.0f, 0.0f);
        tailAfterReset += (double) l * l + (double) r * r;
    }
    EXPECT_EQ (tailAfterReset, 0.0);
    EXPECT_EQ (engine.getReverbCore().preDelayLeft.getLength(), 480013);
    EXPECT_EQ (engine.getSampleRate(), 48000.0f);
}

//==============================================================================
// Each parameter's value becomes the working value the chain reads, boundaries included.
namespace
{
using Reader = std::function<double (ReverbEngine&)>;

double b (bool x) { return x ? 1.0 : 0.0; }

const Reader bypass = [] (ReverbEngine& e) { return b (e.values.bypass); };
const Reader freeze = [] (ReverbEngine& e) { return b (e.values.freeze); };
const Reader wetGain = [] (ReverbEngine& e) { return (double) e.values.wetTarget; };
const Reader dryGain = [] (ReverbEngine& e) { return (double) e.values.dryTarget; };
const Reader delayAmount = [] (ReverbEngine& e) { return (double) e.values.delayAmount; };
const Reader delaySync = [] (ReverbEngine& e) { return b (e.values.delaySync); };
const Reader sizeTarget = [] (ReverbEngine& e) { return (double) e.values.sizeTarget; };
const Reader detune = [] (ReverbEngine& e) { return (double) e.values.detune; };
const Reader tankMix = [] (ReverbEngine& e) { return (double) e.values.secondTankMix; };
const Reader tankFeedback = [] (ReverbEngine& e) { return (double) e.values.secondTankFeedback; };
const Reader width = [] (ReverbEngine& e) { return (double) e.values.stereoWidth; };
const Reader bits = [] (ReverbEngine& e) { return (double) e.values.bits; };
const Reader levels = [] (ReverbEngine& e) { return (double) e.getQuantisationLevels(); };
const Reader rateValue = [] (ReverbEngine& e) { return (double) e.values.sampleRateValue; };
const Reader duckingAmount = [] (ReverbEngine& e) { return (double) e.values.duckingAmount; };
const Reader duckingThreshold = [] (ReverbEngine& e) { return (double) e.getDuckingCompressor().getThreshold(); };
const Reader sideChain = [] (ReverbEngine& e) { return b (e.values.sideChain); };
const Reader gateAmount = [] (ReverbEngine& e) { return (double) e.values.gateAmount; };
const Reader gateThreshold = [] (ReverbEngine& e) { return (double) e.getGateCompressor().getThreshold(); };
const Reader eqBypass = [] (ReverbEngine& e) { return b (e.values.eqBypass); };
const Reader wetSolo = [] (ReverbEngine& e) { return b (e.values.wetSolo); };
const Reader grainSize = [] (ReverbEngine& e) { return (double) e.getGrainParameters().grainSize; };
const Reader grainDensity = [] (ReverbEngine& e) { return (double) e.getGrainParameters().grainDensity; };
const Reader grainDetune = [] (ReverbEngine& e) { return (double) e.getGrainParameters().grainDetune; };
const Reader grainWindow = [] (ReverbEngine& e) { return (double) e.getGrainParameters().grainWindow; };
const Reader grainMix = [] (ReverbEngine& e) { return (double) e.getGrainParameters().grainReverbMix; };
const Reader routing = [] (ReverbEngine& e) { return (double) e.getGrainParameters().grainInput; };
const Reader grainSync = [] (ReverbEngine& e) { return b (e.getGrainParameters().grainSync); };
const Reader syncFactor = [] (ReverbEngine& e) { return (double) e.getGrainParameters().grainSyncFactor; };
const Reader midiTrigger = [] (ReverbEngine& e) { return b (e.getGrainParameters().grainMidiTrigger); };
const Reader playMode = [] (ReverbEngine& e) { return (double) e.getGrainParameters().playMode; };
const Reader steps = [] (ReverbEngine& e) { return (double) e.getGrainParameters().sequenceLength; };
const Reader grainFeedback = [] (ReverbEngine& e) { return (double) e.values.grainDelayFeedbackTarget; };
const Reader timeFactor = [] (ReverbEngine& e) { return (double) e.values.grainDelayTimeFactorTarget; };
const Reader colour = [] (ReverbEngine& e) { return (double) e.getGrainParameters().delayColour; };
Reader tune (int step)
{
    return [step] (ReverbEngine& e) { return (double) e.getGrainParameters().tunes[(size_t) step]; };
}
} // namespace

TEST_F (ReverbEngineTest, ParameterValuesBecomeWorkingValues)
{
    const struct
    {
        const char* id;
        float value;
        Reader read;
        double expected;
    } rows[] = {
        { "bypass", 0.5f, bypass, 0 },
        { "bypass", 1.0f, bypass, 1 },
        { "freeze", 0.5f, freeze, 0 },
        { "freeze", 1.0f, freeze, 1 },
        // (20^v - 1) / 19
        { "wet", 0.0f, wetGain, 0.0 },
        { "wet", 0.5f, wetGain, 0.182743997632 },
        { "wet", 1.0f, wetGain, 1.0 },
        { "dry", 0.2f, dryGain, 0.043187589633 },
        { "dry", 1.0f, dryGain, 1.0 },
        { "delay", 0.5f, delayAmount, 0.25 },
        { "delay", 1.0f, delayAmount, 1.0 },
        { "delaysync", 0.5f, delaySync, 0 },
        { "delaysync", 1.0f, delaySync, 1 },
        { "size", 0.3f, sizeTarget, 0.3 },
        { "detune", 0.5f, detune, 0.25 },
        { "diffuse", 0.7f, tankMix, 0.7 },
        { "diffusefeedback", 0.6f, tankFeedback, 0.6 },
        { "stereo", 0.0f, width, 0.0 },
        { "stereo", 0.4f, width, 0.4 },
        { "bits", 0.3f, bits, 0.3 },
        // levels 2^n - 1 for n = (int) (22 v + 2.5): 2, 13 and 14 bits; 15 and 24 bits fall short
        { "bits", 0.0f, levels, 3.0 },
        { "bits", 0.5f, levels, 8191.0 },
        { "bits", 12.0f / 22.0f, levels, 16383.0 },
        { "bits", 13.0f / 22.0f, levels, 32766.0 },
        { "bits", 1.0f, levels, 16776703.0 },
        { "samplerate", 0.25f, rateValue, 0.25 },
        { "ducking", 1.0f, duckingAmount, 1.0 },
        { "ducking", 1.0f, duckingThreshold, -60.0 },
        { "ducking", 0.5f, duckingThreshold, -30.0 },
        { "ducking", 0.0f, duckingThreshold, 0.0 },
        { "sidechain", 0.5f, sideChain, 1 },
        { "sidechain", 0.4999f, sideChain, 0 },
        { "gate", 0.0f, gateAmount, 0.0 },
        { "gate", 0.0f, gateThreshold, -100.0 },
        { "gate", 0.5f, gateThreshold, -50.0 },
        { "gate", 1.0f, gateThreshold, 0.0 },
        { "grainsize", 0.35f, grainSize, 0.35 },
        { "graindensity", 1.0f, grainDensity, 1.0 },
        { "graindetune", 0.2f, grainDetune, 0.2 },
        { "grainwindow", 0.75f, grainWindow, 0.75 },
        { "grainreverbmix", 0.6f, grainMix, 0.6 },
        { "graininput", 0.0f, routing, 0 },
        { "graininput", 1.0f, routing, 1 },
        { "graininput", 2.0f, routing, 2 },
        { "graininput", 1.9f, routing, 1 },
        { "grainsync", 0.0f, grainSync, 0 },
        { "grainsync", 0.001f, grainSync, 1 },
        { "grainsynctime", 0.0f, syncFactor, 1.875 },
        { "grainsynctime", 15.0f / 23.0f, syncFactor, 60.0 },
        { "grainsynctime", 13.0f / 23.0f, syncFactor, 9.9999 },
        { "grainsynctime", 1.0f, syncFactor, 360.0 },
        { "grainmiditrigger", 0.0f, midiTrigger, 0 },
        { "grainmiditrigger", 1.0f, midiTrigger, 1 },
        { "grainplaymode", 1.0f, playMode, 1 },
        { "grainplaymode", 0.0f, playMode, 0 },
        { "grainsequencelength", 0.0f, steps, 1 },
        { "grainsequencelength", 15.0f, steps, 16 },
        // 1 - (1 - v)^2
        { "graindelayfeedback", 0.0f, grainFeedback, 0.0 },
        { "graindelayfeedback", 0.5f, grainFeedback, 0.75 },
        { "graindelayfeedback", 1.0f, grainFeedback, 1.0 },
        // 1.8 v + 0.1 up to the middle, 6 v - 2 above it
        { "graindelaytimefactor", 0.0f, timeFactor, 0.1 },
        { "graindelaytimefactor", 0.25f, timeFactor, 0.55 },
        { "graindelaytimefactor", 0.5f, timeFactor, 1.0 },
        { "graindelaytimefactor", 0.75f, timeFactor, 2.5 },
        { "graindelaytimefactor", 1.0f, timeFactor, 4.0 },
        { "graindelaycolor", 0.0f, colour, -1.0 },
        { "graindelaycolor", 0.5f, colour, 0.0 },
        { "graindelaycolor", 1.0f, colour, 1.0 },
        { "eqbypass", 0.5f, eqBypass, 1 },
        { "eqbypass", 0.49f, eqBypass, 0 },
        { "grainTune0", -24.0f, tune (0), -24.0 },
        { "grainTune10", 7.0f, tune (10), 7.0 },
        { "grainTune15", 24.0f, tune (15), 24.0 },
        { "wetSolo", 0.0f, wetSolo, 0 },
        { "wetSolo", 0.001f, wetSolo, 1 },
    };

    for (const auto& row : rows)
    {
        engine.parameterChanged (row.id, row.value);
        EXPECT_NEAR (row.read (engine), row.expected, 1e-5 * std::max (1.0, std::abs (row.expected)))
            << row.id << " = " << row.value;
    }
}

namespace
{
// Every working value that a parameter can write, as numbers.
std::vector<double> snapshot (ReverbEngine& e)
{
    std::vector<double> v;
    for (const auto* r : { &bypass, &freeze, &wetGain, &dryGain, &delayAmount, &delaySync, &sizeTarget, &detune,
                           &tankMix, &tankFeedback, &width, &bits, &levels, &rateValue, &duckingAmount,
                           &duckingThreshold, &sideChain, &gateAmount, &gateThreshold, &eqBypass, &wetSolo,
                           &grainSize, &grainDensity, &grainDetune, &grainWindow, &grainMix, &routing, &grainSync,
                           &syncFactor, &midiTrigger, &playMode, &steps, &grainFeedback, &timeFactor, &colour })
        v.push_back ((*r) (e));
    for (int step = 0; step < 16; ++step)
        v.push_back (tune (step) (e));
    v.push_back (e.getPreDelaySeconds());
    return v;
}
} // namespace

TEST_F (ReverbEngineTest, ModeAndEqBandParametersLeaveEngineValuesAlone)
{
    set ("wet", 0.3f);
    set ("graininput", 2.0f);
    set ("delay", 0.5f);
    const auto before = snapshot (engine);

    for (const char* id : { "mode", "Eq00BandGain", "Eq03BandFrequency", "Eq09BandOn", "nosuchparameter" })
        for (float value : { 0.0f, 1.0f, 2.0f, 12.0f })
            engine.parameterChanged (id, value);

    EXPECT_EQ (snapshot (engine), before);
}

//==============================================================================
// The delay knob's text and time at 120 beats per minute; the knob's value is squared first.
TEST_F (ReverbEngineTest, DelayTimeTextsAt120Bpm)
{
    engine.setHostTempo (120.0f);

    const struct
    {
        bool sync;
        float delay;
        const char* text;
        double seconds;
    } rows[] = {
        { false, 0.0f, "OFF", 0.0 },
        { false, 0.5f, "1.000 s", 1.0 },
        { false, 0.25f, "0.250 s", 0.25 },
        { false, 1.0f, "4.000 s", 4.0 },
        // synced: note n = floor (23 d + 0.5) with d = delay^2; n = 0 is "OFF"
        { true, 0.0f, "OFF", 0.0 },
        { true, 0.14f, "OFF", 0.0 },
        { true, 0.15f, "1/128", 1.875 / 120 },
        { true, 0.3f, "1/128T", 0.62499374 / 120 },
        { true, 0.8337f, "1/4", 0.5 },
        { true, 0.975f, "1/1", 2.0 },
        { true, 1.0f, "1/1T", 79.9992 / 120 },
    };

    for (const auto& row : rows)
    {
        set ("delaysync", row.sync ? 1.0f : 0.0f);
        set ("delay", row.delay);
        EXPECT_EQ (params.delayTimeText.get(), juce::String (row.text)) << row.sync << " " << row.delay;
        EXPECT_NEAR (engine.getPreDelaySeconds(), row.seconds, 1e-6) << row.sync << " " << row.delay;
    }
}

TEST_F (ReverbEngineTest, GrainSyncTextsRunFromOneHundredTwentyEighthToDottedWhole)
{
    const struct
    {
        float value;
        const char* text;
    } rows[] = { { 0.0f, "1/128" }, { 1.0f / 23.0f, "1/128T" }, { 14.0f / 23.0f, "1/8." },
                 { 15.0f / 23.0f, "1/4" }, { 22.0f / 23.0f, "1/1T" }, { 1.0f, "1/1." } };

    for (const auto& row : rows)
    {
        set ("grainsynctime", row.value);
        EXPECT_EQ (params.grainSyncTimeText.get(), juce::String (row.text)) << row.value;
    }
}

TEST_F (ReverbEngineTest, GrainSyncTimingFollowsTempoAndNoteValue)
{
    engine.prepare (48000.0f);
    engine.setHostTempo (120.0f);
    set ("grainsynctime", 15.0f / 23.0f); // a quarter note, 60 s at 1 beat per minute

    const auto& g = engine.getGrainParameters();
    EXPECT_EQ (g.syncBpm.load(), 120.0f);
    EXPECT_FLOAT_EQ (g.samplesPerBeat.load(), 24000.0f);
    EXPECT_FLOAT_EQ (g.syncBeatFactor.load(), 0.25f);            // 60 / (4 x 60)
    EXPECT_FLOAT_EQ (g.syncPhaseIncrement.load(), 1.0f / 24000.0f); // one quarter per beat
}

// A tempo the line cannot hold is limited to the line; a tempo that is no tempo counts as 120.
TEST_F (ReverbEngineTest, SlowTempoLimitsTheSyncedDelayToTheLine)
{
    engine.prepare (1000.0f);
    set ("delaysync", 1.0f);
    set ("delay", 0.975f); // "1/1": 240 s at 1 beat per minute

    engine.setHostTempo (20.0f);
    EXPECT_EQ (params.delayTimeText.get(), "1/1");
    EXPECT_LE (engine.getPreDelaySeconds(), 10.0f);
    EXPECT_GE (engine.getPreDelaySeconds(), 9.99f);

    // The line is read within its length at that delay: the chain runs on without a fault.
    for (int i = 0; i < 30000; ++i)
    {
        float l = i == 0 ? 1.0f : 0.0f, r = l;
        engine.processSample (l, r, 0.0f, 0.0f);
        ASSERT_TRUE (std::isfinite (l) && std::isfinite (r));
    }

    for (double bpm : { 0.0, -90.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
        EXPECT_EQ (ReverbEngine::sanitiseTempo (bpm), 120.0f) << bpm;
    EXPECT_EQ (ReverbEngine::sanitiseTempo (87.5), 87.5f);
}

//==============================================================================
// The waveform view gets one frame per frame interval (48 samples at 44.1 kHz), carrying the
// output of the sample that completed it; bypass sends none; unread frames stop piling up.
TEST_F (ReverbEngineTest, WaveformFeedSendsAFramePerIntervalAndNeverGrowsUnread)
{
    engine.prepare (44100.0f);
    usePlainReverb();
    set ("dry", 1.0f);
    auto& feed = engine.getWaveformFeed();
    ASSERT_EQ (feed.getFrameInterval(), 48);

    juce::Random random (8);
    std::vector<float> outLeft;
    for (int i = 0; i < 480; ++i)
    {
        float l = random.nextFloat() - 0.5f, r = random.nextFloat() - 0.5f;
        engine.processSample (l, r, 0.0f, 0.0f);
        outLeft.push_back (l);
    }

    std::vector<WaveformFeed::Frame> frames (WaveformFeed::kCapacity);
    ASSERT_EQ (feed.read (frames.data(), (int) frames.size()), 10);
    for (int f = 0; f < 10; ++f)
    {
        EXPECT_EQ (frames[(size_t) f].outLeft, outLeft[(size_t) (48 * f + 47)]) << f;
        EXPECT_GE (frames[(size_t) f].inputPeak, 0.0f);
        EXPECT_LE (frames[(size_t) f].inputPeak, 1.0f);
    }

    set ("bypass", 1.0f);
    for (int i = 0; i < 4800; ++i)
    {
        float l = 0.1f, r = 0.1f;
        engine.processSample (l, r, 0.0f, 0.0f);
    }
    EXPECT_EQ (feed.getNumWaiting(), 0);

    // Ten seconds with nobody reading: the waiting frames stay bounded.
    set ("bypass", 0.0f);
    for (int i = 0; i < 441000; ++i)
    {
        float l = random.nextFloat() - 0.5f, r = random.nextFloat() - 0.5f;
        engine.processSample (l, r, 0.0f, 0.0f);
    }
    EXPECT_GT (feed.getNumWaiting(), 0);
    EXPECT_LE (feed.getNumWaiting(), WaveformFeed::kCapacity);
    EXPECT_LE (feed.read (frames.data(), (int) frames.size()), WaveformFeed::kCapacity);
}

//==============================================================================
// processBlock renders exactly what processSample renders sample by sample, whatever the lengths
// of the runs it is handed: in stages (the gate after the main core when the grains feed it), or
// sample by sample for the run right after the gate is switched off.
namespace
{
constexpr float kRunRate = 48000.0f;
constexpr int kRunSamples = 3 * 48000;

struct Setting
{
    const char* id;
    float value;
};

struct Change
{
    int atSample;
    const char* id;
    float value;
};

struct RunCase
{
    const char* name;
    std::vector<Setting> settings;
    std::vector<Change> changes;
    bool sideChain = false;
};

void PrintTo (const RunCase& c, std::ostream* os) { *os << c.name; }

// An engine on a parameter model of its own with every parameter at its default. The engine's
// seeds come from rand(), seeded alike before anything draws one, so two rigs start equal.
struct EngineRig
{
    BareProcessor processor;
    Params params { processor };
    std::unique_ptr<ReverbEngine> engine;

    explicit EngineRig (const RunCase& c)
    {
        std::srand (1234u);
        engine = std::make_unique<ReverbEngine> (params);
        engine->prepare (kRunRate);
        engine->setHostTempo (120.0f);
        for (auto it = params.parameterMap.begin(); it != params.parameterMap.end(); ++it)
            if (auto* raw = params.treeState->getRawParameterValue (it.getKey()))
                engine->parameterChanged (it.getKey(), raw->load());
        for (const auto& s : c.settings)
            engine->parameterChanged (s.id, s.value);
    }

    // Applies the changes due at `sample`; returns the sample of the next one, or the end.
    int applyChangesAt (const RunCase& c, int sample)
    {
        int next = kRunSamples;
        for (const auto& change : c.changes)
        {
            if (change.atSample == sample)
                engine->parameterChanged (change.id, change.value);
            else if (change.atSample > sample)
                next = std::min (next, change.atSample);
        }
        return next;
    }
};

// Bursts of noise, 0.2 s on and 0.4 s off, so the tails ring out between them; `phase` shifts
// the bursts.
std::vector<float> noiseBursts (int seed, int phase)
{
    juce::Random random (seed);
    std::vector<float> signal ((size_t) kRunSamples);
    for (int i = 0; i < kRunSamples; ++i)
        signal[(size_t) i] = (i + phase) % 28800 < 9600 ? (random.nextFloat() * 2.0f - 1.0f) * 0.5f : 0.0f;
    return signal;
}

struct RunSignals
{
    std::vector<float> left = noiseBursts (1, 0);
    std::vector<float> right = noiseBursts (2, 0);
    std::vector<float> sideLeft = noiseBursts (3, 14400);
    std::vector<float> sideRight = noiseBursts (4, 14400);
};

struct RunMeters
{
    float left, right, gainReduction;
    std::int32_t stepIndex;
};

RunMeters metersOf (ReverbEngine& e)
{
    return { e.outputLevelLeft, e.outputLevelRight, e.gainReductionMeter, e.getGrainParameters().grainStepIndex };
}

struct RunCaseTest : ::testing::TestWithParam<RunCase>
{
};
} // namespace

TEST_P (RunCaseTest, ProcessBlockRendersWhatProcessSampleRenders)
{
    const auto& c = GetParam();
    const RunSignals in;

    EngineRig bySample (c);
    auto sampleLeft = in.left, sampleRight = in.right;
    for (int i = 0; i < kRunSamples; ++i)
    {
        bySample.applyChangesAt (c, i);
        const size_t k = (size_t) i;
        bySample.engine->processSample (sampleLeft[k], sampleRight[k], c.sideChain ? in.sideLeft[k] : 0.0f,
                                        c.sideChain ? in.sideRight[k] : 0.0f);
    }

    // Runs shorter and longer than a chunk, split in two wherever a parameter changes, so a run
    // starts right after each change and goes on for more than one sample.
    constexpr int kRunLengths[] = { 1, 7, 300, 512, 64, 1000, 3, 256, 2, 257 };
    EngineRig inRuns (c);
    auto runLeft = in.left, runRight = in.right;
    for (int start = 0, runEnd = 0, run = 0; start < kRunSamples;)
    {
        const int nextChange = inRuns.applyChangesAt (c, start);
        if (start == runEnd)
            runEnd += kRunLengths[run++ % (int) std::size (kRunLengths)];
        const int end = std::min ({ kRunSamples, nextChange, runEnd });
        const size_t k = (size_t) start;
        inRuns.engine->processBlock (runLeft.data() + k, runRight.data() + k,
                                     c.sideChain ? in.sideLeft.data() + k : nullptr,
                                     c.sideChain ? in.sideRight.data() + k : nullptr, end - start);
        start = end;
    }

    const size_t bytes = (size_t) kRunSamples * sizeof (float);
    EXPECT_EQ (std::memcmp (sampleLeft.data(), runLeft.data(), bytes), 0);
    EXPECT_EQ (std::memcmp (sampleRight.data(), runRight.data(), bytes), 0);

    const auto a = metersOf (*bySample.engine), b = metersOf (*inRuns.engine);
    EXPECT_EQ (std::memcmp (&a.left, &b.left, sizeof (float)), 0);
    EXPECT_EQ (std::memcmp (&a.right, &b.right, sizeof (float)), 0);
    EXPECT_EQ (std::memcmp (&a.gainReduction, &b.gainReduction, sizeof (float)), 0);
    EXPECT_EQ (a.stepIndex, b.stepIndex);

    // The render is no echo of the input: the settings under test are in the output.
    EXPECT_NE (std::memcmp (sampleLeft.data(), in.left.data(), bytes), 0);
}

INSTANTIATE_TEST_SUITE_P (
    ReverbEngineRuns, RunCaseTest,
    ::testing::Values (
        RunCase { "defaults", {}, {} },
        RunCase { "grains_from_the_input", { { "graininput", 0.0f }, { "grainreverbmix", 0.8f }, { "graindensity", 0.9f } }, {} },
        RunCase { "grains_from_the_reverb", { { "graininput", 1.0f }, { "grainreverbmix", 0.8f }, { "graindensity", 0.9f } }, {} },
        RunCase { "reverb_of_the_grains", { { "graininput", 2.0f }, { "grainreverbmix", 0.3f }, { "graindensity", 0.9f } }, {} },
        RunCase { "no_second_tank", { { "diffuse", 0.0f } }, {} },
        RunCase { "second_tank_with_feedback", { { "diffuse", 0.7f }, { "diffusefeedback", 0.8f } }, {} },
        RunCase { "second_tank_before_the_core",
                  { { "graininput", 2.0f }, { "diffuse", 0.5f }, { "diffusefeedback", 0.6f } }, {} },
        RunCase { "freeze_at_1_3_s", {}, { { 62400, "freeze", 1.0f } } },
        RunCase { "bypass_on_then_off", { { "bypass", 1.0f } }, { { 70001, "bypass", 0.0f } } },
        RunCase { "four_bits", { { "bits", 0.1f } }, {} },
        RunCase { "bit_depth_moves", { { "bits", 0.4f } }, { { 50000, "bits", 0.05f } } },
        RunCase { "sample_rate_reduced", { { "samplerate", 0.15f } }, {} },
        RunCase { "gate_on", { { "gate", 0.6f } }, {} },
        RunCase { "gate_off_at_1_25_s", { { "gate", 0.6f } }, { { 60000, "gate", 0.0f } } },
        RunCase { "gate_off_in_a_gap", { { "gate", 0.6f } }, { { 24000, "gate", 0.0f } } },
        RunCase { "gate_on_at_1_s", {}, { { 48000, "gate", 0.6f } } },
        RunCase { "gate_on_grains_from_the_reverb", { { "gate", 0.6f }, { "graininput", 1.0f } }, {} },
        RunCase { "gate_on_reverb_of_the_grains", { { "gate", 0.6f }, { "graininput", 2.0f } }, {} },
        RunCase { "gate_on_reverb_of_the_grains_frozen_and_moved",
                  { { "gate", 0.6f }, { "graininput", 2.0f }, { "diffuse", 0.5f }, { "diffusefeedback", 0.6f },
                    { "graindensity", 0.9f }, { "graindetune", 0.5f } },
                  { { 30000, "diffusefeedback", 0.9f }, { 62400, "freeze", 1.0f }, { 100000, "freeze", 0.0f } } },
        RunCase { "gate_on_routing_moves",
                  { { "gate", 0.6f }, { "diffuse", 0.5f } },
                  { { 40000, "graininput", 2.0f }, { 90000, "graininput", 0.0f } } },
        RunCase { "ducking_by_the_input", { { "ducking", 0.8f } }, {} },
        RunCase { "ducking_by_the_side_chain", { { "ducking", 0.8f }, { "sidechain", 1.0f } }, {}, true },
        RunCase { "grain_sync_random_steps",
                  { { "grainsync", 1.0f }, { "grainsynctime", 0.2f }, { "grainplaymode", 1.0f }, { "grainTune3", 7.0f },
                    { "grainTune5", -12.0f } },
                  {} },
        RunCase { "solo_narrow_pre_delay_and_moves",
                  { { "wetSolo", 1.0f }, { "stereo", 0.3f }, { "delay", 0.4f } },
                  { { 30000, "wet", 0.9f },
                    { 30000, "delay", 0.1f },
                    { 90000, "graindelayfeedback", 0.9f },
                    { 90000, "graindelaytimefactor", 0.8f },
                    { 100000, "wetSolo", 0.0f },
                    { 110000, "graininput", 1.0f } } },
        RunCase { "eq_bypassed", { { "eqbypass", 1.0f } }, {} }),
    [] (const ::testing::TestParamInfo<RunCase>& row) { return std::string (row.param.name); });

//==============================================================================
// Resting on silence. A second after the input and every stage fell below -120 dBFS the engine
// skips the chain while the input stays silent: up to the next sound it renders what the whole
// chain renders, within the -120 dBFS it leaves out. The next sound goes through the chain from
// its first sample: no latency, no click, the same level. (From there on the two renders part:
// the resting engine's grains and modulators did not move on through the silence.)
namespace
{
struct RestCase
{
    const char* name;
    std::vector<Setting> settings;
};

void PrintTo (const RestCase& c, std::ostream* os) { *os << c.name; }

struct RestCaseTest : ::testing::TestWithParam<RestCase>
{
};

constexpr int kRestBlock = 512;

// Noise, silence, and noise again.
constexpr int kFirstBurst = 12000;
constexpr int kSilence = 20 * 48000;
constexpr int kSecondBurst = 24000;
constexpr int kWake = kFirstBurst + kSilence;
constexpr int kRestSamples = kWake + kSecondBurst;

std::vector<float> burstSilenceBurst (int seed)
{
    juce::Random random (seed);
    std::vector<float> signal ((size_t) kRestSamples, 0.0f);
    for (int i = 0; i < kRestSamples; ++i)
        if (i < kFirstBurst || i >= kWake)
            signal[(size_t) i] = (random.nextFloat() * 2.0f - 1.0f) * 0.5f;
    return signal;
}

double rmsOf (const std::vector<float>& x, int from, int to)
{
    double sum = 0.0;
    for (int i = from; i < to; ++i)
        sum += (double) x[(size_t) i] * x[(size_t) i];
    return std::sqrt (sum / (double) (to - from));
}

float largestStep (const std::vector<float>& x, int from, int to)
{
    float step = 0.0f;
    for (int i = from + 1; i < to; ++i)
        step = std::max (step, std::abs (x[(size_t) i] - x[(size_t) (i - 1)]));
    return step;
}
} // namespace

TEST_P (RestCaseTest, RestingLeavesOutOnlyWhatIsBelowTheSilenceLevel)
{
    // A short reverb, whose tail falls below -120 dBFS well within the silence.
    auto settings = GetParam().settings;
    settings.insert (settings.begin(), Setting { "size", 0.3f });
    const RunCase setup { GetParam().name, settings, {} };
    EngineRig awake (setup), resting (setup);
    awake.engine->restsWhenSilent = false;

    auto awakeLeft = burstSilenceBurst (1), awakeRight = burstSilenceBurst (2);
    auto restLeft = awakeLeft, restRight = awakeRight;
    int restedBlocks = 0, restedWithSound = 0;
    RunMeters awakeMeters {}, restMeters {};

    for (int start = 0; start < kRestSamples; start += kRestBlock)
    {
        // The mix moves while the engine rests: its smoothers must have followed.
        if (start == kFirstBurst + kSilence / 2)
            for (auto* rig : { &awake, &resting })
            {
                rig->engine->parameterChanged ("dry", 0.6f);
                rig->engine->parameterChanged ("wet", 0.9f);
            }

        if (start == kWake)
        {
            awakeMeters = metersOf (*awake.engine);
            restMeters = metersOf (*resting.engine);
        }

        const int n = std::min (kRestBlock, kRestSamples - start);
        const size_t k = (size_t) start;
        awake.engine->processBlock (awakeLeft.data() + k, awakeRight.data() + k, nullptr, nullptr, n);
        resting.engine->processBlock (restLeft.data() + k, restRight.data() + k, nullptr, nullptr, n);
        ASSERT_FALSE (awake.engine->isResting());

        if (resting.engine->isResting())
        {
            ++restedBlocks;
            restedWithSound += start + n > kWake ? 1 : 0;
        }
    }

    // It rested for a good part of the silence and never on sound.
    EXPECT_GT (restedBlocks, kSilence / 3 / kRestBlock);
    EXPECT_EQ (restedWithSound, 0);

    // Up to the next sound: the same render and meters, within -120 dBFS.
    float largest = 0.0f;
    for (size_t i = 0; i < (size_t) kWake; ++i)
        largest = std::max ({ largest, std::abs (awakeLeft[i] - restLeft[i]), std::abs (awakeRight[i] - restRight[i]) });
    EXPECT_LT (largest, 1.0e-6f);
    EXPECT_NEAR (restMeters.left, awakeMeters.left, 1.0e-6f);
    EXPECT_NEAR (restMeters.right, awakeMeters.right, 1.0e-6f);

    // The next sound: its first sample as the whole chain renders it, then no step in its first
    // 20 ms much larger than the whole chain's render takes anywhere in it, and the same level
    // within half a decibel.
    const size_t first = (size_t) kWake;
    ASSERT_NE (restLeft[first], 0.0f);
    EXPECT_NEAR (restLeft[first], awakeLeft[first], 1.0e-6f);
    EXPECT_NEAR (restRight[first], awakeRight[first], 1.0e-6f);
    for (const auto* pair : { &restLeft, &restRight })
    {
        const auto& rest = *pair;
        const auto& whole = pair == &restLeft ? awakeLeft : awakeRight;
        EXPECT_LE (largestStep (rest, kWake - 1, kWake + 960), 1.5f * largestStep (whole, kWake - 1, kRestSamples));
        const double ratio = rmsOf (rest, kWake, kRestSamples) / rmsOf (whole, kWake, kRestSamples);
        EXPECT_NEAR (20.0 * std::log10 (ratio), 0.0, 0.5);
    }
}

INSTANTIATE_TEST_SUITE_P (
    ReverbEngineRests, RestCaseTest,
    ::testing::Values (
        RestCase { "defaults", {} },
        RestCase { "grains_and_second_tank",
                   { { "grainreverbmix", 0.8f }, { "graindensity", 0.9f }, { "graindetune", 0.6f }, { "grainTune2", 12.0f },
                     { "diffuse", 0.6f }, { "diffusefeedback", 0.5f } } },
        RestCase { "reverb_of_the_grains", { { "graininput", 2.0f }, { "grainreverbmix", 0.5f }, { "graindelayfeedback", 0.2f } } },
        RestCase { "eq_and_ducking", { { "eqbypass", 0.0f }, { "ducking", 0.5f } } },
        RestCase { "wet_solo_with_pre_delay", { { "wetSolo", 1.0f }, { "delay", 0.5f } } },
        RestCase { "bypassed", { { "bypass", 1.0f } } }),
    [] (const ::testing::TestParamInfo<RestCase>& row) { return std::string (row.param.name); });

// What keeps the engine awake through silence: the frozen tail, the gate, a synced grain
// sequence, and a side chain that ducks while it sounds. Without them it rests after a second.
TEST (ReverbEngineRests, FreezeGateGrainSyncAndAHeldSideChainKeepItAwake)
{
    const struct
    {
        const char* name;
        std::vector<Setting> settings;
        bool sideChainSounds;
        bool rests;
    } cases[] = {
        { "nothing", {}, false, true },
        { "freeze", { { "freeze", 1.0f } }, false, false },
        { "gate", { { "gate", 0.6f } }, false, false },
        { "grain_sync", { { "grainsync", 1.0f } }, false, false },
        { "side_chain_ducking_and_sounding", { { "ducking", 0.8f }, { "sidechain", 1.0f } }, true, false },
        { "side_chain_ducking_but_silent", { { "ducking", 0.8f }, { "sidechain", 1.0f } }, false, true },
        { "side_chain_sounding_without_ducking", { { "sidechain", 1.0f } }, true, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EngineRig rig (RunCase { c.name, c.settings, {} });
        juce::Random random (9);
        std::vector<float> left ((size_t) kRestBlock), right ((size_t) kRestBlock), side ((size_t) kRestBlock);
        bool everRested = false;

        for (int start = 0; start < 3 * 48000; start += kRestBlock)
        {
            std::fill (left.begin(), left.end(), 0.0f);
            std::fill (right.begin(), right.end(), 0.0f);
            for (auto& x : side)
                x = c.sideChainSounds ? random.nextFloat() - 0.5f : 0.0f;
            rig.engine->processBlock (left.data(), right.data(), side.data(), side.data(), kRestBlock);
            everRested = everRested || rig.engine->isResting();
        }

        EXPECT_EQ (rig.engine->isResting(), c.rests);
        EXPECT_EQ (everRested, c.rests);
    }
}
