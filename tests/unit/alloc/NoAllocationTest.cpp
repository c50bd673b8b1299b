#include "unit/core/ProcessorTestHelpers.h"
#include "support/AllocationCounting.h"

#include <gtest/gtest.h>


#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

using namespace orv::test;

using orvtest::AllocationWindow;

#define SKIP_WITHOUT_COUNTING()                                                      \
    if (! ORV_COUNTS_ALLOCATIONS)                                                    \
        GTEST_SKIP() << "built with AddressSanitizer, which owns the allocator"

//==============================================================================
namespace
{
void* volatile sink = nullptr;

// Main input, side-chain and main output, all stereo.
juce::AudioProcessor::BusesLayout stereoWithSideChain()
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    return layout;
}
} // namespace

// The counter sees both roads to the heap on the counted thread, and nothing of other threads.
TEST (AllocationCounter, SeesNewAndMallocOnTheCountedThreadOnly)
{
    SKIP_WITHOUT_COUNTING();

    AllocationWindow window;
    {
        auto* numbers = new std::vector<int> (100);
        sink = numbers->data();
        delete numbers;
        juce::HeapBlock<float> block (1000);
        sink = block.get();
    }
    window.stop();
    EXPECT_GE (window.allocated(), 3);
    EXPECT_GE (window.freed(), 3);

    // Starting a thread allocates on the starting thread: the other thread waits until the
    // window is open.
    std::atomic<bool> go { false }, done { false };
    std::thread other ([&] {
        while (! go.load())
            std::this_thread::yield();
        auto* numbers = new std::vector<int> (100);
        sink = numbers->data();
        delete numbers;
        done = true;
    });

    AllocationWindow elsewhere;
    go = true;
    while (! done.load())
        std::this_thread::yield();
    elsewhere.stop();
    other.join();
    EXPECT_EQ (elsewhere.allocated(), 0);
    EXPECT_EQ (elsewhere.freed(), 0);
}

//==============================================================================
// After the first block, with the parameters left alone, a block allocates and frees nothing:
// not with the transport running, a MIDI note-on in every block and the side-chain in use, and
// not with the most demanding settings either.
TEST (NoAllocation, ProcessBlockAllocatesNothingAfterTheFirstBlock)
{
    SKIP_WITHOUT_COUNTING();

    const struct
    {
        const char* name;
        bool busy;
    } cases[] = { { "default settings", false }, { "grains, dynamics, reduction, sync and dynamic EQ", true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        OrvCore core;

        ASSERT_TRUE (core.setBusesLayout (stereoWithSideChain()));

        constexpr int kBlock = 512;
        configure (core, 48000, kBlock);
        resetToDefaults (core);
        if (c.busy)
        {
            for (const auto& [id, value] : std::initializer_list<std::pair<const char*, float>> {
                     { "graininput", 1.0f }, { "grainreverbmix", 0.7f }, { "graindensity", 1.0f },
                     { "grainsync", 1.0f }, { "grainsynctime", 0.3f }, { "grainmiditrigger", 1.0f },
                     { "grainplaymode", 1.0f }, { "grainsequencelength", 15.0f }, { "graindetune", 1.0f },
                     { "graindelaycolor", 0.9f }, { "ducking", 0.7f }, { "gate", 0.4f }, { "sidechain", 1.0f },
                     { "bits", 0.5f }, { "samplerate", 0.3f }, { "delaysync", 1.0f }, { "delay", 0.8f },
                     { "diffuse", 1.0f }, { "diffusefeedback", 0.8f }, { "detune", 1.0f }, { "stereo", 0.5f } })
                setParameter (core, id, value);
            for (int step = 0; step < 16; ++step)
                setParameter (core, core.getParams().grainTuneId (step), 24.0f);
            for (int band = 0; band < 5; ++band)
            {
                const auto prefix = "Eq0" + juce::String (band);
                setParameter (core, prefix + "BandType", (float) band);
                setParameter (core, prefix + "BandOn", 1.0f);
                setParameter (core, prefix + "BandEnabled", 1.0f);
                setParameter (core, prefix + "BandOctave", 5.0f);
                setParameter (core, prefix + "BandGain", 6.0f);
                setParameter (core, prefix + "BandFrequency", 200.0f * (float) (band + 1));
                setParameter (core, prefix + "BandDynamicEnabled", 1.0f);
            }
        }

        FakePlayHead playHead;
        playHead.info.setIsPlaying (true);
        core.setPlayHead (&playHead);
        core.prepareToPlay (48000, kBlock);

        juce::AudioBuffer<float> buffer (4, kBlock);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 100);
        juce::Random random (23);
        double ppq = 0.0;

        const auto block = [&] {
            fillNoise (buffer, random, 0.5f, 0, 4);
            playHead.info.setPpqPosition (ppq);
            ppq += kBlock / 24000.0; // 120 beats per minute
            core.processBlock (buffer, midi);
        };

        block(); // the first block may still set things up

        AllocationWindow window;
        for (int i = 0; i < 200; ++i)
            block();
        window.stop();

        EXPECT_EQ (window.allocated(), 0);
        EXPECT_EQ (window.freed(), 0);
        EXPECT_TRUE (std::isfinite (buffer.getSample (0, kBlock - 1)));

        // A host's reset, which some hosts make on their audio thread between blocks (a VST3
        // host's setProcessing (false), a CLAP host's stop_processing and reset), silences every
        // stage in place.
        AllocationWindow reset;
        core.reset();
        reset.stop();
        EXPECT_EQ (reset.allocated(), 0);
        EXPECT_EQ (reset.freed(), 0);
        block();

        // The window does see the processor's own heap use: a new rate, caught by the next block,
        // prepares the engine there.
        core.setRateAndBufferSizeDetails (44100, kBlock);
        AllocationWindow rateChange;
        block();
        rateChange.stop();
        EXPECT_GT (rateChange.allocated(), 0);
    }
}

