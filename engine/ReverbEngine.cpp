#include "engine/ReverbEngine.h"

#include "engine/MixGain.h"
#include "eq/FastMath.h"

#include <cmath>
#include <cstdio>

namespace
{
constexpr float kSqrt2 = 1.4142135f;
constexpr float kTwoSqrt2 = 2.828427f;
constexpr float kMeterDecayCeiling = 0.99999899f;
constexpr float kAmountEpsilon = 0.000001f;

struct NoteValue
{
    const char* text;
    float factor; // the note's length in seconds at 1 beat per minute
};

// Triplets are a third of the plain value: the grid a producer expects from the sync menus.
constexpr NoteValue kNoteValues[] = {
    { "1/128", 1.875f },    { "1/128T", 0.62499374f }, { "1/128.", 2.8125f }, { "1/64", 3.75f },
    { "1/64T", 1.2499875f }, { "1/64.", 5.625f },       { "1/32", 7.5f },     { "1/32T", 2.499975f },
    { "1/32.", 11.25f },    { "1/16", 15.0f },          { "1/16T", 4.99995f }, { "1/16.", 22.5f },
    { "1/8", 30.0f },       { "1/8T", 9.9999f },        { "1/8.", 45.0f },    { "1/4", 60.0f },
    { "1/4T", 19.9998f },   { "1/4.", 90.0f },          { "1/2", 120.0f },    { "1/2T", 39.9996f },
    { "1/2.", 180.0f },     { "1/1", 240.0f },          { "1/1T", 79.9992f }, { "1/1.", 360.0f },
};
constexpr int kNumNoteValues = (int) std::size (kNoteValues);

int noteIndex (float v) noexcept
{
    return juce::jlimit (0, kNumNoteValues - 1, (int) std::floor (23.0f * v + 0.5f));
}

enum Id
{
    bypassId,
    freezeId,
    wetId,
    dryId,
    delayId,
    delaySyncId,
    sizeId,
    detuneId,
    diffuseId,
    diffuseFeedbackId,
    stereoId,
    bitsId,
    sampleRateId,
    duckingId,
    sideChainId,
    gateId,
    grainSizeId,
    grainDensityId,
    grainDetuneId,
    grainWindowId,
    grainReverbMixId,
    grainInputId,
    grainSyncId,
    grainSyncTimeId,
    grainMidiTriggerId,
    grainPlayModeId,
    grainSequenceLengthId,
    grainDelayFeedbackId,
    grainDelayTimeFactorId,
    grainDelayColorId,
    eqBypassId,
    wetSoloId,
    grainTuneFirstId
};
} // namespace

void ReverbCore::reset() noexcept
{
    preDelayLeft.clear();
    preDelayRight.clear();
    grainEngine.reset();
    secondCore.clear();
    mainCore.clear();
}

ReverbEngine::ReverbEngine (EngineParameters& p) : params (p)
{
    for (int i = 0; i < kNumUserBands; ++i)
        userBands.add (EqSetting (EqSetting()));

    userEq = std::make_unique<OrvParametricEq<EqFilterAdvanced>> (userBands);
    eqStateHandler = std::make_unique<OrvEqStateHandler> (userBands, *params.treeState, params.parameterMap,
                                                          params.undoManager);

    reverbCore = std::make_unique<ReverbCore>();
    reverbCore->grainEngine.prepare (1000.0f);

    ducking = std::make_unique<OrvCompressor>();
    gate = std::make_unique<OrvCompressor>();
    ducking->prepare (44100.0f);
    gate->prepare (44100.0f);

    const std::pair<const juce::String*, int> ids[] = {
        { &params.bypassId, bypassId },
        { &params.freezeId, freezeId },
        { &params.wetId, wetId },
        { &params.dryId, dryId },
        { &params.delayId, delayId },
        { &params.delaySyncId, delaySyncId },
        { &params.sizeId, sizeId },
        { &params.detuneId, detuneId },
        { &params.diffuseId, diffuseId },
        { &params.diffuseFeedbackId, diffuseFeedbackId },
        { &params.stereoId, stereoId },
        { &params.bitsId, bitsId },
        { &params.sampleRateId, sampleRateId },
        { &params.duckingId, duckingId },
        { &params.sideChainId, sideChainId },
        { &params.gateId, gateId },
        { &params.grainSizeId, grainSizeId },
        { &params.grainDensityId, grainDensityId },
        { &params.grainDetuneId, grainDetuneId },
        { &params.grainWindowId, grainWindowId },
        { &params.grainReverbMixId, grainReverbMixId },
        { &params.grainInputId, grainInputId },
        { &params.grainSyncId, grainSyncId },
        { &params.grainSyncTimeId, grainSyncTimeId },
        { &params.grainMidiTriggerId, grainMidiTriggerId },
        { &params.grainPlayModeId, grainPlayModeId },
        { &params.grainSequenceLengthId, grainSequenceLengthId },
        { &params.grainDelayFeedbackId, grainDelayFeedbackId },
        { &params.grainDelayTimeFactorId, grainDelayTimeFactorId },
        { &params.grainDelayColorId, grainDelayColorId },
        { &params.eqBypassId, eqBypassId },
        { &params.wetSoloId, wetSoloId },
    };
    for (auto [id, index] : ids)
        idIndex.set (*id, index);
    for (int step = 0; step < GrainParameters::kNumSteps; ++step)
        idIndex.set (params.grainTuneId (step), grainTuneFirstId + step);

    prepare (1000.0f);
}

