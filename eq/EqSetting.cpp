/*
 * Holds one EQ band's parameters and keeps the rest of the program told about changes to them.
 * Each public setter clamps where a range applies, raises the band's dirty or changed flags, and
 * passes the new value to an optional parameter listener. It also passes a difference, ratio or
 * raw value to an optional multi-selection listener. The silent setters and copySettingsSilentlyTo
 * are for private band copies that have no listeners: they only store and flag. computeStageQ
 * turns type, slope and user Q into one Q per cascaded filter stage, and the normalising helpers
 * map dynamic settings onto a 0..1 scale for the parameter listener.
 */
#include "eq/EqSetting.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kResetQ = 0.707f;
constexpr float kResetFrequencyHz = 1000.0f;
constexpr float kResetDynamicRangeDb = -3.0f;
constexpr float kResetDynamicThresholdDb = -20.0f;
constexpr float kResetDynamicAttackSeconds = 0.025f;
constexpr float kResetDynamicReleaseSeconds = 0.1f;
// Q of a second-order Butterworth section, 1/sqrt(2); user Q is measured against it in
// computeStageQ.
constexpr float kButterworthQ = 0.70710677f;

// 1/sqrt(99), so releaseToNormalised maps 1 s to exactly 1: 1 * 100 - 1 = 99, and sqrt(99) times
// this is 1.
constexpr float kInverseSqrt99 = 0.10050378f;

// Sections of Butterworth filters of order 2, 4, 6, 8, 12 and 16, one row per slope index.
constexpr float kButterworthStageQ[6][EqSetting::kMaxStages] = {
    { 0.70710677f },
    { 0.5411961f, 1.306563f },
    { 0.5176381f, 0.70710677f, 1.9318517f },
    { 0.5097956f, 0.6013449f, 0.8999762f, 2.5629153f },
    { 0.5043145f, 0.5411961f, 0.6302362f, 0.82133985f, 1.306563f, 3.830649f },
    { 0.5024193f, 0.5224986f, 0.566944f, 0.6468218f, 0.7881546f, 1.0606776f, 1.7224472f, 5.1011486f },
};

// Equal pairs of sections: the edge filters of the steep notch sum to a flat crossover with these.
constexpr float kPairedStageQ[6][EqSetting::kMaxStages] = {
    { 0.7071f },
    { 0.7071f, 0.7071f },
    { 0.518f, 0.707f, 1.932f },
    { 0.541f, 0.541f, 1.307f, 1.307f },
    { 0.518f, 0.707f, 1.932f, 0.518f, 0.707f, 1.932f },
    { 0.51f, 0.51f, 0.601f, 0.601f, 0.898f, 0.898f, 2.563f, 2.563f },
};
} // namespace

// Linear in dB with 0 dB at the top: 0 dB gives 1, -20 dB gives 0.8, -100 dB gives 0; a positive
// threshold is treated as 0 dB.
float EqSetting::thresholdToNormalised (float thresholdDb) { return std::min (thresholdDb, 0.0f) * 0.01f + 1.0f; }
// Square-root scale; the reset attack of 0.025 s gives about 0.158, and negative times give 0.
float EqSetting::attackToNormalised (float seconds) { return std::sqrt (std::max (seconds, 0.0f)); }

float EqSetting::releaseToNormalised (float seconds)
{
    // Times are floored at 0.01 s, which gives 0; the reset release of 0.1 s gives sqrt(9) /
    // sqrt(99), about 0.30.
    return std::sqrt (std::max (std::max (seconds, 0.01f) * 100.0f - 1.0f, 0.0f)) * kInverseSqrt99;
}

EqSetting::EqSetting (const EqSetting& source)
{
    // The source's dirty flag is taken over first; copyFrom then replays every setting through the
    // setters, which raise it again anyway.
    dirty.store (source.dirty.load());
    copyFrom (source);
}

template <typename Call>
void EqSetting::notifyParameterListener (Call&& call)
{
    // The pointer is read under the lock but the callback runs after the lock is released, so the
    // lock is not held while the listener works.
    IEqSettingCallback* listener = nullptr;
    {
        const juce::ScopedLock sl (lock);
        listener = parameterListener;
    }
    if (listener != nullptr)
        call (*listener);
}