// The heaviest factory presets (tiny pitched grains, thousands of grain starts a second) allocate
// nothing per block either; nor do the blocks that take over a new delay-network setting, whose
// lines the thread handing the setting over has built.
TEST (NoAllocation, HeavyPresetsAndANewDelayNetworkSettingAllocateNothing)
{
    SKIP_WITHOUT_COUNTING();

    for (const char* preset : { "FX/FX Water.orvnimbra", "Pads & Synths/Chord Dust Maker.orvnimbra" })
    {
        SCOPED_TRACE (preset);
        OrvCore core;

        ASSERT_TRUE (core.setBusesLayout (stereoWithSideChain()));

        constexpr int kBlock = 512;
        configure (core, 48000, kBlock);
        core.prepareToPlay (48000, kBlock);
        const auto file = juce::File (core.getPresetsFolder()).getChildFile ("Factory ORV").getChildFile (preset);
        ASSERT_EQ (core.loadPresetFile (file), orv::PresetLoadResult::loaded);

        juce::AudioBuffer<float> buffer (4, kBlock);
        juce::MidiBuffer midi;
        juce::Random random (25);
        const auto block = [&] {
            fillNoise (buffer, random, 0.5f, 0, 4);
            core.processBlock (buffer, midi);
        };

        block(); // takes the preset's setting

        AllocationWindow playing;
        for (int i = 0; i < 200; ++i)
            block();
        playing.stop();
        EXPECT_EQ (playing.allocated(), 0);
        EXPECT_EQ (playing.freed(), 0);

        auto& mainCore = core.getEngine().getMainCore();
        const int lengthBefore = mainCore.getLineLength (FdnReverbCore::LineGroup::A2, 0);
        auto setting = mainCore.getCustomSetting();
        for (auto& delay : setting.delay)
            delay = std::min (4000.0f, delay * 1.5f + 10.0f);
        mainCore.setCustomSetting (setting);
        mainCore.requestRebuild();

        AllocationWindow change;
        for (int i = 0; i < 20; ++i)
            block();
        change.stop();
        EXPECT_FALSE (mainCore.isRebuildPending());
        EXPECT_NE (mainCore.getLineLength (FdnReverbCore::LineGroup::A2, 0), lengthBefore);
        EXPECT_EQ (change.allocated(), 0);
        EXPECT_EQ (change.freed(), 0);
        EXPECT_TRUE (std::isfinite (buffer.getSample (0, kBlock - 1)));
    }
}

// A tick of the MIDI queue processor that finds both queues empty touches no heap.
TEST (NoAllocation, EmptyMidiQueueTickAllocatesNothing)
{
    SKIP_WITHOUT_COUNTING();

    OrvCore core;
    auto& queues = core.getMidiProcessor();
    queues.drainQueues();

    AllocationWindow window;
    for (int tick = 0; tick < 10; ++tick)
        queues.drainQueues();
    window.stop();

    EXPECT_EQ (window.allocated(), 0);
    EXPECT_EQ (window.freed(), 0);
}
