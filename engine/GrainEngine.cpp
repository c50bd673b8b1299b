#include "engine/GrainEngine.h"

#include "eq/FastMath.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace
{
constexpr float kMaxGrainSeconds = GrainVoice::kLongestGrainSeconds;
constexpr float kMinGrainSeconds = 0.002f;

// The input history holds five longest grains (two and a half seconds): the longest head start is
// a longest grain raised by the most that steps and detune raise it (25 semitones, 4.24 times),
// 3.24 grains back, and an unpitched grain's start offset is shorter than that.
constexpr std::int32_t kHistoryGrains = 5;

// Free-running grains last 0.7 to 1.0 of the grain size: 0.3 x 2^-31 scales the random part.
constexpr float kLengthSpreadPerSeedStep = 1.3969839e-10f;
constexpr float kMinLengthShare = 0.7f;

// Pans land 0.05 to 0.5 away from the centre, alternating sides: 0.45 x 2^-31 scales the seed.
constexpr float kPanSpreadPerSeedStep = 2.0954757e-10f;
constexpr float kMinPanOffset = 0.05f;

constexpr float kSemitonesToOctaves = 0.083333336f;

// Unpitched grains start up to 1/110 s (or a fifth of the grain) in the past, so overlapping
// grains of one step do not comb against each other.
constexpr float kStartOffsetSeconds = 0.0090909088f;
constexpr float kStartOffsetGrainShare = 0.2f;
constexpr float kUnpitchedRatioTolerance = 0.1f;

// Raised grains are low-passed at 5/12 of the rate before pitching, divided by the ratio.
constexpr float kAntiAliasShare = 0.41666666f;

// Colour shelves: at most 1.5 dB per pass, and a tenth of a dB on the other shelf.
constexpr float kColourDbPerUnit = -1.5f;
constexpr float kColourRestDb = -0.1f;

constexpr float kMaxStepTuneSemitones = 24.0f;

// The low 31 bits of a seed as a float, 0 .. 2^31.
float lowBits (std::uint32_t s) noexcept { return (float) (std::int32_t) (s & 0x7fffffffu); }

float unipolar (std::uint32_t s) noexcept { return lowBits (s) * Random16807::kTwoToMinus31; }
} // namespace

GrainEngine::GrainEngine()
    : seed (Random16807::drawSeed (12u))
{
    for (int i = 0; i < kVoiceCount; ++i)
        voices.add (new GrainVoice());

    prepare (1000.0f);
}

GrainEngine::~GrainEngine() = default;

void GrainEngine::prepare (float newSampleRate)
{
    sampleRate = newSampleRate;
    inverseSampleRate = 1.0f / newSampleRate;
    maxGrainSize = (std::int32_t) (newSampleRate * kMaxGrainSeconds);
    minGrainSize = (std::int32_t) (newSampleRate * kMinGrainSeconds);

    inputHistory = std::make_unique<StereoDelayLine> (kHistoryGrains * maxGrainSize);

    if (colourBands.isEmpty())
    {
        const int types[] = { EqSetting::highShelf, EqSetting::lowShelf };

        for (const int type : types)
        {
            colourBands.add (EqSetting {});
            auto& band = colourBands.getReference (colourBands.size() - 1);
            band.setType (type);
            band.setFrequency (1000.0f);
            band.setQ (0.4f);
            band.storeOnFromHost (true);
            band.setEnabled (true);
            band.setGain (0.0f);
            band.setSlope (0);
            band.setMode (EqSetting::stereo);
        }
    }

    // The old stage's filters refer to the bands too: it goes before the new one is built.
    grainDelay.reset();
    grainDelay = std::make_unique<GrainFilterStage> ((std::int32_t) ((float) delayBufferMs * 0.001f * newSampleRate),
                                                     colourBands, newSampleRate);

    for (auto* voice : voices)
        voice->prepare (newSampleRate);

    busyVoices = 0;
}

void GrainEngine::reset() noexcept
{
    for (auto* voice : voices)
    {
        voice->active = false;
        voice->window.stop();
    }

    busyVoices = 0;
    carriedVoice = -1;

    grainDelay->clear();
}

void GrainEngine::silence() noexcept
{
    reset();

    for (auto* voice : voices)
    {
        voice->stop();
        voice->resampler.clear();
    }

    inputHistory->clear();
    grainDelay->silence();
}

