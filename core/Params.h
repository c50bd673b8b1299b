#pragma once

#include "engine/EngineParameters.h"
#include "core/ITreeStateWrapper.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

// The processor's registry of host-visible parameters: the IDs, a map from every ID to its
// parameter, the tree state with its undo manager, and the display texts that the engine publishes
// for "delay" and "grainsynctime" (the members the engine uses come from EngineParameters); it
// builds the parameter layout.
class Params : public ITreeStateWrapper,
               public EngineParameters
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

    juce::AudioProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE (Params)
};
