#include "HostFixture.h"

#include <cmath>

// A host renders a selection right after preparing the plug-in (offline hosts prepare before every
// render). With the reverb off and the dry signal full, what comes out is what went in, from the
// first sample on: nothing fades in after a prepare.
namespace
{
constexpr double kSampleRate = 48000.0;
constexpr int kBlockSize = 512;

juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (auto* parameter : plugin.getParameters())
        if (parameter->getName (64) == name)
            return parameter;
    return nullptr;
}

class DryLevelHostTest : public PluginKindTest
{
};
} // namespace

TEST_P (DryLevelHostTest, WetOffAndDryFullPassTheInputFromTheFirstSample)
{
    auto loaded = loadPlugin (GetParam(), kSampleRate, kBlockSize);
    ASSERT_NE (loaded.instance, nullptr) << loaded.error;
    auto& plugin = *loaded.instance;

    auto* wet = parameterNamed (plugin, "Wet");
    auto* dry = parameterNamed (plugin, "Dry");
    ASSERT_NE (wet, nullptr);
    ASSERT_NE (dry, nullptr);
    wet->setValueNotifyingHost (0.0f);
    dry->setValueNotifyingHost (1.0f);

    auto layout = plugin.getBusesLayout();
    for (int bus = 1; bus < layout.inputBuses.size(); ++bus)
        layout.inputBuses.getReference (bus) = juce::AudioChannelSet::disabled();
    plugin.setBusesLayout (layout);
    plugin.prepareToPlay (kSampleRate, kBlockSize);

    const int channels = std::max (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
    juce::AudioBuffer<float> block (channels, kBlockSize);
    juce::AudioBuffer<float> input (2, kBlockSize);
    juce::Random random (4);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < kBlockSize; ++i)
            input.setSample (channel, i, 0.5f * (random.nextFloat() * 2.0f - 1.0f));

    block.clear();
    auto mainIn = plugin.getBusBuffer (block, true, 0);
    for (int channel = 0; channel < 2; ++channel)
        mainIn.copyFrom (channel, 0, input, channel, 0, kBlockSize);
    juce::MidiBuffer midi;
    plugin.processBlock (block, midi);

    // The dry gain at full is 1 to within the last bit of a float: -120 dB of the input is plenty.
    const auto mainOut = plugin.getBusBuffer (block, false, 0);
    int firstWrong = -1;
    for (int channel = 0; channel < 2 && firstWrong < 0; ++channel)
        for (int i = 0; i < kBlockSize && firstWrong < 0; ++i)
            if (std::abs (mainOut.getSample (channel, i) - input.getSample (channel, i)) > 1.0e-6f)
                firstWrong = i;
    EXPECT_EQ (firstWrong, -1) << "output " << mainOut.getSample (0, std::max (0, firstWrong)) << " against input "
                               << input.getSample (0, std::max (0, firstWrong)) << " at sample " << firstWrong;
    plugin.releaseResources();
}

INSTANTIATE_TEST_SUITE_P (Formats, DryLevelHostTest, ::testing::Values (PluginKind::vst3, PluginKind::vst2), kindTestName);
