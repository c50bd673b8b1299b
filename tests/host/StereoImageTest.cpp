#include "HostFixture.h"

#include <cmath>
#include <cstdlib>

// A stereo input must come out as stereo through every format: the two sides of the reverb tail
// differ when the two input channels do, and the VST2 and VST3 builds give the same audio. A host
// drives the plug-in through its main buses, so this test does too: a format whose host side sees
// the main bus as mono (as VST2 did while the pin flags of its header were 0) feeds one channel and
// reads one back, and its output has L == R whatever the plug-in does.
namespace
{
constexpr double kSampleRate = 48000.0;
constexpr int kBlockSize = 512;
constexpr int kNoiseFrames = 12000;  // 0.25 s of input, then silence
constexpr int kTotalFrames = 48000;  // 1 s
constexpr int kTailStartFrame = 24000; // 0.25 s after the input stopped: only the reverb is left
constexpr unsigned int kRandSeed = 1;

// The shared object that holds a VST3 bundle's or a VST2's code on this machine.
juce::File moduleBinaryOf (PluginKind kind)
{
    const juce::File file (pluginPath (kind));
    if (kind == PluginKind::vst2)
        return file;
   #if defined(__x86_64__)
    const juce::String architecture ("x86_64-linux");
   #elif defined(__aarch64__)
    const juce::String architecture ("aarch64-linux");
   #else
    const juce::String architecture ("i386-linux");
   #endif
    return file.getChildFile ("Contents").getChildFile (architecture).getChildFile (file.getFileNameWithoutExtension() + ".so");
}

// The engine draws its random seeds from rand(), and a module seeds and draws from it while it
// loads (the VST3 SDK does). Pinning the module first and seeding just before the instance is made
// gives both formats the same seeds, as the renderer does.
struct SeededPlugin
{
    juce::DynamicLibrary pinnedModule;
    LoadedPlugin loaded;
};

std::unique_ptr<SeededPlugin> loadSeededPlugin (PluginKind kind)
{
    auto plugin = std::make_unique<SeededPlugin>();
    juce::AudioPluginFormatManager formats;
    formats.addDefaultFormats();

    juce::OwnedArray<juce::PluginDescription> found;
    for (auto* format : formats.getFormats())
        if (format->getName() == (kind == PluginKind::vst3 ? "VST3" : "VST"))
            format->findAllTypesForFile (found, pluginPath (kind));
    if (found.isEmpty())
    {
        plugin->loaded.error = "no plug-in found in " + juce::String (pluginPath (kind));
        return plugin;
    }

    plugin->loaded.description = *found.getFirst();
    plugin->pinnedModule.open (moduleBinaryOf (kind).getFullPathName());
    std::srand (kRandSeed);
    plugin->loaded.instance = formats.createPluginInstance (plugin->loaded.description, kSampleRate, kBlockSize,
                                                            plugin->loaded.error);
    return plugin;
}

// Different noise on each side for the first quarter second, then silence for the tail.
juce::AudioBuffer<float> makeStereoInput()
{
    juce::AudioBuffer<float> input (2, kTotalFrames);
    input.clear();
    for (int channel = 0; channel < 2; ++channel)
    {
        juce::Random random (11 + channel);
        for (int i = 0; i < kNoiseFrames; ++i)
            input.setSample (channel, i, 0.5f * (random.nextFloat() * 2.0f - 1.0f));
    }
    return input;
}

// Runs the input through the plug-in's main buses as a host does: main input and output stereo,
// every other bus off where the format lets a host switch it off, and fed silence where not.
juce::AudioBuffer<float> renderThroughMainBuses (juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& input)
{
    auto layout = plugin.getBusesLayout();
    for (int bus = 1; bus < layout.inputBuses.size(); ++bus)
        layout.inputBuses.getReference (bus) = juce::AudioChannelSet::disabled();
    plugin.setBusesLayout (layout);

    juce::AudioBuffer<float> output (2, input.getNumSamples());
    output.clear();
    EXPECT_EQ (plugin.getMainBusNumInputChannels(), 2) << "the host sees a main input that is not stereo";
    EXPECT_EQ (plugin.getMainBusNumOutputChannels(), 2) << "the host sees a main output that is not stereo";
    if (plugin.getMainBusNumInputChannels() != 2 || plugin.getMainBusNumOutputChannels() != 2)
        return output;

    plugin.prepareToPlay (kSampleRate, kBlockSize);
    const int channels = std::max (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
    juce::AudioBuffer<float> block (channels, kBlockSize);
    juce::MidiBuffer midi;
    for (int start = 0; start < input.getNumSamples(); start += kBlockSize)
    {
        const int frames = std::min (kBlockSize, input.getNumSamples() - start);
        juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), channels, frames);
        view.clear();
        auto mainIn = plugin.getBusBuffer (view, true, 0);
        for (int channel = 0; channel < 2; ++channel)
            mainIn.copyFrom (channel, 0, input, channel, start, frames);

        midi.clear();
        plugin.processBlock (view, midi);

        const auto mainOut = plugin.getBusBuffer (view, false, 0);
        for (int channel = 0; channel < 2; ++channel)
            output.copyFrom (channel, start, mainOut, channel, 0, frames);
    }
    plugin.releaseResources();
    return output;
}