ReverbEngine::~ReverbEngine()
{
    for (auto it = params.parameterMap.begin(); it != params.parameterMap.end(); ++it)
        params.treeState->removeParameterListener (it.getKey(), this);
    eqStateHandler.reset();
}

void ReverbEngine::prepare (float sr)
{
    sampleRate = sr;
    reverbCore->preDelayLeft.prepare (sr);
    reverbCore->preDelayRight.prepare (sr);

    reverbCore->grainEngine.prepare (sr);
    reverbCore->mainCore.prepare (sr);
    reverbCore->secondCore.prepare (sr);

    ducking->prepare (sr);
    gate->prepare (sr);

    for (auto* s : { &wetSmoother, &drySmoother, &grainDelayTimeSmoother, &grainDelayFeedbackSmoother, &sizeSmoother,
                     &preDelaySmoother })
        s->setSampleRate (sr);
    settleSmoothers();

    meterDecay = std::min (1.0f - 1.0f / sr, kMeterDecayCeiling);

    // Ducking: a 14:1 compressor with a soft knee, quick to duck and quick to let go.
    ducking->setMode (0);
    ducking->setSlope (-0.9285714f);
    ducking->setRatio (14.0f);
    ducking->setAttackTime (0.02f);
    ducking->setReleaseTime (0.1f);
    ducking->setKneeWidth (6.0f);

    // Gate: a 100:1 expander with a hard knee and a slow release, so tails close smoothly.
    gate->setMode (2);
    gate->setSlope (-0.99f);
    gate->setRatio (100.0f);
    gate->setAttackTime (0.01f);
    gate->setReleaseTime (0.2f);
    gate->setKneeWidth (0.0f);

    feed.prepare (sr);

    for (int i = 0; i < userEq->getNumFilters(); ++i)
        userEq->getFilter (i).setSampleRate (sr);

    grain.syncSampleRate = sr;
    quietSamples = 0;
    resting = false;
}

void ReverbEngine::settleSmoothers() noexcept
{
    wetSmoother.setCurrentValue (values.wetTarget);
    drySmoother.setCurrentValue (values.dryTarget);
    grainDelayTimeSmoother.setCurrentValue (values.grainDelayTimeFactorTarget);
    grainDelayFeedbackSmoother.setCurrentValue (values.grainDelayFeedbackTarget);
    sizeSmoother.setCurrentValue (values.sizeTarget);
    preDelaySmoother.setCurrentValue (preDelaySeconds);
    grain.delayTimeFactor = grainDelayTimeSmoother.getCurrentValue();
    grain.delayFeedback = grainDelayFeedbackSmoother.getCurrentValue();
}

float ReverbEngine::sanitiseTempo (double bpm) noexcept
{
    return (std::isfinite (bpm) && bpm > 0.0) ? (float) bpm : kDefaultTempo;
}

void ReverbEngine::setHostTempo (float bpm) noexcept
{
    hostBpm = bpm;
    tempoInputChanged();
}

void ReverbEngine::tempoInputChanged() noexcept
{
    tempoInputsVersion.fetch_add (1, std::memory_order_acq_rel);
    updateTempoDerived();
}

void ReverbEngine::updateTempoDerived() noexcept
{
    if (tempoDerivedBusy.exchange (true, std::memory_order_acquire))
        return;

    const auto version = tempoInputsVersion.load (std::memory_order_acquire);
    workOutTempoDerived();
    tempoDerivedVersion.store (version, std::memory_order_relaxed);
    tempoDerivedBusy.store (false, std::memory_order_release);
}