template <typename Call>
void EqSetting::notifyMultiSelectionListener (Call&& call)
{
    // Unlike the parameter listener, this callback runs with the lock held, so
    // setMultiSelectionListener cannot swap the pointer during the call.
    const juce::ScopedLock sl (lock);
    if (multiSelectionListener != nullptr)
        call (*multiSelectionListener);
}

void EqSetting::beginGainGesture()
{
    notifyParameterListener ([] (IEqSettingCallback& l) { l.gainGestureBegin(); });
}

void EqSetting::endGainGesture()
{
    notifyParameterListener ([] (IEqSettingCallback& l) { l.gainGestureEnd(); });
}

void EqSetting::beginFrequencyGesture()
{
    notifyParameterListener ([] (IEqSettingCallback& l) { l.frequencyGestureBegin(); });
}

void EqSetting::endFrequencyGesture()
{
    notifyParameterListener ([] (IEqSettingCallback& l) { l.frequencyGestureEnd(); });
}

void EqSetting::setType (int newType)
{
    // Stored first, so the listeners of the forced writes below already see the new type.
    type = newType;
    // The forced writes go through the normal setters, so listeners hear the slope, gain or
    // dynamics reset as well as the type change.
    if (! keepsSlope (newType))
        setSlope (0);
    if (! keepsGain (newType))
        setGain (0.0f);
    if (! allowsDynamics (newType))
        setDynamicEnabled (false);
    raiseDirtyAndChanged();
    notifyParameterListener ([newType] (IEqSettingCallback& l) { l.typeChanged (newType); });
}

void EqSetting::setQ (float newQ)
{
    const float old = q;
    const float stored = juce::jlimit (kMinQ, kMaxQ, newQ);
    q = stored;
    raiseDirtyAndChanged();
    notifyParameterListener ([stored] (IEqSettingCallback& l) { l.qChanged (stored); });
    // The difference is taken against the request, not the stored value, so a clamped drag keeps
    // pushing the other selected bands.
    const float difference = juce::jlimit (kMinQ, kMaxQ, old) - newQ;
    notifyMultiSelectionListener ([difference] (IEqMultiSelectionCallback& l) { l.qMoved (difference); });
}

void EqSetting::setGain (float newGainDb)
{
    const float old = gain;
    const float stored = juce::jlimit (kMinGainDb, kMaxGainDb, newGainDb);
    gain = stored;
    raiseDirtyAndChanged();
    notifyParameterListener ([stored] (IEqSettingCallback& l) { l.gainChanged (stored); });
    // Sign is old minus new: going from 3 dB to 5 dB sends -2 to the other selected bands.
    const float difference = old - stored;
    notifyMultiSelectionListener ([difference] (IEqMultiSelectionCallback& l) { l.gainMoved (difference); });
}

void EqSetting::setFrequency (float newFrequencyHz)
{
    const float old = frequency;
    const float stored = juce::jlimit (kMinFrequencyHz, kMaxFrequencyHz, newFrequencyHz);
    frequency = stored;
    raiseDirtyAndChanged();
    notifyParameterListener ([stored] (IEqSettingCallback& l) { l.frequencyChanged (stored); });
    // A ratio rather than a difference, taken from the request and not the clamped value; the old
    // frequency is floored at 1 Hz so a zero cannot divide. Going from 1000 Hz to 2000 Hz sends 2.
    const float ratio = newFrequencyHz / std::max (old, 1.0f);
    notifyMultiSelectionListener ([ratio] (IEqMultiSelectionCallback& l) { l.frequencyMoved (ratio); });
}

void EqSetting::setSlope (int newSlope)
{
    slope = newSlope;
    raiseDirtyAndChanged();
    notifyParameterListener ([newSlope] (IEqSettingCallback& l) { l.slopeChanged (newSlope); });
    notifyMultiSelectionListener ([newSlope] (IEqMultiSelectionCallback& l) { l.slopeChanged (newSlope); });
}

void EqSetting::setMode (int newMode)
{
    mode = newMode;
    // Mode only marks dirty; it does not raise the changed flag the way gain, Q, frequency, slope
    // and type do.
    markDirty();
    notifyParameterListener ([newMode] (IEqSettingCallback& l) { l.modeChanged (newMode); });
    notifyMultiSelectionListener ([newMode] (IEqMultiSelectionCallback& l) { l.modeChanged (newMode); });
}

