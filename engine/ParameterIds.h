#pragma once

#include <juce_core/juce_core.h>

// The IDs of the processor's host-visible parameters, as hosts, presets and the state XML know
// them. The engine listens by these; the processor's parameter model builds its layout from them.
struct ParameterIds
{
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

    // ID of grain step n (0 to 15): the "grainTune0" ID with its "0" replaced by n.
    juce::String grainTuneId (int step) const { return grainTune0Id.replace ("0", juce::String (step)); }
};