void ReverbEngine::workOutTempoDerived() noexcept
{
    const float bpm = hostBpm;
    const float d = values.delayAmount;
    float seconds = 4.0f * d;

    if (values.delaySync)
    {
        // The synced choices are the grain note values without the longest one.
        const int n = (int) std::floor (23.0f * d + 0.5f);
        seconds = n <= 0 ? 0.0f : kNoteValues[std::min (n, kNumNoteValues - 1) - 1].factor / bpm;
    }

    // A slow tempo can ask for more than the line holds: the longest delay is the line itself.
    preDelaySeconds = std::min (seconds, PreDelayLine::kSeconds);

    grain.syncBpm = bpm;
    applyTempoToGrainSync();
}

void ReverbEngine::applyTempoToGrainSync() noexcept
{
    const float bpm = grain.syncBpm;
    const float samplesPerBeat = grain.syncSampleRate * 60.0f / bpm;
    const float beatFactor = 60.0f / (grain.timeSigNumerator * grain.grainSyncFactor);
    grain.samplesPerBeat = samplesPerBeat;
    grain.syncBeatFactor = beatFactor;
    grain.syncPhaseIncrement = beatFactor * grain.timeSigDenominator / samplesPerBeat;
}

void ReverbEngine::updateGrainSync (float v)
{
    params.grainSyncTimeText.set (grainSyncTimeTextFor (v));
    grain.grainSyncFactor = kNoteValues[noteIndex (v)].factor;
    tempoInputChanged();
}

const char* ReverbEngine::grainSyncTimeTextFor (float grainSyncTime) noexcept
{
    return kNoteValues[noteIndex (grainSyncTime)].text;
}

ReverbEngine::TimeText ReverbEngine::delayTimeTextFor (float amount, bool sync) noexcept
{
    TimeText t {};
    const auto copy = [&t] (const char* text) { std::snprintf (t.text, sizeof (t.text), "%s", text); };

    if (! sync)
    {
        const float seconds = 4.0f * amount;
        // Whole numbers only: a host's locale (Qt's hosts take the user's) would turn the C
        // library's decimal point into a comma, which no text-to-value reads back.
        const long thousandths = std::lround ((double) seconds * 1000.0);
        if (seconds > 0.0f)
            std::snprintf (t.text, sizeof (t.text), "%ld.%03ld s", thousandths / 1000, thousandths % 1000);
        else
            copy ("OFF");
        return t;
    }

    const int n = (int) std::floor (23.0f * amount + 0.5f);
    copy (n <= 0 ? "OFF" : kNoteValues[std::min (n, kNumNoteValues - 1) - 1].text);
    return t;
}

void ReverbEngine::updateDelayText()
{
    params.delayTimeText.set (delayTimeTextFor (values.delayAmount, values.delaySync).text);
}

void ReverbEngine::parameterChanged (const juce::String& parameterID, float v)
{
    if (! idIndex.contains (parameterID))
        return;

    const int id = idIndex[parameterID];
    if (id >= grainTuneFirstId)
    {
        grain.tunes[(size_t) (id - grainTuneFirstId)] = v;
        return;
    }

    switch (id)
    {
        case bypassId: values.bypass = v > 0.5f; break;
        case freezeId: values.freeze = v > 0.5f; break;
        case wetId: values.wetTarget = mixGain (v); break;
        case dryId: values.dryTarget = mixGain (v); break;
        case delayId:
            values.delayAmount = v * v;
            updateDelayText();
            tempoInputChanged();
            break;
        case delaySyncId:
            values.delaySync = v > 0.5f;
            updateDelayText();
            tempoInputChanged();
            break;
        case sizeId: values.sizeTarget = v; break;
        case detuneId: values.detune = v * v; break;
        case diffuseId: values.secondTankMix = v; break;
        case diffuseFeedbackId: values.secondTankFeedback = v; break;
        case stereoId: values.stereoWidth = v; break;
        case bitsId:
        {
            values.bits = v;
            const int bitDepth = (int) (22.0f * v + 2.5f);
            levels = roundToEven (fastPow2 ((float) bitDepth * 0.9999976f)) - 1.0f;
            break;
        }
        case sampleRateId: values.sampleRateValue = v; break;
        case duckingId:
            values.duckingAmount = v;
            ducking->setThreshold (-60.0f * v);
            break;
        case sideChainId: values.sideChain = v >= 0.5f; break;
        case gateId:
            values.gateAmount = v;
            gate->setThreshold (100.0f * v - 100.0f);
            break;
        case grainSizeId: grain.grainSize = v; break;
        case grainDensityId: grain.grainDensity = v; break;
        case grainDetuneId: grain.grainDetune = v; break;
        case grainWindowId: grain.grainWindow = v; break;
        case grainReverbMixId: grain.grainReverbMix = v; break;
        case grainInputId: grain.grainInput = (int) v; break;
        case grainSyncId: grain.grainSync = v > 0.0f; break;
        case grainSyncTimeId: updateGrainSync (v); break;
        case grainMidiTriggerId: grain.grainMidiTrigger = v > 0.0f; break;
        case grainPlayModeId: grain.playMode = (int) v; break;
        case grainSequenceLengthId: grain.sequenceLength = (int) (1.0f + v); break;
        case grainDelayFeedbackId: values.grainDelayFeedbackTarget = 1.0f - (1.0f - v) * (1.0f - v); break;
        case grainDelayTimeFactorId:
            values.grainDelayTimeFactorTarget = v > 0.5f ? 6.0f * v - 2.0f : 1.8f * v + 0.1f;
            break;
        case grainDelayColorId: grain.delayColour = 2.0f * v - 1.0f; break;
        case eqBypassId: values.eqBypass = v >= 0.5f; break;
        case wetSoloId: values.wetSolo = v > 0.0f; break;
        default: break;
    }
}