int GrainEngine::getNumActiveVoices() const noexcept
{
    int count = 0;
    for (const auto* voice : voices)
        count += voice->active ? 1 : 0;
    return count;
}

//==============================================================================
void GrainEngine::processSample (float& left, float& right, GrainParameters& params) noexcept
{
    inputHistory->write (left, right);

    // Read once: the mapping thread may change them between two reads.
    const bool sync = params.grainSync;
    const float increment = params.syncPhaseIncrement;

    triggerGrains (sync, increment, params);

    float sumLeft = 0.0f, sumRight = 0.0f;

    // An idle voice neither collects nor plays anything: it would add zeros. Walking the busy bits
    // (in voice order, so the sum rounds as before) leaves idle voices untouched in memory.
    for (auto busy = busyVoices; busy != 0; busy &= busy - 1)
    {
        const int index = std::countr_zero (busy);
        auto& voice = *voices.getUnchecked (index);

        float outLeft = 0.0f, outRight = 0.0f;
        renderGrain (voice, left, right, outLeft, outRight);
        sumLeft += outLeft;
        sumRight += outRight;

        if (! voice.active && voice.window.isFinished())
            busyVoices &= ~(1u << index);
    }

    spanLeft[0] = sumLeft;
    spanRight[0] = sumRight;
    const float delayTimeFactor = params.delayTimeFactor, delayFeedback = params.delayFeedback;
    mixSpanWithDelay (1, sync, increment, &delayTimeFactor, &delayFeedback, params, &left, &right);
}

void GrainEngine::processBlock (float* left, float* right, int numSamples, GrainParameters& params,
                                const float* delayTimeFactors, const float* delayFeedbacks) noexcept
{
    // The block runs in spans that hold at most one grain start, at their first sample: within a
    // span no voice starts, so each busy voice can render the whole span at once. The voices add
    // into the span's sums in voice order, so every sample's sum rounds as it does sample by sample.
    for (int start = 0; start < numSamples;)
    {
        const bool sync = params.grainSync;
        const float increment = params.syncPhaseIncrement;

        inputHistory->write (left[start], right[start]);
        triggerGrains (sync, increment, params);

        // The span runs on while the next sample would not try a start; the counters those samples
        // would move are moved here, and their input goes into the history as it would.
        const int limit = std::min (numSamples, start + kSpanLength);
        int end = start + 1;

        for (; end < limit; ++end)
        {
            if (sync)
            {
                const float phase = params.syncPhase + increment;

                if (params.syncRestarted || phase >= 1.0f)
                    break;

                params.syncPhase = phase;
            }
            else
            {
                if (samplesSinceGrain > grainInterval)
                    break;

                ++samplesSinceGrain;
            }

            inputHistory->write (left[end], right[end]);
        }

        const int count = end - start;
        std::fill (spanLeft.begin(), spanLeft.begin() + count, 0.0f);
        std::fill (spanRight.begin(), spanRight.begin() + count, 0.0f);

        for (auto busy = busyVoices; busy != 0; busy &= busy - 1)
        {
            const int index = std::countr_zero (busy);
            auto& voice = *voices.getUnchecked (index);

            // A voice whose span was laid out and filtered along with an earlier one's (see
            // renderPitchedSpan) is collected and played here. A raised voice may carry the next
            // raised one, past any voices between them that are not.
            const bool stillBusy = index == carriedVoice
                                       ? renderCarriedSpan (voice, count) != 0
                                       : renderGrainSpan (voice, left + start, right + start, count,
                                                          voice.preFilter ? nextRaisedVoice (busy & (busy - 1)) : -1);

            if (! stillBusy)
                busyVoices &= ~(1u << index);
        }

        mixSpanWithDelay (count, sync, increment, delayTimeFactors + start, delayFeedbacks + start, params,
                          left + start, right + start);

        params.delayTimeFactor = delayTimeFactors[end - 1];
        params.delayFeedback = delayFeedbacks[end - 1];
        start = end;
    }
}

int GrainEngine::nextRaisedVoice (std::uint32_t later) const noexcept
{
    for (; later != 0; later &= later - 1)
    {
        const int index = std::countr_zero (later);
        const auto& voice = *voices.getUnchecked (index);

        if (voice.preFilter && collectsInPasses (voice))
            return index;
    }

    return -1;
}