void EqSetting::setEnabled (bool shouldBeEnabled)
{
    enabled = shouldBeEnabled;
    markDirty();
    notifyParameterListener ([shouldBeEnabled] (IEqSettingCallback& l) { l.enabledChanged (shouldBeEnabled); });
    notifyMultiSelectionListener ([shouldBeEnabled] (IEqMultiSelectionCallback& l) { l.enabledChanged (shouldBeEnabled); });
}

void EqSetting::setDynamicEnabled (bool shouldBeEnabled)
{
    dynamicEnabled = shouldBeEnabled;
    // The offset is cleared so a gain offset left over from dynamic processing does not persist
    // once the switch changes.
    dynamicGainOffset = 0.0f;
    parametersChanged = true;
    dynamicChanged = true;
    notifyParameterListener ([shouldBeEnabled] (IEqSettingCallback& l) { l.dynamicEnabledChanged (shouldBeEnabled); });
    notifyMultiSelectionListener ([shouldBeEnabled] (IEqMultiSelectionCallback& l) { l.dynamicEnabledChanged (shouldBeEnabled); });
    markDirty();
}

void EqSetting::setDynamicAutoThreshold (bool shouldBeAutomatic)
{
    dynamicAutoThreshold = shouldBeAutomatic;
    dynamicGainOffset = 0.0f;
    parametersChanged = true;
    dynamicChanged = true;
    notifyParameterListener ([shouldBeAutomatic] (IEqSettingCallback& l) { l.dynamicAutoThresholdChanged (shouldBeAutomatic); });
    notifyMultiSelectionListener ([shouldBeAutomatic] (IEqMultiSelectionCallback& l) { l.dynamicAutoThresholdChanged (shouldBeAutomatic); });
}

void EqSetting::setDynamicSideChain (bool shouldUseSideChain)
{
    dynamicSideChain = shouldUseSideChain;
    dynamicChanged = true;
    notifyParameterListener ([shouldUseSideChain] (IEqSettingCallback& l) { l.dynamicSideChainChanged (shouldUseSideChain); });
    notifyMultiSelectionListener ([shouldUseSideChain] (IEqMultiSelectionCallback& l) { l.dynamicSideChainChanged (shouldUseSideChain); });
}

void EqSetting::setDynamicRange (float newRangeDb)
{
    const float old = dynamicRange;
    // The range shares the gain limits, and the multi-selection listener gets the old-minus-new
    // difference as in setGain.
    const float stored = juce::jlimit (kMinGainDb, kMaxGainDb, newRangeDb);
    dynamicRange = stored;
    dynamicChanged = true;
    notifyParameterListener ([stored] (IEqSettingCallback& l) { l.dynamicRangeChanged (stored); });
    const float difference = old - stored;
    notifyMultiSelectionListener ([difference] (IEqMultiSelectionCallback& l) { l.dynamicRangeMoved (difference); });
}

void EqSetting::setDynamicThreshold (float newThresholdDb)
{
    // The threshold is stored unclamped; the parameter listener receives the normalised value,
    // while the multi-selection listener receives raw dB.
    dynamicThreshold = newThresholdDb;
    dynamicChanged = true;
    const float normalised = thresholdToNormalised (newThresholdDb);
    notifyParameterListener ([normalised] (IEqSettingCallback& l) { l.dynamicThresholdChanged (normalised); });
    notifyMultiSelectionListener ([newThresholdDb] (IEqMultiSelectionCallback& l) { l.dynamicThresholdChanged (newThresholdDb); });
}

void EqSetting::setDynamicAttack (float newAttackSeconds)
{
    dynamicAttack = newAttackSeconds;
    dynamicChanged = true;
    const float normalised = attackToNormalised (newAttackSeconds);
    notifyParameterListener ([normalised] (IEqSettingCallback& l) { l.dynamicAttackChanged (normalised); });
    notifyMultiSelectionListener ([newAttackSeconds] (IEqMultiSelectionCallback& l) { l.dynamicAttackChanged (newAttackSeconds); });
}

void EqSetting::setDynamicRelease (float newReleaseSeconds)
{
    dynamicRelease = newReleaseSeconds;
    dynamicChanged = true;
    const float normalised = releaseToNormalised (newReleaseSeconds);
    notifyParameterListener ([normalised] (IEqSettingCallback& l) { l.dynamicReleaseChanged (normalised); });
    notifyMultiSelectionListener ([newReleaseSeconds] (IEqMultiSelectionCallback& l) { l.dynamicReleaseChanged (newReleaseSeconds); });
}