void ReverbEngine::resetReverb() noexcept
{
    reverbCore->reset();
    quietSamples = 0;
    resting = false;
    outputLevelLeft = 0.0f;
    outputLevelRight = 0.0f;
}

void ReverbEngine::clearSound() noexcept
{
    resetReverb();

    auto& core = *reverbCore;
    core.grainEngine.silence();
    core.lastCoreOutLeft = 0.0f;
    core.lastCoreOutRight = 0.0f;

    rateReducer.heldLeft = 0.0f;
    rateReducer.heldRight = 0.0f;
    rateReducer.phase = 0.0f;

    userEq->reset();
    ducking->reset();
    gate->reset();
    gateGain = 1.0f;
    grain.levelSum = 0.0f;
}

int ReverbEngine::preDelayOffset (const PreDelayLine& line, float smoothedSeconds) noexcept
{
    const int n = line.getLength();
    return juce::jlimit (1, std::max (1, n - 1), (int) ((float) (n - 2) * (smoothedSeconds * 0.1f) + 1.0f));
}

float ReverbEngine::inverseOfLevels (float q) noexcept
{
    if (q != levelsOfInverse)
    {
        levelsOfInverse = q;
        inverseLevels = 1.0f / q;
    }
    return inverseLevels;
}

ReverbEngine::SampleFront ReverbEngine::processFront (float inL, float inR, float q, float invQ) noexcept
{
    auto& core = *reverbCore;
    SampleFront f;

    // 1. Smoothers.
    f.gW = wetSmoother.process (values.wetTarget);
    f.gD = drySmoother.process (values.dryTarget);
    f.delayTimeFactor = grainDelayTimeSmoother.process (values.grainDelayTimeFactorTarget);
    f.delayFeedback = grainDelayFeedbackSmoother.process (values.grainDelayFeedbackTarget);
    const float size = sizeSmoother.process (values.sizeTarget);
    f.size = size;
    const float preDelay = preDelaySmoother.process (preDelaySeconds);

    // 2. Reverb input and amounts; freeze holds the tail and lets nothing new in.
    const bool frozen = values.freeze;
    const float reverbInL = frozen ? 0.0f : inL;
    const float reverbInR = frozen ? 0.0f : inR;
    f.frozen = frozen;
    f.tankFeedback = values.secondTankFeedback;
    f.sizeAmount = gatedAmount (frozen, size);
    f.tankAmount = gatedAmount (frozen, f.tankFeedback);

    // 3 to 5. Dithered bit reduction of the reverb input.
    const float e = core.ditherNoise.nextDither();
    f.qL = roundToEven ((0.25f * reverbInL + e * invQ) * q) * invQ;
    f.qR = roundToEven ((0.25f * reverbInR + e * invQ) * q) * invQ;

    // 6. Pre-delay.
    // Both lines are prepared together for one rate, so one offset serves both.
    jassert (core.preDelayLeft.getLength() == core.preDelayRight.getLength());
    const int offset = preDelayOffset (core.preDelayLeft, preDelay);
    f.delayedL = core.preDelayLeft.process (2.0f * f.qL, offset);
    f.delayedR = core.preDelayRight.process (2.0f * f.qR, offset);
    return f;
}

void ReverbEngine::processMainCore (float inL, float inR, float sizeAmount, float& aL, float& aR) noexcept
{
    aL = inL;
    aR = inR;
    processMainCoreSpan (&aL, &aR, &sizeAmount, 1);
}

void ReverbEngine::processSecondTank (float gL, float gR, float tankAmount, float& bL, float& bR) noexcept
{
    processSecondTankSpan (&gL, &gR, &tankAmount, &bL, &bR, 1);
}