void GrainEngine::triggerGrains (bool sync, float increment, GrainParameters& params) noexcept
{
    if (sync)
    {
        bool trigger = false;

        if (params.syncRestarted)
        {
            params.syncRestarted = false;
            trigger = true;
        }
        else
        {
            params.syncPhase += increment;
            if (params.syncPhase >= 1.0f)
            {
                params.syncPhase -= 1.0f;
                trigger = true;
            }
        }

        // A synced trigger that finds every voice busy is dropped: the next one comes on the grid.
        if (trigger && startGrain (voicesInUse, grainLength, params))
        {
            const auto size = minGrainSize + (std::int32_t) ((float) (maxGrainSize - minGrainSize) * params.grainSize);
            grainLength = (std::int32_t) std::min ((float) (voiceCount - 1) / increment, (float) size);
            outputGain = 1.0f;
            voicesInUse = voiceCount;
        }
    }
    else
    {
        const std::int32_t count = samplesSinceGrain++;

        // Free-running: a trigger that finds no free voice retries on the next sample.
        if (count > grainInterval && startGrain (voicesInUse, grainLength, params))
        {
            const float density = params.grainDensity;
            voicesInUse = std::min (voiceCount, (std::int32_t) std::floor ((float) (voiceCount - 1) * density + 0.5f) + 1);
            grainSize = minGrainSize + (std::int32_t) ((float) (maxGrainSize - minGrainSize) * params.grainSize);

            seed = Random16807::advance (seed);
            grainLength = (std::int32_t) ((lowBits (seed) * kLengthSpreadPerSeedStep + kMinLengthShare)
                                          * (float) grainSize);
            grainInterval = grainSize / std::max (voicesInUse, 1);

            // Denser clouds are quieter: 1.0 at density 0 down to 0.3 from density 0.5 on.
            const float e = 1.0f - std::min (0.5f, density);
            outputGain = e * e * 0.8f * e + 0.19999999f;
        }
    }
}

void GrainEngine::mixSpanWithDelay (int count, bool sync, float increment, const float* delayTimeFactors,
                                    const float* delayFeedbacks, GrainParameters& params, float* left, float* right) noexcept
{
    // The span's grain sums through the grain delay and the output gain. The delays in samples come
    // first, in a pass of their own: they hang on a division and two conversions, a chain each
    // sample would otherwise wait on before its read of the delay line.
    const float timeBase = sync ? inverseSampleRate / increment : (float) grainSize * inverseSampleRate;

    for (int i = 0; i < count; ++i)
        spanDelays[(size_t) i] = grainDelay->delayInSamples ((1.0f / delayTimeFactors[i]) * timeBase);

    for (int i = 0; i < count; ++i)
        spanFeedbacks[(size_t) i] = std::clamp (delayFeedbacks[i], -kMaxDelayLoopGain, kMaxDelayLoopGain);

    // The colour is read once for the span: a change counts from the next one.
    applyColour (params.delayColour);
    grainDelay->processSpanAtDelays (spanLeft.data(), spanRight.data(), spanDelays.data(), spanFeedbacks.data(), count,
                                     repeatLeft.data(), repeatRight.data());

    for (int i = 0; i < count; ++i)
    {
        left[i] = (spanLeft[(size_t) i] + repeatLeft[(size_t) i]) * outputGain;
        right[i] = (spanRight[(size_t) i] + repeatRight[(size_t) i]) * outputGain;
    }
}

void GrainEngine::applyColour (float colour) noexcept
{
    if (colour == lastColour)
        return;

    lastColour = colour;
    const float tilt = std::min (kColourDbPerUnit * std::abs (colour), kColourRestDb);

    setBandGainWithoutLock (colourBands.getReference (0), colour > 0.0f ? kColourRestDb : tilt); // high shelf
    setBandGainWithoutLock (colourBands.getReference (1), colour > 0.0f ? tilt : kColourRestDb); // low shelf
}

void GrainEngine::setBandGainWithoutLock (EqSetting& band, float gainDb) noexcept
{
    // The bands are private to this engine and have no listeners; writing the field and raising
    // the flags the filter polls is all the setter would do, without its lock.
    band.gain = gainDb;
    band.parametersChanged = true;
    band.markDirty();
}

