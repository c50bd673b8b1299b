#pragma once

#include "eq/IEqSettingCallback.h"

#include <juce_audio_processors/juce_audio_processors.h>

// Pushes one band's edits into its host parameters. A discrete edit is one gesture and one undo
// step; gain and frequency drags are bracketed by the band's gesture calls, so a whole drag is one.
class EqSettingsParameterNotify : public IEqSettingCallback
{
public:
    struct Parameters
    {
        juce::RangedAudioParameter* on = nullptr;
        juce::RangedAudioParameter* enabled = nullptr;
        juce::RangedAudioParameter* gain = nullptr;
        juce::RangedAudioParameter* frequency = nullptr;
        juce::RangedAudioParameter* q = nullptr;
        juce::RangedAudioParameter* type = nullptr;
        juce::RangedAudioParameter* octave = nullptr;
        juce::RangedAudioParameter* mode = nullptr;
        juce::RangedAudioParameter* dynamicEnabled = nullptr;
        juce::RangedAudioParameter* dynamicAutoThreshold = nullptr;
        juce::RangedAudioParameter* dynamicRange = nullptr;
        juce::RangedAudioParameter* dynamicSideChain = nullptr;
        juce::RangedAudioParameter* dynamicThreshold = nullptr;
        juce::RangedAudioParameter* dynamicAttack = nullptr;
        juce::RangedAudioParameter* dynamicRelease = nullptr;
    };

    EqSettingsParameterNotify (const Parameters& parameters, juce::UndoManager& undoManager);

    // One user action of the editor (creating a band, a type change with its forced resets, a
    // delete, a gain inversion) runs many setters of one or more bands. While a group lives on the
    // message thread, only the first edit inside it starts an undo step, so the whole action is undone
    // at once. Writes from other threads are not affected.
    class ScopedEditGroup
    {
    public:
        ScopedEditGroup();
        ~ScopedEditGroup();

        JUCE_DECLARE_NON_COPYABLE (ScopedEditGroup)

    private:
        bool active = false;
    };

    void onChanged (bool on) override;
    void enabledChanged (bool enabled) override;
    void gainChanged (float gainDb) override;
    void gainGestureBegin() override;
    void gainGestureEnd() override;
    void frequencyChanged (float frequencyHz) override;
    void frequencyGestureBegin() override;
    void frequencyGestureEnd() override;
    void qChanged (float q) override;
    void typeChanged (int type) override;
    void slopeChanged (int slope) override;
    void modeChanged (int mode) override;
    void dynamicEnabledChanged (bool enabled) override;
    void dynamicAutoThresholdChanged (bool automatic) override;
    void dynamicRangeChanged (float rangeDb) override;
    void dynamicSideChainChanged (bool sideChain) override;
    void dynamicThresholdChanged (float normalised) override;
    void dynamicAttackChanged (float normalised) override;
    void dynamicReleaseChanged (float normalised) override;

private:
    void startUndoStep();
    static void write (juce::RangedAudioParameter* parameter, float normalised);
    void discreteEdit (juce::RangedAudioParameter* parameter, float normalised);
    static float normalise (juce::RangedAudioParameter* parameter, float value);

    Parameters parameters;
    juce::UndoManager* undoManager;
};