void EqSetting::changeOn (bool shouldBeOn)
{
    on = shouldBeOn;
    markDirty();
    notifyParameterListener ([shouldBeOn] (IEqSettingCallback& l) { l.onChanged (shouldBeOn); });
}

// Same store as changeOn, but neither listener is told.
void EqSetting::storeOnFromHost (bool shouldBeOn)
{
    on = shouldBeOn;
    markDirty();
}

void EqSetting::storeFrequency (float frequencyHz)
{
    // No clamping and no notification, so the stored frequency may lie outside the range
    // setFrequency allows; the flat-top calculator's upper shelf can be placed this way.
    frequency = frequencyHz;
    raiseDirtyAndChanged();
}

void EqSetting::reset()
{
    dynamicGainOffset = 0.0f;
    // The band is switched off and disabled first, before gain, Q and the rest are moved back to
    // their defaults.
    changeOn (false);
    setEnabled (false);
    setGain (0.0f);
    setQ (kResetQ);
    setFrequency (kResetFrequencyHz);
    // Written directly: the type rules would only repeat the resets that follow.
    type = 0;
    raiseDirtyAndChanged();
    notifyParameterListener ([] (IEqSettingCallback& l) { l.typeChanged (0); });
    setSlope (0);
    setMode (0);
    setDynamicEnabled (false);
    setDynamicAutoThreshold (true);
    setDynamicRange (kResetDynamicRangeDb);
    setDynamicThreshold (kResetDynamicThresholdDb);
    setDynamicAttack (kResetDynamicAttackSeconds);
    setDynamicRelease (kResetDynamicReleaseSeconds);
    setDynamicSideChain (false);
    // Written directly with markDirty, as there is no setter for the paired-stage flag.
    pairedStageQ = false;
    markDirty();
    gainScale = 1.0f;
    raiseDirtyAndChanged();
}

void EqSetting::copyBasicFrom (const EqSetting& source)
{
    changeOn (source.on);
    setEnabled (source.enabled);
    // The gain travels silently: the copy's listeners hear of it through the type rules or not at all.
    gain = source.gain.load();
    markDirty();
    setQ (source.q);
    const float copiedFrequency = source.frequency;
    // Frequency is also copied without clamping, and only the parameter listener hears it, so no
    // frequency ratio reaches other selected bands.
    frequency = copiedFrequency;
    raiseDirtyAndChanged();
    notifyParameterListener ([copiedFrequency] (IEqSettingCallback& l) { l.frequencyChanged (copiedFrequency); });
    setSlope (source.slope);
    setMode (source.mode);
}

void EqSetting::copyFrom (const EqSetting& source)
{
    copyBasicFrom (source);
    setType (source.type);
    // The dynamic switch comes after the type rules; re-copying it as is would undo them for a type
    // without dynamics.
    setDynamicEnabled (source.dynamicEnabled && allowsDynamics (type));
    setDynamicAutoThreshold (source.dynamicAutoThreshold);
    setDynamicRange (source.dynamicRange);
    setDynamicThreshold (source.dynamicThreshold);
    setDynamicAttack (source.dynamicAttack);
    setDynamicRelease (source.dynamicRelease);
    setDynamicSideChain (source.dynamicSideChain);
    pairedStageQ = source.pairedStageQ.load();
    markDirty();
    gainScale = source.gainScale.load();
    raiseDirtyAndChanged();
}

void EqSetting::copySettingsTo (EqSetting& target) const
{
    // On is stored directly and only flagged; every other value goes through the target's setters,
    // so they are clamped and the target's listeners are told.
    target.on = on.load();
    target.markDirty();
    target.setEnabled (enabled);
    target.setGain (gain);
    target.setQ (q);
    target.setFrequency (frequency);
    target.setSlope (slope);
    target.setMode (mode);
    target.pairedStageQ = pairedStageQ.load();
    target.markDirty();
}

void EqSetting::copySettingsSilentlyTo (EqSetting& target) const noexcept
{
    // Debug builds assert that the target has no listeners; release builds copy regardless. Type
    // and gainScale are not copied.
    jassert (target.parameterListener == nullptr && target.multiSelectionListener == nullptr);
    target.on = on.load();
    target.enabled = enabled.load();
    // Gain, Q and frequency are clamped here just as the public setters would clamp them; slope
    // and mode are copied as they are.
    target.gain = juce::jlimit (kMinGainDb, kMaxGainDb, gain.load());
    target.q = juce::jlimit (kMinQ, kMaxQ, q.load());
    target.frequency = juce::jlimit (kMinFrequencyHz, kMaxFrequencyHz, frequency.load());
    target.slope = slope.load();
    target.mode = mode.load();
    target.pairedStageQ = pairedStageQ.load();
    target.raiseDirtyAndChanged();
}

