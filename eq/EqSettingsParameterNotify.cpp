/*
 * Mirrors one band's edits into its host parameters and groups them into undo steps. Discrete
 * values (on, enabled, Q, type, slope, mode and the dynamic switches) go through discreteEdit,
 * which opens an undo step and wraps a single setValueNotifyingHost in its own begin and end
 * gesture. Gain, frequency, dynamic range, threshold, attack and release go through write, with no
 * gesture and no undo step; for gain and frequency, those come from the separate gesture-begin
 * calls. Undo steps start only on the message thread, and inside a ScopedEditGroup only once,
 * tracked by two file-level variables. A null parameter pointer makes every method do nothing.
 */
#include "eq/EqSettingsParameterNotify.h"

namespace
{
// The undo manager belongs to the message thread. A band write that arrives on another thread (a
// host type change that forces the gain to 0) records no undo step rather than race the editor.
bool onMessageThread()
{
    return juce::MessageManager::existsAndIsCurrentThread();
}

// Message thread only: every editor of the process shares that thread, and a group never spans a
// return to the message loop.
int editGroupDepth = 0;
// Set by the first startUndoStep inside the outermost group; cleared only when a new outermost
// group opens.
bool editGroupStepStarted = false;
} // namespace

EqSettingsParameterNotify::ScopedEditGroup::ScopedEditGroup()
    : active (onMessageThread())
{
    // Only the outermost group clears the flag, so nested groups share one step. For example,
    // depth going from 0 to 1 clears it, while 1 to 2 leaves it as the outer group set it. A group
    // made off the message thread stays inactive and never touches the depth.
    if (active && editGroupDepth++ == 0)
        editGroupStepStarted = false;
}

EqSettingsParameterNotify::ScopedEditGroup::~ScopedEditGroup()
{
    // Decrements only when the constructor incremented, so an inactive group cannot unbalance the
    // depth.
    if (active)
        --editGroupDepth;
}

EqSettingsParameterNotify::EqSettingsParameterNotify (const Parameters& p, juce::UndoManager& undo)
    : parameters (p), undoManager (&undo)
{
}

void EqSettingsParameterNotify::startUndoStep()
{
    if (! onMessageThread())
        return;
    // Inside a group, the first edit sets the flag and opens the transaction, and later edits
    // return early so their changes join it. Outside a group, every edit opens a new transaction.
    if (editGroupDepth > 0)
    {
        if (editGroupStepStarted)
            return;
        editGroupStepStarted = true;
    }
    undoManager->beginNewTransaction();
}

void EqSettingsParameterNotify::write (juce::RangedAudioParameter* parameter, float normalised)
{
    if (parameter != nullptr)
        parameter->setValueNotifyingHost (normalised);
}

float EqSettingsParameterNotify::normalise (juce::RangedAudioParameter* parameter, float value)
{
    // A null parameter yields 0, which no caller uses, because write and discreteEdit both ignore
    // a null parameter.
    return parameter != nullptr ? parameter->convertTo0to1 (value) : 0.0f;
}

void EqSettingsParameterNotify::discreteEdit (juce::RangedAudioParameter* parameter, float normalised)
{
    if (parameter == nullptr)
        return;
    // The transaction is opened before the gesture and the value change, so the change is made
    // after it begins.
    startUndoStep();
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (normalised);
    parameter->endChangeGesture();
}

// The two flags are written as 0 or 1 directly, without going through the parameter's range.
void EqSettingsParameterNotify::onChanged (bool on) { discreteEdit (parameters.on, on ? 1.0f : 0.0f); }
void EqSettingsParameterNotify::enabledChanged (bool enabled) { discreteEdit (parameters.enabled, enabled ? 1.0f : 0.0f); }

// No gesture and no undo step here; during a drag they come from gainGestureBegin, so each
// gainChanged lands inside that one gesture.
void EqSettingsParameterNotify::gainChanged (float gainDb) { write (parameters.gain, normalise (parameters.gain, gainDb)); }

void EqSettingsParameterNotify::gainGestureBegin()
{
    if (parameters.gain == nullptr)
        return;
    startUndoStep();
    // The gesture stays open until gainGestureEnd, so every gainChanged in between belongs to the
    // same gesture and undo step.
    parameters.gain->beginChangeGesture();
}

void EqSettingsParameterNotify::gainGestureEnd()
{
    if (parameters.gain != nullptr)
        parameters.gain->endChangeGesture();
}

void EqSettingsParameterNotify::frequencyChanged (float frequencyHz)
{
    write (parameters.frequency, normalise (parameters.frequency, frequencyHz));
}

void EqSettingsParameterNotify::frequencyGestureBegin()
{
    if (parameters.frequency == nullptr)
        return;
    startUndoStep();
    parameters.frequency->beginChangeGesture();
}

void EqSettingsParameterNotify::frequencyGestureEnd()
{
    if (parameters.frequency != nullptr)
        parameters.frequency->endChangeGesture();
}

void EqSettingsParameterNotify::qChanged (float q) { discreteEdit (parameters.q, normalise (parameters.q, q)); }

void EqSettingsParameterNotify::typeChanged (int type)
{
    discreteEdit (parameters.type, normalise (parameters.type, (float) type));
}

void EqSettingsParameterNotify::slopeChanged (int slope)
{
    discreteEdit (parameters.octave, normalise (parameters.octave, (float) slope));
}

void EqSettingsParameterNotify::modeChanged (int mode)
{
    discreteEdit (parameters.mode, normalise (parameters.mode, (float) mode));
}

void EqSettingsParameterNotify::dynamicEnabledChanged (bool enabled)
{
    discreteEdit (parameters.dynamicEnabled, normalise (parameters.dynamicEnabled, enabled ? 1.0f : 0.0f));
}

void EqSettingsParameterNotify::dynamicAutoThresholdChanged (bool automatic)
{
    discreteEdit (parameters.dynamicAutoThreshold, normalise (parameters.dynamicAutoThreshold, automatic ? 1.0f : 0.0f));
}

void EqSettingsParameterNotify::dynamicRangeChanged (float rangeDb)
{
    // Continuous like gain, but nothing in this class brackets it with a gesture or opens an undo
    // step for it.
    write (parameters.dynamicRange, normalise (parameters.dynamicRange, rangeDb));
}

void EqSettingsParameterNotify::dynamicSideChainChanged (bool sideChain)
{
    discreteEdit (parameters.dynamicSideChain, normalise (parameters.dynamicSideChain, sideChain ? 1.0f : 0.0f));
}

void EqSettingsParameterNotify::dynamicThresholdChanged (float normalised)
{
    write (parameters.dynamicThreshold, normalise (parameters.dynamicThreshold, normalised));
}

void EqSettingsParameterNotify::dynamicAttackChanged (float normalised)
{
    write (parameters.dynamicAttack, normalise (parameters.dynamicAttack, normalised));
}

void EqSettingsParameterNotify::dynamicReleaseChanged (float normalised)
{
    write (parameters.dynamicRelease, normalise (parameters.dynamicRelease, normalised));
}