//==============================================================================
bool GrainEngine::startGrain (std::int32_t voicesToScan, std::int32_t length, GrainParameters& params) noexcept
{
    GrainVoice* voice = nullptr;
    const int scan = std::min (voicesToScan, voiceCount);
    int voiceIndex = 0;

    for (; voiceIndex < scan; ++voiceIndex)
    {
        if (! voices.getUnchecked (voiceIndex)->active)
        {
            voice = voices.getUnchecked (voiceIndex);
            break;
        }
    }

    if (voice == nullptr)
        return false;

    busyVoices |= 1u << voiceIndex;

    length = std::max (length, 0);

    samplesSinceGrain = 0;

    // Step.
    const std::int32_t steps = std::clamp ((std::int32_t) params.sequenceLength, 1, GrainParameters::kNumSteps);
    std::int32_t step = 0;

    if (params.playMode != 0)
    {
        params.seed = Random16807::advance (params.seed);
        step = (std::int32_t) std::floor ((float) steps * unipolar (params.seed) + 0.5f) % steps;

        if (step == params.randomStep)
            step = (step + 1) % steps;

        params.randomStep = step;
    }
    else
    {
        // An index left over from a longer sequence wraps into the current one.
        step = params.grainStepIndex;
        if (step < 0 || step >= steps)
            step = ((step % steps) + steps) % steps;

        params.grainStepIndex = (step + 1) % steps;
    }

    params.stepTriggered[(size_t) step] = 1;
    const float tune = std::clamp ((float) params.tunes[(size_t) step], -kMaxStepTuneSemitones, kMaxStepTuneSemitones);

    // Pitch.
    const std::uint32_t s1 = Random16807::advance (seed);
    const float detune = params.grainDetune;
    const float detuneNoise = Random16807::toBipolar (s1) * (detune * detune * detune * detune);
    const float ratio = 0.5f * fastPow2 (1.0f + (tune + detuneNoise) * kSemitonesToOctaves);

    // Pan, alternating sides.
    const std::uint32_t s2 = Random16807::advance (s1);
    const float pan = std::clamp ((lowBits (s2) * kPanSpreadPerSeedStep + kMinPanOffset) * panSign + 0.5f,
                                  0.0f, 1.0f);
    panSign = -panSign;
    const std::uint32_t s3 = Random16807::advance (s2);
    seed = s3;

    // Lengths: `source` input samples make `outputLength` output samples.
    const auto source = (std::int32_t) ((float) length * ratio);
    // Never longer than the voice can hold (only a caller asking for seconds-long grains gets here).
    const auto outputLength = std::min ((std::int32_t) ((float) source / ratio), voice->getBufferSize());

    voice->ratio = ratio;
    voice->outputLength = outputLength;
    voice->writeIndex = 0;
    voice->readIndex = 0;
    voice->resampler.clear();
    voice->antiAlias.restart();
    voice->takeLeft = pan < 0.5f;
    voice->gainLeft = 1.0f - pan * pan;
    voice->gainRight = 1.0f - (1.0f - pan) * (1.0f - pan);
    voice->seed = Random16807::advance (voice->seed);
    if ((std::int32_t) voice->seed > 0)
        voice->polarity = -voice->polarity;

    voice->window.selectWindow (params.grainWindow, outputLength);

    voice->antiAlias.setCutoff (std::min (voice->sampleRate * kAntiAliasShare / ratio, 0.5f * voice->sampleRate));

    // Start offset, for unpitched grains only.
    const float offsetRange = std::max (sampleRate * kStartOffsetSeconds, (float) source * kStartOffsetGrainShare);
    const std::int32_t offset = std::abs (1.0f - ratio) < kUnpitchedRatioTolerance
                                    ? (std::int32_t) (unipolar (s3) * offsetRange)
                                    : 0;

    // A raised grain consumes its source faster than it arrives: it takes a head start from the
    // history and delays its playback until the written part is ahead of the read position.
    const float inverseRatio = 1.0f / ratio;
    const std::int32_t preFeed = std::clamp (source - (std::int32_t) ((float) source * inverseRatio), 0, source);
    voice->preReadCount = outputLength - (std::int32_t) ((float) outputLength * inverseRatio);
    voice->preFilter = ratio > 1.0f;
    voice->active = false;

    const auto& history = *inputHistory;
    std::int32_t k = std::min (offset + preFeed, history.length);
    float unusedLeft = 0.0f, unusedRight = 0.0f;

    // The voice is not playing yet, so the head start only collects. A pitched voice collects it
    // in runs along the history, which is contiguous up to its wrap.
    if (collectsInPasses (*voice))
        collectHeadStart (*voice, k);

    // Otherwise sample by sample until an unpitched grain settles on its unit step (a pitched one
    // never does), then in runs along the history.
    for (; k >= 1 && ! isOnUnitStep (*voice); --k)
    {
        const auto index = (size_t) history.indexBack (k);
        renderGrain (*voice, history.left[index], history.right[index], unusedLeft, unusedRight);
    }

    while (k >= 1 && ! voice->window.isFinished())
    {
        const auto index = history.indexBack (k);
        const auto run = std::min ({ k, history.length - index, (std::int32_t) kSpanLength });
        renderUnitStepSpan (*voice, history.left.data() + index, history.right.data() + index, (int) run,
                            spanLeft.data(), spanRight.data());
        k -= run;
    }

    voice->active = true;
    return true;
}