void ReverbEngine::processMainCoreSpan (float* left, float* right, const float* sizeAmounts, int count) noexcept
{
    auto& core = *reverbCore;
    core.mainCore.processSpan (left, right, sizeAmounts, count, values.detune);
    core.lastCoreOutLeft = left[count - 1];
    core.lastCoreOutRight = right[count - 1];

    for (int i = 0; i < count; ++i)
    {
        left[i] *= 0.5f;
        right[i] *= 0.5f;
    }
}

void ReverbEngine::processSecondTankSpan (const float* inLeft, const float* inRight, const float* tankAmounts,
                                          float* outLeft, float* outRight, int count) noexcept
{
    const float tankMix = values.secondTankMix;
    std::copy (inLeft, inLeft + count, outLeft);
    std::copy (inRight, inRight + count, outRight);

    if (! (tankMix > 0.0f))
        return;

    reverbCore->secondCore.processSecondTankSpan (outLeft, outRight, tankAmounts, count, values.detune);

    for (int i = 0; i < count; ++i)
    {
        outLeft[i] = (1.0f - tankMix) * inLeft[i] + 0.75f * tankMix * outLeft[i];
        outRight[i] = (1.0f - tankMix) * inRight[i] + 0.75f * tankMix * outRight[i];
    }
}

void ReverbEngine::reduceWet (float& wL, float& wR, float e2, float q, float invQ) noexcept
{
    // 8. Dithered bit reduction of the wet signal.
    wL = roundToEven ((4.0f * wL + e2 * invQ) * q) * (0.25f * invQ);
    wR = roundToEven ((4.0f * wR + e2 * invQ) * q) * (0.25f * invQ);

    // 9. Sample-rate reduction on a 48 kHz scale.
    const float rateValue = values.sampleRateValue;
    if (rateValue < 1.0f)
        rateReducer.holdAtRatio (wL, wR, std::min (rateValue * 48000.0f / sampleRate, 1.0f));
}

void ReverbEngine::finishSample (float& left, float& right, float inL, float inR, float wL, float wR, float e2,
                                 float q, float invQ, float gW, float gD, float sideChainLeft, float sideChainRight,
                                 GateStep gateStep) noexcept
{
    reduceWet (wL, wR, e2, q, invQ);

    // 10. EQ.
    if (! values.eqBypass)
        userEq->processStereoSample (wL, wR);
    stagePeak = std::max (stagePeak, std::max (std::abs (wL), std::abs (wR)));

    auto meters = takeMeters();
    finishAfterEq (left, right, inL, inR, wL, wR, gW, gD, sideChainLeft, sideChainRight, gateStep, meters);
    storeMeters (meters);
}

void ReverbEngine::finishAfterEq (float& left, float& right, float inL, float inR, float wL, float wR, float gW,
                                  float gD, float sideChainLeft, float sideChainRight, GateStep gateStep,
                                  MeterLevels& meters) noexcept
{
    // 10. Ducking and gate.
    float duckGain = 1.0f;
    if (values.duckingAmount > kAmountEpsilon)
        duckGain = values.sideChain ? ducking->updateDynamics (sideChainLeft, sideChainRight)
                                    : ducking->updateDynamics (inL, inR);

    if (gateStep == GateStep::here)
        runGate (inL, inR);
    else if (gateStep == GateStep::off)
        gateGain = 1.0f;

    // 11. The grain engine sees the output level of the previous sample.
    grain.levelSum = meters.left + meters.right;

    // 12. Bypass: everything above ran, so the reverb keeps its state; the output is the input.
    if (values.bypass)
        return;

    // 13. Wet/dry, width and wet solo.
    const float width = values.stereoWidth;
    const float pL = duckGain * wL, pR = duckGain * wR;
    float outL, outR;
    if (values.wetSolo)
    {
        const float m = pL + pR, s = pL - pR;
        outL = kSqrt2 * ((kTwoSqrt2 - kSqrt2 * width) * m + kSqrt2 * width * s);
        outR = kSqrt2 * ((kTwoSqrt2 - kSqrt2 * width) * m - kSqrt2 * width * s);
    }
    else
    {
        const float m = gW * pL + gW * pR, s = gW * pL - gW * pR;
        outL = gD * inL + kSqrt2 * ((kTwoSqrt2 - kSqrt2 * width) * m + kSqrt2 * width * s);
        outR = gD * inR + kSqrt2 * ((kTwoSqrt2 - kSqrt2 * width) * m - kSqrt2 * width * s);
    }
    left = outL;
    right = outR;

    // 14. Waveform feed.
    feed.push ((inL + inR) * 0.5f, duckGain * (wL + wR), outL, outR);

    // 15. Meters.
    const auto follow = [this] (float& meter, float value) {
        const float current = meter;
        meter = juce::jlimit (0.0f, 1.0f, value > current ? value : current * meterDecay);
    };
    follow (meters.reduction, std::abs (1.0f - duckGain));
    follow (meters.left, std::abs (outL));
    follow (meters.right, std::abs (outR));
}

