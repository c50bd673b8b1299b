/*
 * Checks, for each format the suite runs with (VST3 and VST2), that a loaded plug-in reports its
 * name, maker, version and MIDI abilities, and that it turns twenty blocks of random stereo noise
 * into finite samples on every output channel. Each test stops at once when loadPlugin gives no
 * instance, printing its error.
 */
#include "HostFixture.h"

#include <cmath>

TEST_P (PluginKindTest, ReportsIdentity)
{
    auto loaded = loadPlugin (GetParam());
    ASSERT_NE (loaded.instance, nullptr) << loaded.error;

    EXPECT_EQ (loaded.description.name, "ORV-Nimbra");
    EXPECT_EQ (loaded.description.manufacturerName, "ORV-Bilm Audio Line");
    // VST2 reports its version as one number, which hosts show with four parts.
    EXPECT_TRUE (loaded.description.version == "2.0.2" || loaded.description.version == "2.0.2.0")
        << loaded.description.version;
    EXPECT_FALSE (loaded.description.isInstrument);
    EXPECT_EQ (loaded.instance->getName(), "ORV-Nimbra");
    EXPECT_TRUE (loaded.instance->acceptsMidi());
    EXPECT_FALSE (loaded.instance->producesMidi());
}

TEST_P (PluginKindTest, ProcessesAStereoBlockToFiniteAudio)
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    auto loaded = loadPlugin (GetParam(), sampleRate, blockSize);
    ASSERT_NE (loaded.instance, nullptr) << loaded.error;
    auto& plugin = *loaded.instance;

    plugin.prepareToPlay (sampleRate, blockSize);
    // One buffer carries input and output, so it is as wide as the wider side; only the first two
    // channels get noise.
    const int channels = std::max (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
    ASSERT_GE (plugin.getTotalNumOutputChannels(), 2);

    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer midi;
    juce::Random random (7);
    for (int block = 0; block < 20; ++block)
    {
        // Clearing each block wipes the previous output, so any channel beyond the two fed starts
        // silent.
        buffer.clear();
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);

        plugin.processBlock (buffer, midi);

        // Every output channel is checked, not only the two fed; the first non-finite sample ends
        // the test, naming its block and channel.
        for (int c = 0; c < plugin.getTotalNumOutputChannels(); ++c)
            for (int i = 0; i < blockSize; ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (c, i))) << "block " << block << " channel " << c;
    }
    plugin.releaseResources();
}

INSTANTIATE_TEST_SUITE_P (Formats, PluginKindTest, ::testing::Values (PluginKind::vst3, PluginKind::vst2), kindTestName);
