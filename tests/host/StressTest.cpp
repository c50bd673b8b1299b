#include "HostFixture.h"
#include "../support/MessagePump.h"

#include <atomic>
#include <cmath>
#include <fstream>
#include <iostream>
#include <thread>

// Hosts do strange things: they automate every parameter at once, hand over blocks of any size,
// switch sample rates and buses between runs, bypass and un-bypass, and save or restore the state
// from their own thread while audio runs. The plug-in has to come out of all of it with finite,
// bounded audio.
namespace
{
constexpr int kBlockSizes[] = { 1, 2, 3, 7, 64, 511, 4096 };
constexpr double kSampleRates[] = { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 };
constexpr int kMaxBlockSize = 4096;

// Input stays within full scale. Random settings stack up to five EQ boosts of +36 dB on top of
// full wet and dry (peaks of a few hundred are seen), so the bound is loose: a loop that runs away
// passes it within a few blocks on its way to infinity.
constexpr float kOutputBound = 1.0e5f;

constexpr int kRuns = 48;          // each run starts with a new rate (and side-chain state)
constexpr int kBlocksPerRun = 300;
constexpr int kInstances = 100;

// Under ThreadSanitizer the resident size also holds the runtime's own books: shadow memory, and
// what it keeps of threads that have ended (each VST2 load starts JUCE's message thread anew).
// There the growth swings by tens of megabytes from run to run either way and says nothing about
// our instances, so it is printed but not checked.
#if defined(__SANITIZE_THREAD__)
    #define ORV_CHECKS_RESIDENT_GROWTH 0
#elif defined(__has_feature)
    #if __has_feature(thread_sanitizer)
        #define ORV_CHECKS_RESIDENT_GROWTH 0
    #endif
#endif
#ifndef ORV_CHECKS_RESIDENT_GROWTH
    #define ORV_CHECKS_RESIDENT_GROWTH 1
#endif

// A transport that the test moves from block to block: tempo changes, stops and starts.
class TestPlayHead final : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! hasPosition)
            return {};
        PositionInfo info;
        info.setBpm (bpm);
        info.setTimeSignature (TimeSignature { numerator, 4 });
        info.setIsPlaying (playing);
        info.setPpqPosition (ppq);
        info.setTimeInSamples ((juce::int64) (ppq * 60.0 / bpm * 48000.0));
        return info;
    }

    bool hasPosition = true;
    bool playing = false;
    double bpm = 120.0;
    int numerator = 4;
    double ppq = 0.0;
};

struct StressFigures
{
    std::atomic<juce::int64> blocks { 0 }, bypassedBlocks { 0 }, samples { 0 }, parameterChanges { 0 };
    std::atomic<int> rateChanges { 0 }, sideChainSwitches { 0 }, stateSaves { 0 }, stateRestores { 0 };
    std::atomic<float> peak { 0.0f };
};

// The first bad output seen, with where it happened.
struct OutputCheck
{
    std::atomic<bool> failed { false };
    juce::String message;

    void check (const juce::AudioBuffer<float>& buffer, int outputChannels, int numSamples, const juce::String& where,
                StressFigures& figures)
    {
        float peak = figures.peak.load();
        for (int c = 0; c < outputChannels; ++c)
        {
            const auto* data = buffer.getReadPointer (c);
            for (int i = 0; i < numSamples; ++i)
            {
                const float x = data[i];
                if (! std::isfinite (x) || std::abs (x) > kOutputBound)
                {
                    if (! failed.exchange (true))
                        message = where + ", channel " + juce::String (c) + ", sample " + juce::String (i) + ": "
                                  + juce::String (x);
                    return;
                }
                peak = std::max (peak, std::abs (x));
            }
        }
        figures.peak = peak;
    }
};

void fillInput (juce::AudioBuffer<float>& buffer, int inputChannels, int numSamples, juce::Random& random)
{
    // Noise, a loud burst now and then, and silence, so dynamics and gate see all three.
    const float level = random.nextInt (8) == 0 ? 0.0f : (random.nextInt (8) == 0 ? 1.0f : 0.3f);
    for (int c = 0; c < inputChannels; ++c)
    {
        auto* data = buffer.getWritePointer (c);
        for (int i = 0; i < numSamples; ++i)
            data[i] = level * (random.nextFloat() * 2.0f - 1.0f);
    }
    for (int c = inputChannels; c < buffer.getNumChannels(); ++c)
        buffer.clear (c, 0, numSamples);
}