void ReverbEngine::processSample (float& left, float& right, float sideChainLeft, float sideChainRight) noexcept
{
    auto& core = *reverbCore;
    const float inL = left, inR = right;

    // 1 to 6. Smoothers, freeze, input reduction, pre-delay.
    const float q = levels;
    const float invQ = inverseOfLevels (q);
    const auto front = processFront (inL, inR, q, invQ);
    grain.delayTimeFactor = front.delayTimeFactor;
    grain.delayFeedback = front.delayFeedback;

    // 7. Routing of grains and reverb.
    const float mix = grain.grainReverbMix;

    float aL = 0.0f, aR = 0.0f, bL = 0.0f, bR = 0.0f;
    const int routing = grain.grainInput;
    if (routing == 2)
    {
        float gL = 4.0f * front.qL, gR = 4.0f * front.qR;
        core.grainEngine.processSample (gL, gR, grain);
        processSecondTank (gL, gR, front.tankAmount, bL, bR);
        processMainCore (bL, bR, front.sizeAmount, aL, aR);
    }
    else
    {
        processMainCore (front.delayedL, front.delayedR, front.sizeAmount, aL, aR);

        float gL = routing == 1 ? aL : 4.0f * front.qL;
        float gR = routing == 1 ? aR : 4.0f * front.qR;
        core.grainEngine.processSample (gL, gR, grain);
        processSecondTank (gL, gR, front.tankAmount, bL, bR);
    }

    const float wL = (1.0f - mix) * aL + mix * bL;
    const float wR = (1.0f - mix) * aR + mix * bR;

    // 8 to 15. Wet reduction, EQ, dynamics, mix, feed and meters.
    const float e2 = core.ditherNoise.nextDither();
    finishSample (left, right, inL, inR, wL, wR, e2, q, invQ, front.gW, front.gD, sideChainLeft, sideChainRight,
                  values.gateAmount > kAmountEpsilon ? GateStep::here : GateStep::off);
}

void ReverbEngine::runGate (float inL, float inR) noexcept
{
    const auto& core = *reverbCore;
    gateGain = juce::jlimit (0.0f, 1.0f,
                             gate->updateDynamics (inL + 0.125f * core.lastCoreOutLeft, inR + 0.125f * core.lastCoreOutRight));
}