void GrainEngine::renderGrain (GrainVoice& voice, float inLeft, float inRight, float& outLeft, float& outRight) noexcept
{
    if (! voice.window.isFinished())
    {
        float x = voice.takeLeft ? inLeft : inRight;

        if (voice.preFilter)
            x = voice.antiAlias.process (x);

        const auto bufferSize = (std::int32_t) voice.buffer.size();

        // Each output is windowed and stored as it is made: nothing is ever left queued.
        voice.resampler.writeTo (x, voice.ratio, [&voice, bufferSize] (float y) {
            const float gain = voice.window.nextGain();

            if (voice.writeIndex < bufferSize)
                voice.buffer[(size_t) voice.writeIndex++] = y * gain;
        });
    }

    if (voice.active && voice.writeIndex > voice.preReadCount)
    {
        const float v = voice.polarity * voice.buffer[(size_t) voice.readIndex];
        outLeft = v * voice.gainLeft;
        outRight = v * voice.gainRight;

        if (++voice.readIndex >= voice.outputLength - 1)
            voice.active = false;
    }
    else if (voice.active && voice.window.isFinished())
    {
        // A grain of a few samples raised past its own length can end its walk before it has
        // written enough to start playing; it would hold its voice for ever.
        voice.active = false;
    }
}

bool GrainEngine::renderGrainSpan (GrainVoice& voice, const float* inLeft, const float* inRight, int count,
                                   int nextIndex) noexcept
{
    if (collectsInPasses (voice))
        if (const int busy = renderPitchedSpan (voice, inLeft, inRight, count, nextIndex); busy >= 0)
            return busy != 0;

    int i = 0;

    // Sample by sample until the voice settles on a unit step (a raised or lowered grain never does).
    for (; i < count && ! isOnUnitStep (voice); ++i)
    {
        float outLeft = 0.0f, outRight = 0.0f;
        renderGrain (voice, inLeft[i], inRight[i], outLeft, outRight);
        spanLeft[(size_t) i] += outLeft;
        spanRight[(size_t) i] += outRight;

        if (! voice.active && voice.window.isFinished())
            return false;
    }

    if (i < count && (voice.active || ! voice.window.isFinished()))
        renderUnitStepSpan (voice, inLeft + i, inRight + i, count - i, spanLeft.data() + i, spanRight.data() + i);

    return voice.active || ! voice.window.isFinished();
}