long residentKilobytes()
{
    std::ifstream status ("/proc/self/status");
    std::string line;
    while (std::getline (status, line))
        if (line.rfind ("VmRSS:", 0) == 0)
            return std::stol (line.substr (6));
    return 0;
}

void printFigures (const juce::String& format, const StressFigures& f)
{
    std::cout << "[stress " << format << "] blocks " << f.blocks.load() << " (bypassed " << f.bypassedBlocks.load()
              << "), samples " << f.samples.load() << ", parameter changes " << f.parameterChanges.load()
              << ", rate changes " << f.rateChanges.load() << ", side-chain switches " << f.sideChainSwitches.load()
              << ", state saves " << f.stateSaves.load() << ", state restores " << f.stateRestores.load()
              << ", output peak " << f.peak.load() << std::endl;
}

class HostStressTest : public ::testing::TestWithParam<PluginKind>
{
};

// The audio thread of one run: every block gets a random size, new values for every parameter,
// maybe a MIDI note, maybe a bypass toggle, maybe a transport change.
void runAudio (juce::AudioPluginInstance& plugin, TestPlayHead& playHead, juce::Random random, double sampleRate,
               bool feedSideChain, StressFigures& figures, OutputCheck& output, int run)
{
    const auto& parameters = plugin.getParameters();
    auto* hostBypass = plugin.getBypassParameter();
    // The main input's two channels come first; whatever follows belongs to the side-chain.
    const int inputChannels = feedSideChain ? plugin.getTotalNumInputChannels()
                                            : std::min (2, plugin.getTotalNumInputChannels());
    const int outputChannels = plugin.getTotalNumOutputChannels();
    juce::AudioBuffer<float> buffer (std::max (plugin.getTotalNumInputChannels(), outputChannels), kMaxBlockSize);
    juce::MidiBuffer midi;
    bool bypassed = false;

    for (int block = 0; block < kBlocksPerRun && ! output.failed; ++block)
    {
        const int numSamples = kBlockSizes[random.nextInt ((int) std::size (kBlockSizes))];

        for (auto* parameter : parameters)
        {
            if (parameter == hostBypass)
                continue;
            parameter->setValue (random.nextFloat());
            ++figures.parameterChanges;
        }

        midi.clear();
        if (random.nextInt (4) == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1 + random.nextInt (16), random.nextInt (128), (juce::uint8) random.nextInt (128)),
                           random.nextInt (numSamples + 1));

        if (random.nextInt (16) == 0)
            playHead.playing = ! playHead.playing;
        if (random.nextInt (32) == 0)
            playHead.bpm = 20.0 + random.nextDouble() * 280.0;
        if (random.nextInt (64) == 0)
            playHead.numerator = random.nextInt (8);
        if (playHead.playing)
            playHead.ppq += numSamples * playHead.bpm / (60.0 * sampleRate);

        // About a quarter of the blocks bypassed, in runs.
        if (random.nextInt (bypassed ? 8 : 24) == 0)
            bypassed = ! bypassed;

        buffer.setSize (buffer.getNumChannels(), numSamples, false, false, true);
        fillInput (buffer, inputChannels, numSamples, random);

        if (bypassed)
        {
            plugin.processBlockBypassed (buffer, midi);
            ++figures.bypassedBlocks;
        }
        else
        {
            plugin.processBlock (buffer, midi);
        }

        ++figures.blocks;
        figures.samples += numSamples;
        output.check (buffer, outputChannels, numSamples,
                      "run " + juce::String (run) + " at " + juce::String (sampleRate) + " Hz, block " + juce::String (block)
                          + " of " + juce::String (numSamples) + (bypassed ? " (bypassed)" : ""),
                      figures);
    }
}
} // namespace