void ReverbEngine::processStaged (float* left, float* right, const float* sideChainLeft, const float* sideChainRight,
                                  int numSamples, int routing, bool gateOn) noexcept
{
    auto& core = *reverbCore;
    auto& s = stage;

    // Both ends of a sample read these, so they are taken once for the run.
    const float q = levels;
    const float invQ = inverseOfLevels (q);

    // Up to the grain engine's input. Both dither values are drawn here, in the order a sample
    // draws them; nothing between the two reads the dither source.
    for (int i = 0; i < numSamples; ++i)
    {
        const auto front = processFront (left[i], right[i], q, invQ);
        s.wetDither[i] = core.ditherNoise.nextDither();
        s.wetGains[i] = front.gW;
        s.dryGains[i] = front.gD;
        s.delayTimeFactors[i] = front.delayTimeFactor;
        s.delayFeedbacks[i] = front.delayFeedback;
        s.sizeAmounts[i] = front.sizeAmount;
        s.tankAmounts[i] = front.tankAmount;
        s.sizes[i] = front.size;
        s.tankFeedbacks[i] = front.tankFeedback;
        s.frozen[i] = front.frozen;

        s.grainLeft[i] = 4.0f * front.qL;
        s.grainRight[i] = 4.0f * front.qR;

        if (routing != 2)
        {
            s.coreOutLeft[i] = front.delayedL;
            s.coreOutRight[i] = front.delayedR;

            // The gate hears the input and this core's output, nothing later in the chain, so it
            // runs here, where its gain reaches the next sample's core amount in time: the core
            // then goes sample by sample. Without it the core takes the run in one call below.
            if (gateOn)
            {
                processMainCore (front.delayedL, front.delayedR, front.sizeAmount, s.coreOutLeft[i],
                                 s.coreOutRight[i]);
                runGate (left[i], right[i]);
            }
        }
    }

    if (routing != 2)
    {
        if (! gateOn)
            processMainCoreSpan (s.coreOutLeft, s.coreOutRight, s.sizeAmounts, numSamples);

        if (routing == 1)
        {
            std::copy (s.coreOutLeft, s.coreOutLeft + numSamples, s.grainLeft);
            std::copy (s.coreOutRight, s.coreOutRight + numSamples, s.grainRight);
        }
    }

    core.grainEngine.processBlock (s.grainLeft, s.grainRight, numSamples, grain, s.delayTimeFactors, s.delayFeedbacks);

    // With the grains feeding the main core and the gate on, the gate listens to that core, which
    // now comes last: it runs after it here, and each sample's amounts take the gate's gain as the
    // sample before left it, as the front would have (the grains above never hear the gate).
    const bool gateAfterCore = gateOn && routing == 2;

    // Without the gate after the main core, the second tank and then the main core (when it comes
    // last) each take the run in one call.
    if (! gateAfterCore)
    {
        processSecondTankSpan (s.grainLeft, s.grainRight, s.tankAmounts, s.tankOutLeft, s.tankOutRight, numSamples);

        if (routing == 2)
        {
            std::copy (s.tankOutLeft, s.tankOutLeft + numSamples, s.coreOutLeft);
            std::copy (s.tankOutRight, s.tankOutRight + numSamples, s.coreOutRight);
            processMainCoreSpan (s.coreOutLeft, s.coreOutRight, s.sizeAmounts, numSamples);
        }
    }

    // From the grain engine's output to the meters. Without the gate after the main core the EQ
    // takes the run as a pass between the wet reduction and the rest; with it, each sample's gate
    // reaches the next sample's cores, so everything goes sample by sample.
    const float mix = grain.grainReverbMix;

    for (int i = 0; i < numSamples; ++i)
    {
        float aL = s.coreOutLeft[i], aR = s.coreOutRight[i], bL = s.tankOutLeft[i], bR = s.tankOutRight[i];

        if (gateAfterCore)
        {
            processSecondTank (s.grainLeft[i], s.grainRight[i], gatedAmount (s.frozen[i], s.tankFeedbacks[i]), bL, bR);
            processMainCore (bL, bR, gatedAmount (s.frozen[i], s.sizes[i]), aL, aR);
        }

        float wL = (1.0f - mix) * aL + mix * bL;
        float wR = (1.0f - mix) * aR + mix * bR;

        const float inL = left[i], inR = right[i];
        stagePeak = std::max ({ stagePeak, std::abs (inL), std::abs (inR), std::abs (aL), std::abs (aR),
                                std::abs (bL), std::abs (bR), std::abs (s.grainLeft[i]), std::abs (s.grainRight[i]) });

        if (gateAfterCore)
        {
            finishSample (left[i], right[i], inL, inR, wL, wR, s.wetDither[i], q, invQ, s.wetGains[i], s.dryGains[i],
                          sideChainLeft != nullptr ? sideChainLeft[i] : 0.0f,
                          sideChainRight != nullptr ? sideChainRight[i] : 0.0f, GateStep::here);
            continue;
        }

        reduceWet (wL, wR, s.wetDither[i], q, invQ);
        s.wetLeft[i] = wL;
        s.wetRight[i] = wR;
    }

    if (gateAfterCore)
        return;

    if (! values.eqBypass)
        userEq->processStereoSpan (s.wetLeft, s.wetRight, numSamples);

    auto meters = takeMeters();

    for (int i = 0; i < numSamples; ++i)
    {
        const float wL = s.wetLeft[i], wR = s.wetRight[i];
        stagePeak = std::max (stagePeak, std::max (std::abs (wL), std::abs (wR)));
        finishAfterEq (left[i], right[i], left[i], right[i], wL, wR, s.wetGains[i], s.dryGains[i],
                       sideChainLeft != nullptr ? sideChainLeft[i] : 0.0f,
                       sideChainRight != nullptr ? sideChainRight[i] : 0.0f, gateOn ? GateStep::done : GateStep::off,
                       meters);
    }

    storeMeters (meters);
}

bool ReverbEngine::mayRest() const noexcept
{
    return restsWhenSilent && ! values.freeze && values.gateAmount <= kAmountEpsilon && gateGain == 1.0f
           && ! grain.grainSync && quietSamples >= (int) sampleRate;
}

