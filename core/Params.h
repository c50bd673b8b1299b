#pragma once

#include "engine/DisplayText.h"
#include "core/ITreeStateWrapper.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

// The processor's registry of host-visible parameters: the IDs, a map from every ID to its
// parameter, the tree state with its undo manager, and the display texts that the engine publishes
// for "delay" and "grainsynctime".
class Params : public ITreeStateWrapper
{
public:
    static constexpr int kNumProcessorParameters = 49;
    static constexpr int kNumGrainSteps = 16;

    explicit Params (juce::AudioProcessor& processor);
    ~Params() override;

    juce::RangedAudioParameter* getParameter (const juce::String& parameterId) override;

    juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    using IntToText = std::function<juce::String (int, int)>;
    using TextToInt = std::function<int (const juce::String&)>;
    using FloatToText = std::function<juce::String (float, int)>;
    using TextToFloat = std::function<float (const juce::String&)>;

    std::unique_ptr<juce::AudioParameterInt> addIntParameter (const juce::String& id, const juce::String& name, int maximum,
                                                              IntToText valueToText, TextToInt textToValue);
    std::unique_ptr<juce::AudioParameterFloat> addFloatParameter (const juce::String& id, const juce::String& name,
                                                                  float minimum, float maximum, float defaultValue,
                                                                  FloatToText valueToText, TextToFloat textToValue);

    // ID of grain step n (0 to 15): the "grainTune0" ID with its "0" replaced by n.
    juce::String grainTuneId (int step) const;

    juce::HashMap<juce::String, juce::RangedAudioParameter*> parameterMap { 101 };
    juce::UndoManager undoManager;

    const juce::String bypassId { "bypass" };
    const juce::String freezeId { "freeze" };
    const juce::String modeId { "mode" };
    const juce::String wetId { "wet" };
    const juce::String dryId { "dry" };
    const juce::String delayId { "delay" };
    const juce::String delaySyncId { "delaysync" };
    const juce::String sizeId { "size" };
    const juce::String detuneId { "detune" };
    const juce::String diffuseId { "diffuse" };
    const juce::String diffuseFeedbackId { "diffusefeedback" };
    const juce::String stereoId { "stereo" };
    const juce::String bitsId { "bits" };
    const juce::String sampleRateId { "samplerate" };
    const juce::String duckingId { "ducking" };
    const juce::String sideChainId { "sidechain" };
    const juce::String gateId { "gate" };
    const juce::String grainSizeId { "grainsize" };
    const juce::String grainDensityId { "graindensity" };
    const juce::String grainDetuneId { "graindetune" };
    const juce::String grainWindowId { "grainwindow" };
    const juce::String grainReverbMixId { "grainreverbmix" };
    const juce::String grainInputId { "graininput" };
    const juce::String grainSyncId { "grainsync" };
    const juce::String grainSyncTimeId { "grainsynctime" };
    const juce::String grainMidiTriggerId { "grainmiditrigger" };
    const juce::String grainPlayModeId { "grainplaymode" };
    const juce::String grainSequenceLengthId { "grainsequencelength" };
    const juce::String grainDelayFeedbackId { "graindelayfeedback" };
    const juce::String grainDelayTimeFactorId { "graindelaytimefactor" };
    const juce::String grainDelayColorId { "graindelaycolor" };
    const juce::String eqBypassId { "eqbypass" };
    const juce::String grainTune0Id { "grainTune0" };
    const juce::String wetSoloId { "wetSolo" };

    std::unique_ptr<juce::AudioProcessorValueTreeState> treeState;

    DisplayText delayTimeText;
    DisplayText grainSyncTimeText;

    juce::AudioProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE (Params)
};
