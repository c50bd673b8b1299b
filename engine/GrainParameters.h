#pragma once

#include "eq/RelaxedAtomic.h"
#include "engine/Random16807.h"

#include <array>
#include <cstdint>

/*  The engine values the grain engine receives every sample, in one block the engine owns.

    Three kinds of writer meet here. The parameter mapping writes the knob values on whichever
    thread changed a parameter; the block driver writes the tempo, time signature, sync phase and
    (on a MIDI note-on) the step index on the audio thread; the grain engine advances its own state
    and raises the step trigger flags, which the editor's step sliders read and clear. Everything
    another thread touches is a relaxed atomic (one value that may change between two samples; no
    ordering between two fields is relied on). The per-sample state that only the audio thread
    touches is plain.
*/
struct GrainParameters
{
    static constexpr int kNumSteps = 16;

    // State of the 16807 generator that picks random steps; advanced by the grain engine.
    std::uint32_t seed = Random16807::drawSeed (12u);

    RelaxedAtomic<float> grainSize { 0.0f };    // 0..1
    RelaxedAtomic<float> grainDensity { 0.0f }; // 0..1
    RelaxedAtomic<float> grainDetune { 0.0f };  // 0..1
    RelaxedAtomic<float> grainWindow { 0.0f };  // 0..1, the window knob

    float delayFeedback = 0.0f;                 // smoothed grain delay feedback, written per sample
    RelaxedAtomic<float> delayColour { 0.0f };  // -1..1
    std::array<RelaxedAtomic<float>, kNumSteps> tunes {}; // semitones, -24..24
    RelaxedAtomic<float> grainReverbMix { 0.0f };

    std::int32_t grainStepIndex = 0;            // next step in order; 0 after a MIDI note-on
    RelaxedAtomic<float> grainSyncFactor { 1.0f };
    RelaxedAtomic<bool> grainSync { false };
    RelaxedAtomic<float> syncBpm { 10.0f };
    float syncPhase = 0.0f;                     // 0 .. below 1
    RelaxedAtomic<float> syncSampleRate { 44000.0f };
    RelaxedAtomic<float> samplesPerBeat { 100.0f };
    RelaxedAtomic<float> timeSigDenominator { 4.0f };
    RelaxedAtomic<float> syncBeatFactor { 1.0f };
    RelaxedAtomic<float> timeSigNumerator { 4.0f };
    RelaxedAtomic<float> syncPhaseIncrement { 1.0f };
    float delayTimeFactor = 1.0f;               // smoothed grain delay time factor, written per sample
    bool syncRestarted = false;                 // set by the block driver, cleared by the grain engine

    RelaxedAtomic<std::int32_t> grainInput { 0 };     // routing 0, 1 or 2
    RelaxedAtomic<std::int32_t> playMode { 0 };       // 0 in order, otherwise random
    std::int32_t randomStep = 0;                      // last random step
    RelaxedAtomic<std::int32_t> sequenceLength { 16 }; // 1..16

    std::array<RelaxedAtomic<std::uint8_t>, kNumSteps> stepTriggered {}; // 1 when a step has fired
    RelaxedAtomic<float> levelSum { 0.0f };
    RelaxedAtomic<bool> grainMidiTrigger { false };
};