void GrainEngine::renderUnitStepSpan (GrainVoice& voice, const float* inLeft, const float* inRight, int count,
                                      float* sumLeft, float* sumRight) noexcept
{
    // What renderGrain does on a unit step, a pass at a time: every sample collects the previous
    // input times the next window value, then the voice plays one stored sample while it is active.
    // The reads never reach what this span writes ahead of them (a read trails the writes), so all
    // the span's writes can come first.
    float* const buffer = voice.buffer.data();
    const float* const input = voice.takeLeft ? inLeft : inRight;

    if (! voice.window.isFinished())
    {
        // The window's finishing call still collects (a zero); from the sample after it nothing is.
        const int collected = (int) voice.window.nextGains (spanGains.data(), count);

        // The resampler hands on its previous input, then each input of the span in turn.
        const std::int32_t writeIndex = voice.writeIndex;
        const int stored = storableOutputs (voice, collected);
        float* const out = buffer + writeIndex;

        if (stored > 0)
            out[0] = voice.resampler.getPreviousInput() * spanGains[0];

        for (int k = 1; k < stored; ++k)
            out[k] = input[k - 1] * spanGains[(size_t) k];

        voice.writeIndex = writeIndex + stored;
        voice.resampler.settleUnitRun (input, collected);
    }

    if (! voice.active)
        return;

    const std::int32_t readIndex = voice.readIndex;
    const int reads = (int) std::clamp<std::int32_t> (voice.outputLength - 1 - readIndex, 1, count);
    const float polarity = voice.polarity, gainLeft = voice.gainLeft, gainRight = voice.gainRight;

    for (int k = 0; k < reads; ++k)
    {
        const float v = polarity * buffer[(size_t) (readIndex + k)];
        sumLeft[k] += v * gainLeft;
        sumRight[k] += v * gainRight;
    }

    voice.readIndex = readIndex + reads;
    if (voice.readIndex >= voice.outputLength - 1)
        voice.active = false;
}

void GrainEngine::collectHeadStart (GrainVoice& voice, std::int32_t& k) noexcept
{
    const auto& history = *inputHistory;
    const auto runAt = [&history] (std::int32_t back) {
        return (int) std::min ({ back, history.length - history.indexBack (back), (std::int32_t) kSpanLength });
    };

    // A raised grain lays out each next run while its filter works through this one (see
    // RaisedRunPlanner); the layouts take turns in the two scratch sets.
    int current = 0;
    bool laidOut = false;
    PitchedRun run;

    while (k >= 1 && ! voice.window.isFinished())
    {
        const auto index = history.indexBack (k);
        const int length = runAt (k);
        const float* input = (voice.takeLeft ? history.left.data() : history.right.data()) + index;

        if (! laidOut)
            run = planPitchedRun (voice, length, layouts[(size_t) current], false);

        const std::int32_t rest = k - length;

        if (voice.preFilter && rest >= 1 && ! run.endsWindow)
        {
            auto next = plannerAfter (voice, run, runAt (rest), layouts[(size_t) (1 - current)]);
            collectPitchedRun (voice, input, run, layouts[(size_t) current], next);
            next.finish();

            run = runOf (next);
            current = 1 - current;
            laidOut = true;
        }
        else
        {
            NoShadowWork none;
            collectPitchedRun (voice, input, run, layouts[(size_t) current], none);
            laidOut = false;
        }

        k = rest;
    }
}

RaisedRunPlanner GrainEngine::plannerAfter (const GrainVoice& voice, const PitchedRun& run, int count,
                                            RunLayout& layout) const noexcept
{
    // Collecting `run` moves the window on by its outputs (none of them the last), writes as many
    // of them as the buffer holds and leaves the read position where the run ends. A head start
    // plays nothing, so its write frontier is not laid out.
    auto planner = raisedPlanner (layout, voice.ratio, run.endPosition, count, run.gainsLeft - run.outputs,
                                  voice.writeIndex + storableOutputs (voice, run.outputs), (std::int32_t) voice.buffer.size());
    planner.frontier = nullptr;
    return planner;
}

int GrainEngine::storableOutputs (const GrainVoice& voice, int outputs) noexcept
{
    return (int) std::clamp<std::int32_t> ((std::int32_t) voice.buffer.size() - voice.writeIndex, 0, outputs);
}

RaisedRunPlanner GrainEngine::raisedPlanner (RunLayout& layout, float ratio, float position, int count, int gainsLeft,
                                             std::int32_t startWrite, std::int32_t bufferSize) noexcept
{
    RaisedRunPlanner planner;
    planner.readStarts = layout.readStarts.data();
    planner.positions = layout.positions.data();
    planner.frontier = layout.frontier.data();
    planner.ratio = ratio;
    planner.position = position;
    planner.count = count;
    planner.gainsLeft = gainsLeft;
    planner.startWrite = startWrite;
    planner.bufferSize = bufferSize;
    return planner;
}

