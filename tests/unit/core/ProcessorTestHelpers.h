#pragma once

#include "core/OrvCore.h"
#include "engine/Random16807.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

// Helpers for tests that drive the processor the way a host does: parameters through the host
// interface, blocks through processBlock, transport through a play head.
namespace orv::test
{
// Every seed of the engine drawn from one constant, so two processors built and run alike produce
// the same samples, whatever order they run in.
inline int constantSeedSource() { return 4242; }

struct DeterministicSeeds
{
    Random16807::ScopedSeedSource scope { &constantSeedSource };
};

// Sets a parameter the way a host does, from a value in the parameter's own range.
inline void setParameter (OrvCore& core, const juce::String& id, float value)
{
    auto* parameter = core.getParams().getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// Puts every host parameter back to its default and the delay-network setting back to the
// standard one, whatever preset the processor started with. Test processes share one presets
// folder and may run at the same time, so the preset found at construction is not to be relied on.
inline void resetToDefaults (OrvCore& core)
{
    for (auto* parameter : core.getParameters())
        parameter->setValueNotifyingHost (parameter->getDefaultValue());

    const FdnReverbCore standard;
    auto& mainCore = core.getEngine().getMainCore();
    mainCore.setCustomSetting (standard.getCustomSetting());
    mainCore.requestRebuild();
}

// A reverb with nothing around it: no grains in the output, no EQ, no reduction, no dynamics.
inline void usePlainReverb (OrvCore& core, float dry = 1.0f, float wet = 1.0f)
{
    resetToDefaults (core);
    setParameter (core, "wet", wet);
    setParameter (core, "dry", dry);
    setParameter (core, "grainreverbmix", 0.0f);
    setParameter (core, "eqbypass", 1.0f);
    setParameter (core, "bits", 1.0f);
    setParameter (core, "samplerate", 1.0f);
    setParameter (core, "delay", 0.0f);
}

// The rate and block size a host announces before it processes.
inline void configure (OrvCore& core, double sampleRate, int blockSize)
{
    core.setRateAndBufferSizeDetails (sampleRate, blockSize);
}

inline void fillNoise (juce::AudioBuffer<float>& buffer, juce::Random& random, float amplitude, int firstChannel = 0,
                       int numChannels = 2)
{
    for (int c = firstChannel; c < firstChannel + numChannels; ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, (random.nextFloat() * 2.0f - 1.0f) * amplitude);
}

inline double energyOf (const juce::AudioBuffer<float>& buffer, int numChannels = 2)
{
    double sum = 0.0;
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            sum += (double) buffer.getSample (c, i) * buffer.getSample (c, i);
    return sum;
}

// One block of noise, or of silence, through the processor; the buffer then holds the output.
inline void processNoiseBlock (OrvCore& core, juce::AudioBuffer<float>& buffer, juce::Random& random, float amplitude)
{
    buffer.clear();
    fillNoise (buffer, random, amplitude);
    juce::MidiBuffer midi;
    core.processBlock (buffer, midi);
}

inline void processSilentBlock (OrvCore& core, juce::AudioBuffer<float>& buffer)
{
    buffer.clear();
    juce::MidiBuffer midi;
    core.processBlock (buffer, midi);
}

// Exact equality of two samples, for the checks that mean it.
inline bool exactlyEqual (float a, float b) { return std::equal_to<float>() (a, b); }

// Index of the first sample where two renders differ, or -1 when they are sample for sample equal.
inline long firstDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.size() != b.size())
        return (long) std::min (a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
        if (! exactlyEqual (a[i], b[i]))
            return (long) i;
    return -1;
}

// A host transport that the test moves by hand.
class FakePlayHead : public juce::AudioPlayHead
{
public:
    FakePlayHead()
    {
        info.setBpm (120.0);
        info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 });
        info.setPpqPosition (0.0);
        info.setIsPlaying (false);
    }

    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! reportsPosition)
            return {};
        return info;
    }

    PositionInfo info;
    bool reportsPosition = true;
};
} // namespace orv::test
