#pragma once

#include "engine/DisplayText.h"
#include "engine/ParameterIds.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// What the engine uses of the processor's parameter model: the IDs it listens by, the tree state,
// the map from ID to parameter and the undo manager that the EQ's bands bind to, and the two texts
// the engine publishes for "delay" and "grainsynctime". The processor's model fills them in.
class EngineParameters : public ParameterIds
{
public:
    juce::HashMap<juce::String, juce::RangedAudioParameter*> parameterMap { 101 };
    juce::UndoManager undoManager;

    std::unique_ptr<juce::AudioProcessorValueTreeState> treeState;

    DisplayText delayTimeText;
    DisplayText grainSyncTimeText;

protected:
    EngineParameters() = default;
    ~EngineParameters() = default;
};