bool ReverbEngine::isSilentRun (const float* left, const float* right, const float* sideChainLeft,
                                const float* sideChainRight, int numSamples) const noexcept
{
    float peak = 0.0f;
    for (int i = 0; i < numSamples; ++i)
        peak = std::max (peak, std::max (std::abs (left[i]), std::abs (right[i])));

    // A side chain that ducks the output is listened to as well: ducking keeps its own state.
    if (values.sideChain && values.duckingAmount > kAmountEpsilon)
    {
        for (int i = 0; sideChainLeft != nullptr && i < numSamples; ++i)
            peak = std::max (peak, std::abs (sideChainLeft[i]));
        for (int i = 0; sideChainRight != nullptr && i < numSamples; ++i)
            peak = std::max (peak, std::abs (sideChainRight[i]));
    }

    return peak < kSilenceLevel;
}

void ReverbEngine::processResting (float* left, float* right, int numSamples) noexcept
{
    // What a sample of the chain leaves behind when every stage is silent: the smoothers move on,
    // the output is the dry input (or the input itself when bypassed, nothing in wet solo), and
    // the feed and the meters follow it. The wet signal, below -120 dBFS, is left out.
    const bool bypass = values.bypass, wetSolo = values.wetSolo;
    float delayTimeFactor = 0.0f, delayFeedback = 0.0f;
    float meterLeft = outputLevelLeft, meterRight = outputLevelRight, reduction = gainReductionMeter;

    for (int i = 0; i < numSamples; ++i)
    {
        wetSmoother.process (values.wetTarget);
        const float gD = drySmoother.process (values.dryTarget);
        delayTimeFactor = grainDelayTimeSmoother.process (values.grainDelayTimeFactorTarget);
        delayFeedback = grainDelayFeedbackSmoother.process (values.grainDelayFeedbackTarget);
        sizeSmoother.process (values.sizeTarget);
        preDelaySmoother.process (preDelaySeconds);

        const float inL = left[i], inR = right[i];
        float outL = inL, outR = inR;
        if (! bypass)
        {
            outL = wetSolo ? 0.0f : gD * inL;
            outR = wetSolo ? 0.0f : gD * inR;
            left[i] = outL;
            right[i] = outR;
            feed.push ((inL + inR) * 0.5f, 0.0f, outL, outR);
            meterLeft = std::min (1.0f, std::abs (outL) > meterLeft ? std::abs (outL) : meterLeft * meterDecay);
            meterRight = std::min (1.0f, std::abs (outR) > meterRight ? std::abs (outR) : meterRight * meterDecay);
            reduction = std::min (1.0f, reduction * meterDecay);
        }
    }

    outputLevelLeft = meterLeft;
    outputLevelRight = meterRight;
    gainReductionMeter = reduction;
    grain.levelSum = meterLeft + meterRight;
    grain.delayTimeFactor = delayTimeFactor;
    grain.delayFeedback = delayFeedback;
}

void ReverbEngine::processBlock (float* left, float* right, const float* sideChainLeft, const float* sideChainRight,
                                 int numSamples) noexcept
{
    // A change that another thread could not work out while this one was at it.
    if (tempoDerivedVersion.load (std::memory_order_relaxed) != tempoInputsVersion.load (std::memory_order_relaxed))
        updateTempoDerived();

    for (int start = 0; start < numSamples; start += kChunkSize)
    {
        const int n = std::min (kChunkSize, numSamples - start);
        float* l = left + start;
        float* r = right + start;
        const float* sl = sideChainLeft != nullptr ? sideChainLeft + start : nullptr;
        const float* sr = sideChainRight != nullptr ? sideChainRight + start : nullptr;

        resting = mayRest() && isSilentRun (l, r, sl, sr, n);
        if (resting)
        {
            processResting (l, r, n);
            continue;
        }

        // The staged path measures every stage as it goes; a run sample by sample is not measured
        // and counts as sound (it only happens with the gate on, which keeps the engine awake).
        stagePeak = 0.0f;

        // The gate's gain scales the next sample's core amounts. With the gate off that gain is 1
        // on every sample, once it is 1 to begin with (the run right after the gate is switched
        // off goes sample by sample). With the gate on, the gate runs right after the main core,
        // which it listens to: in the first stage, or in the last when the grains feed the core.
        const bool gateOn = values.gateAmount > kAmountEpsilon;
        const int routing = grain.grainInput;

        if (gateOn || gateGain == 1.0f)
        {
            processStaged (l, r, sl, sr, n, routing, gateOn);
        }
        else
        {
            for (int i = 0; i < n; ++i)
                processSample (l[i], r[i], sl != nullptr ? sl[i] : 0.0f, sr != nullptr ? sr[i] : 0.0f);
            stagePeak = 1.0f;
        }

        quietSamples = stagePeak < kSilenceLevel ? std::min (quietSamples + n, (int) sampleRate) : 0;
    }
}