GrainEngine::PitchedRun GrainEngine::runOf (const RaisedRunPlanner& planner) noexcept
{
    PitchedRun run;
    run.taken = planner.taken;
    run.outputs = planner.outputs;
    run.endPosition = planner.position;
    run.endsWindow = planner.endsWindow;
    run.gainsLeft = planner.gainsLeft;
    return run;
}

GrainEngine::PitchedRun GrainEngine::planPitchedRun (const GrainVoice& voice, int count, RunLayout& layout,
                                                     bool laysFrontier) noexcept
{
    PitchedRun run;
    const float ratio = voice.ratio;
    float position = voice.resampler.getPosition();

    // The window gives this many gains before the call that ends it.
    const auto gainsLeft = std::max (voice.window.getWindowLength() - 1 - voice.window.getPosition(), 0);
    const auto bufferSize = (std::int32_t) voice.buffer.size();
    const std::int32_t startWrite = voice.writeIndex;
    run.gainsLeft = gainsLeft;

    // A raised grain makes at most one output per input (the position starts above 0 and a step
    // passes 1).
    if (ratio > 1.0f)
    {
        auto planner = raisedPlanner (layout, ratio, position, count, gainsLeft, startWrite, bufferSize);
        if (! laysFrontier)
            planner.frontier = nullptr;
        planner.finish();
        return runOf (planner);
    }

    int outputs = 0;
    int k = 0;

    while (k < count)
    {
        // As the resampler's write: outputs while the read position is at most one sample ahead.
        while (position <= 1.0f)
        {
            layout.readStarts[(size_t) outputs] = k + 1;
            layout.positions[(size_t) outputs] = position;
            ++outputs;
            position += ratio;
        }

        position -= 1.0f;
        if (laysFrontier)
            layout.frontier[(size_t) k] = RaisedRunPlanner::writeIndexAfter (startWrite, outputs, bufferSize);
        ++k;

        if (outputs > gainsLeft)
        {
            run.endsWindow = true;
            break;
        }
    }

    run.taken = k;
    run.outputs = outputs;
    run.endPosition = position;
    return run;
}

template <typename Shadow>
void GrainEngine::collectPitchedRun (GrainVoice& voice, const float* input, const PitchedRun& run,
                                     const RunLayout& layout, Shadow& shadow) noexcept
{
    float* const inputs = runInputs[0].data();
    fillRunInputs (voice, input, run.taken, inputs, shadow);
    storeRun (voice, inputs, run, layout);
}

template <typename Shadow>
void GrainEngine::fillRunInputs (GrainVoice& voice, const float* input, int taken, float* inputs, Shadow& shadow) noexcept
{
    voice.resampler.copyHistoryOldestFirst (inputs);

    if (voice.preFilter)
        voice.antiAlias.processSpan (input, inputs + 5, taken, shadow);
    else
        std::copy (input, input + taken, inputs + 5);
}

void GrainEngine::storeRun (GrainVoice& voice, const float* inputs, const PitchedRun& run, const RunLayout& layout) noexcept
{
    voice.window.nextGains (pitchedGains.data(), run.outputs);

    OrvResampler::interpolateRun (inputs, layout.readStarts.data(), layout.positions.data(), pitchedOutputs.data(),
                                  run.outputs);

    const std::int32_t writeIndex = voice.writeIndex;
    const int stored = storableOutputs (voice, run.outputs);
    float* const out = voice.buffer.data() + writeIndex;

    for (int j = 0; j < stored; ++j)
        out[j] = pitchedOutputs[(size_t) j] * pitchedGains[(size_t) j];

    voice.writeIndex = writeIndex + stored;
    voice.resampler.settleRun (inputs + 5, run.taken, run.endPosition);
}

