#include "HostFixture.h"

#include <cmath>

// The host saves a project and opens it again: the chunk restores every parameter; a damaged
// chunk does not take the host down.
TEST_P (PluginKindTest, HostChunkRoundTripsAndGarbageIsSurvived)
{
    auto first = loadPlugin (GetParam());
    ASSERT_NE (first.instance, nullptr) << first.error;

    juce::Random random (11);
    // Compared as the texts a host shows: integer parameters snap to their steps.
    juce::StringArray texts;
    const auto& parameters = first.instance->getParameters();
    constexpr int processorParameters = 49;
    for (int i = 0; i < processorParameters; ++i)
    {
        parameters[i]->setValueNotifyingHost (random.nextFloat());
        texts.add (parameters[i]->getCurrentValueAsText());
    }

    juce::MemoryBlock chunk;
    first.instance->getStateInformation (chunk);
    ASSERT_GT (chunk.getSize(), 0u);

    auto second = loadPlugin (GetParam());
    ASSERT_NE (second.instance, nullptr) << second.error;
    second.instance->setStateInformation (chunk.getData(), (int) chunk.getSize());
    for (int i = 0; i < processorParameters; ++i)
        EXPECT_EQ (second.instance->getParameters()[i]->getCurrentValueAsText(), texts[i]) << i;

    juce::MemoryBlock garbage (512);
    for (size_t i = 0; i < garbage.getSize(); ++i)
        garbage[i] = (char) random.nextInt (256);
    // The format's own wrapper may refuse such a chunk before the plug-in sees it; either way the
    // instance keeps working.
    second.instance->setStateInformation (garbage.getData(), (int) garbage.getSize());
    second.instance->prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (std::max (second.instance->getTotalNumInputChannels(), 2), 256);
    buffer.clear();
    buffer.setSample (0, 0, 1.0f);
    juce::MidiBuffer midi;
    second.instance->processBlock (buffer, midi);
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (buffer.getSample (c, i)));
}
