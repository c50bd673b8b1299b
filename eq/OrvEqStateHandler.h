#pragma once

#include "eq/EqSetting.h"
#include "eq/EqSettingsParameterNotify.h"

#include <juce_audio_processors/juce_audio_processors.h>

// Keeps the user EQ's bands and their host parameters in step both ways: host changes are written
// into the bands here; band edits reach the parameters through one EqSettingsParameterNotify per band.
class OrvEqStateHandler : public juce::AudioProcessorValueTreeState::Listener
{
public:
    using ParameterMap = juce::HashMap<juce::String, juce::RangedAudioParameter*>;

    OrvEqStateHandler (juce::Array<EqSetting>& bands, juce::AudioProcessorValueTreeState& treeState,
                       ParameterMap& parameterMap, juce::UndoManager& undoManager);
    ~OrvEqStateHandler() override;

    // Appends the host parameters of ten bands to the layout and enters them into the map.
    static void registerAudioParameters (ParameterMap& parameterMap,
                                         juce::AudioProcessorValueTreeState::ParameterLayout& layout);

    void parameterChanged (const juce::String& parameterID, float newValue) override;

private:
    template <typename Call>
    void tellMultiSelection (EqSetting& band, Call&& call);

    int bandCount;
    juce::OwnedArray<EqSettingsParameterNotify> notifiers;
    juce::Array<EqSetting>* bands;
    juce::AudioProcessorValueTreeState* treeState;
    ParameterMap* parameterMap;

    JUCE_DECLARE_NON_COPYABLE (OrvEqStateHandler)
};