void EqSetting::setGainSilently (float newGainDb) noexcept
{
    jassert (parameterListener == nullptr && multiSelectionListener == nullptr);
    gain = juce::jlimit (kMinGainDb, kMaxGainDb, newGainDb);
    raiseDirtyAndChanged();
}

void EqSetting::setQSilently (float newQ) noexcept
{
    jassert (parameterListener == nullptr && multiSelectionListener == nullptr);
    q = juce::jlimit (kMinQ, kMaxQ, newQ);
    raiseDirtyAndChanged();
}

void EqSetting::setFrequencySilently (float newFrequencyHz) noexcept
{
    jassert (parameterListener == nullptr && multiSelectionListener == nullptr);
    frequency = juce::jlimit (kMinFrequencyHz, kMaxFrequencyHz, newFrequencyHz);
    raiseDirtyAndChanged();
}

void EqSetting::setSlopeSilently (int newSlope) noexcept
{
    jassert (parameterListener == nullptr && multiSelectionListener == nullptr);
    // Slope is not range-checked here; computeStageQ falls back to the first row for an index
    // outside 0..5.
    slope = newSlope;
    raiseDirtyAndChanged();
}

void EqSetting::computeStageQ (float (&stageQ)[kMaxStages], float userQ) const noexcept
{
    const int bandType = type;
    const int slopeIndex = slope;
    const int stageCount = stageCountForSlope (slopeIndex);
    // Shelves and tilt turn resonant quickly; above Butterworth their Q is compressed so that the
    // whole 0.025..40 range stays usable (40 becomes about 3.94).
    if ((bandType == 1 || bandType == 3 || bandType == 7) && userQ > kButterworthQ)
        userQ = 0.08232233f * userQ + 0.6488961f;
    // These two types give every stage the (possibly compressed) user Q and ignore the slope
    // tables.
    if (bandType == 0 || bandType == 5)
    {
        std::fill (std::begin (stageQ), std::end (stageQ), userQ);
        return;
    }
    // An unknown slope index runs one stage, so it reads the first row.
    const int row = juce::isPositiveAndBelow (slopeIndex, 6) ? slopeIndex : 0;
    // Paired rows replace the user Q entirely; the whole row is copied, including unused trailing
    // zeros.
    if (pairedStageQ)
    {
        std::copy (std::begin (kPairedStageQ[row]), std::end (kPairedStageQ[row]), std::begin (stageQ));
        return;
    }
    // A single stage takes the user Q unchanged.
    if (stageCount == 1)
    {
        stageQ[0] = userQ;
        return;
    }
    // The whole Butterworth row is copied first, so every stage except the last keeps its fixed
    // Butterworth Q.
    std::copy (std::begin (kButterworthStageQ[row]), std::end (kButterworthStageQ[row]), std::begin (stageQ));
    // Only the most resonant stage follows the user Q; the factor is 1 at Butterworth Q and takes
    // that stage to about 40 at the top of the range.
    const float lastQ = kButterworthStageQ[row][stageCount - 1];
    // Two linear pieces meeting at factor 1 for Q 0.7071. Below it, Q 0.025 gives a factor of
    // about 0.132, so the row 1 last stage becomes 1.3066 * 0.132, about 0.17. Above it, Q 1 in
    // row 1 gives 0.2929 * 0.7537 + 1, about 1.22, so that stage becomes about 1.59.
    const float factor = userQ * 1.4142135f <= 1.0f
                             ? userQ * 1.2727921f + 0.1f
                             : (userQ - kButterworthQ) * (1.0179958f / lastQ - 0.025449896f) + 1.0f;
    stageQ[stageCount - 1] = factor * lastQ;
}

void EqSetting::setParameterListener (IEqSettingCallback* listener)
{
    // Written under the same lock the notify helpers take, so a notification reads either the old
    // pointer or the new one.
    const juce::ScopedLock sl (lock);
    parameterListener = listener;
}

void EqSetting::setMultiSelectionListener (IEqMultiSelectionCallback* listener)
{
    const juce::ScopedLock sl (lock);
    multiSelectionListener = listener;
}