TEST_P (HostStressTest, KeepsOutputFiniteUnderRandomHostBehaviour)
{
    auto loaded = loadPlugin (GetParam(), 44100.0, kMaxBlockSize);
    ASSERT_NE (loaded.instance, nullptr) << loaded.error;
    auto& plugin = *loaded.instance;
    // VST2 knows channel counts, not buses: only the VST3 can switch its side-chain on and off.
    const bool switchesSideChain = GetParam() == PluginKind::vst3 && plugin.getBusCount (true) > 1;

    TestPlayHead playHead;
    plugin.setPlayHead (&playHead);

    StressFigures figures;
    OutputCheck output;
    juce::Random random (0x5eed13);
    juce::MemoryBlock earlierState;
    double sampleRate = 0.0;
    bool sideChainOn = false;

    for (int run = 0; run < kRuns && ! output.failed; ++run)
    {
        // Rates and buses change only while processing is stopped, as hosts do it.
        plugin.releaseResources();

        double newRate = sampleRate;
        while (newRate == sampleRate)
            newRate = kSampleRates[random.nextInt ((int) std::size (kSampleRates))];
        if (sampleRate > 0.0)
            ++figures.rateChanges;
        sampleRate = newRate;

        sideChainOn = ! sideChainOn;
        if (switchesSideChain)
        {
            auto layout = plugin.getBusesLayout();
            layout.getChannelSet (true, 1) = sideChainOn ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::disabled();
            ASSERT_TRUE (plugin.setBusesLayout (layout)) << "side-chain " << (sideChainOn ? "on" : "off");
            ++figures.sideChainSwitches;
        }

        playHead.hasPosition = random.nextInt (5) != 0;
        plugin.prepareToPlay (sampleRate, kMaxBlockSize);

        // The host's own thread saves and restores the state while the audio thread runs.
        std::atomic<bool> audioDone { false };
        std::thread audio ([&, seed = random.nextInt64(), rate = sampleRate, run] {
            runAudio (plugin, playHead, juce::Random (seed), rate, sideChainOn, figures, output, run);
            audioDone = true;
        });

        while (! audioDone)
        {
            juce::MemoryBlock state;
            plugin.getStateInformation (state);
            ++figures.stateSaves;

            // Alternate between the state just saved and one from an earlier run, so a restore
            // really changes values under the running audio.
            const auto& restore = (figures.stateSaves % 2 == 0 && earlierState.getSize() > 0) ? earlierState : state;
            plugin.setStateInformation (restore.getData(), (int) restore.getSize());
            ++figures.stateRestores;
            if (figures.stateSaves % 7 == 0)
                earlierState = state;

            pumpMessages (5);
        }
        audio.join();
        pumpMessages (5);
    }
    plugin.releaseResources();
    plugin.setPlayHead (nullptr);

    printFigures (kindName (GetParam()), figures);
    EXPECT_FALSE (output.failed) << output.message;
    EXPECT_EQ (figures.blocks.load(), (juce::int64) kRuns * kBlocksPerRun);
}

TEST_P (HostStressTest, CreatesAndDestroysAHundredInstances)
{
    auto first = loadPlugin (GetParam());
    ASSERT_NE (first.instance, nullptr) << first.error;
    const auto description = first.description;
    first.instance.reset();

    juce::AudioPluginFormatManager formats;
    formats.addDefaultFormats();
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    juce::Random random (100);
    long residentAfterWarmUp = 0;
    constexpr int kWarmUp = 20;

    for (int i = 0; i < kInstances; ++i)
    {
        juce::String error;
        auto instance = formats.createPluginInstance (description, 48000.0, 256, error);
        ASSERT_NE (instance, nullptr) << "instance " << i << ": " << error;

        instance->prepareToPlay (48000.0, 256);
        buffer.setSize (std::max (instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels()), 256);
        fillInput (buffer, instance->getTotalNumInputChannels(), 256, random);
        instance->processBlock (buffer, midi);
        for (int c = 0; c < instance->getTotalNumOutputChannels(); ++c)
            for (int s = 0; s < 256; ++s)
                ASSERT_TRUE (std::isfinite (buffer.getSample (c, s))) << "instance " << i;
        instance->releaseResources();
        instance.reset();
        pumpMessages (1);

        if (i + 1 == kWarmUp)
            residentAfterWarmUp = residentKilobytes();
    }

    // Allocators keep some memory back, but an instance that leaked its engine (delay lines,
    // grain buffers) would add megabytes per round.
    const long growth = residentKilobytes() - residentAfterWarmUp;
    std::cout << "[stress " << kindName (GetParam()) << "] " << kInstances << " instances, resident growth after "
              << kWarmUp << ": " << growth << " kB" << std::endl;
#if ORV_CHECKS_RESIDENT_GROWTH
    EXPECT_LT (growth, 16 * 1024) << "kB";
#endif
}

INSTANTIATE_TEST_SUITE_P (Formats, HostStressTest, ::testing::Values (PluginKind::vst3, PluginKind::vst2), kindTestName);