bool GrainEngine::planPitchedSpan (const GrainVoice& voice, int count, RunLayout& layout, SpanPlan& span) noexcept
{
    span.wasFinished = voice.window.isFinished();
    span.run = span.wasFinished ? PitchedRun {} : planPitchedRun (voice, count, layout);
    span.startWrite = voice.writeIndex;
    span.endWrite = span.run.taken > 0 ? layout.frontier[(size_t) (span.run.taken - 1)] : span.startWrite;

    // From this sample on the window is over (its last collecting call included).
    span.finishedFrom = span.wasFinished ? 0 : (span.run.endsWindow ? span.run.taken - 1 : count);

    // Sample by sample, a read comes after that sample's writes. A read that reaches past them to a
    // slot this span writes later would, there, find what the slot held before: such a span goes
    // sample by sample (only the last reads of a raised grain can come that close).
    // Reads that stay below the first slot the span writes cannot meet one (a read moves on by at
    // most one slot a sample): the usual case, with the reads far behind the writes.
    if (voice.active && span.endWrite > span.startWrite && voice.readIndex + count > span.startWrite)
    {
        const std::int32_t preRead = voice.preReadCount, lastRead = voice.outputLength - 1;
        std::int32_t r = voice.readIndex;

        for (int i = 0; i < count; ++i)
        {
            const std::int32_t written = i < span.run.taken ? layout.frontier[(size_t) i] : span.endWrite;

            if (written > preRead)
            {
                if (r >= written && r < span.endWrite)
                    return false;

                if (++r >= lastRead)
                    break;
            }
            else if (i >= span.finishedFrom)
            {
                break;
            }
        }
    }

    return true;
}

int GrainEngine::renderPitchedSpan (GrainVoice& voice, const float* inLeft, const float* inRight, int count,
                                    int nextIndex) noexcept
{
    auto& layout = layouts[0];
    SpanPlan span;

    if (! planPitchedSpan (voice, count, layout, span))
        return -1;

    if (span.run.taken > 0)
    {
        float* const inputs = runInputs[0].data();
        const float* const input = voice.takeLeft ? inLeft : inRight;

        // A raised grain's filter runs a later busy voice's along with its own when that one is a
        // raised grain too: two chains side by side (see GrainAntiAliasFilter::Stepper). That
        // voice's span is laid out now and collected on its turn.
        auto* const next = nextIndex >= 0 ? voices.getUnchecked (nextIndex) : nullptr;

        if (voice.preFilter && next != nullptr && next->preFilter && collectsInPasses (*next)
            && CpuFeatures::useFusedKernels() && planPitchedSpan (*next, count, layouts[1], carriedSpan)
            && carriedSpan.run.taken > 0)
        {
            float* const nextInputs = runInputs[1].data();
            next->resampler.copyHistoryOldestFirst (nextInputs);

            GrainAntiAliasFilter::Stepper stepper;
            next->antiAlias.prepareStepper (next->takeLeft ? inLeft : inRight, nextInputs + 5, carriedSpan.run.taken, stepper);
            fillRunInputs (voice, input, span.run.taken, inputs, stepper);

            if (! stepper.isDone())
                stepper.finish();

            carriedVoice = nextIndex;
        }
        else
        {
            NoShadowWork none;
            fillRunInputs (voice, input, span.run.taken, inputs, none);
        }

        storeRun (voice, inputs, span.run, layout);
    }

    return playPitchedSpan (voice, span, layout, count);
}

int GrainEngine::renderCarriedSpan (GrainVoice& voice, int count) noexcept
{
    carriedVoice = -1;
    storeRun (voice, runInputs[1].data(), carriedSpan.run, layouts[1]);
    return playPitchedSpan (voice, carriedSpan, layouts[1], count);
}

int GrainEngine::playPitchedSpan (GrainVoice& voice, const SpanPlan& span, const RunLayout& layout, int count) noexcept
{
    if (voice.active)
    {
        const float* const buffer = voice.buffer.data();
        const float polarity = voice.polarity, gainLeft = voice.gainLeft, gainRight = voice.gainRight;
        const std::int32_t preRead = voice.preReadCount, lastRead = voice.outputLength - 1;
        std::int32_t r = voice.readIndex;

        for (int i = 0; i < count; ++i)
        {
            const std::int32_t written = i < span.run.taken ? layout.frontier[(size_t) i] : span.endWrite;

            if (written > preRead)
            {
                const float v = polarity * buffer[(size_t) r];
                spanLeft[(size_t) i] += v * gainLeft;
                spanRight[(size_t) i] += v * gainRight;

                if (++r >= lastRead)
                {
                    voice.active = false;
                    break;
                }
            }
            else if (i >= span.finishedFrom)
            {
                // As renderGrain: a grain that ends its walk before it can play gives its voice back.
                voice.active = false;
                break;
            }
        }

        voice.readIndex = r;
    }

    return voice.active || ! voice.window.isFinished() ? 1 : 0;
}