double rms (const float* samples, int count)
{
    double sum = 0.0;
    for (int i = 0; i < count; ++i)
        sum += (double) samples[i] * samples[i];
    return std::sqrt (sum / count);
}

double sideDifferenceRms (const juce::AudioBuffer<float>& stereo, int start, int count)
{
    double sum = 0.0;
    for (int i = start; i < start + count; ++i)
    {
        const double d = (double) stereo.getSample (0, i) - stereo.getSample (1, i);
        sum += d * d;
    }
    return std::sqrt (sum / count);
}

class StereoImageTest : public PluginKindTest
{
};
} // namespace

TEST_P (StereoImageTest, DifferentInputChannelsGiveATailThatDiffersPerSide)
{
    auto plugin = loadSeededPlugin (GetParam());
    ASSERT_NE (plugin->loaded.instance, nullptr) << plugin->loaded.error;

    const auto output = renderThroughMainBuses (*plugin->loaded.instance, makeStereoInput());
    ASSERT_FALSE (testing::Test::HasFailure());

    const int tailFrames = kTotalFrames - kTailStartFrame;
    const double left = rms (output.getReadPointer (0, kTailStartFrame), tailFrames);
    const double right = rms (output.getReadPointer (1, kTailStartFrame), tailFrames);
    ASSERT_GT (left, 1.0e-4) << "no reverb tail on the left";   // -80 dBFS
    ASSERT_GT (right, 1.0e-4) << "no reverb tail on the right";

    // Tails of two unrelated noises are nearly unrelated themselves: their difference is of their
    // own size. A tenth of it still tells a stereo tail from a mono one (difference 0).
    EXPECT_GT (sideDifferenceRms (output, kTailStartFrame, tailFrames), 0.1 * std::min (left, right));

    // The dry signal is in the output too, so the sides differ from the first frames on.
    EXPECT_GT (sideDifferenceRms (output, 0, kBlockSize), 0.0);
}

INSTANTIATE_TEST_SUITE_P (Formats, StereoImageTest, ::testing::Values (PluginKind::vst3, PluginKind::vst2), kindTestName);

TEST (StereoImage, Vst2AndVst3GiveTheSameAudio)
{
    const auto input = makeStereoInput();

    auto vst3 = loadSeededPlugin (PluginKind::vst3);
    ASSERT_NE (vst3->loaded.instance, nullptr) << vst3->loaded.error;
    const auto vst3Output = renderThroughMainBuses (*vst3->loaded.instance, input);

    auto vst2 = loadSeededPlugin (PluginKind::vst2);
    ASSERT_NE (vst2->loaded.instance, nullptr) << vst2->loaded.error;
    const auto vst2Output = renderThroughMainBuses (*vst2->loaded.instance, input);
    ASSERT_FALSE (testing::Test::HasFailure());

    // The same processor with the same seeds: only float rounding may differ, so the largest
    // difference stays 100 dB below the peak, the bound the render comparisons use.
    float peak = 0.0f, largestError = 0.0f;
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < kTotalFrames; ++i)
        {
            peak = std::max (peak, std::abs (vst3Output.getSample (channel, i)));
            largestError = std::max (largestError, std::abs (vst2Output.getSample (channel, i) - vst3Output.getSample (channel, i)));
        }
    ASSERT_GT (peak, 0.0f);
    EXPECT_LE (largestError, peak * 1.0e-5f) << "largest difference " << largestError << " against a peak of " << peak;
}
