#pragma once

#include "core/OrvCore.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace juce::detail
{
// JUCE's own step of its message loop (Linux); the fuzzers run the loop by hand.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce::detail

// One processor for a whole fuzzing run, as a host keeps one instance while it restores state
// after state into it. Its settings and presets go to a folder of the run's own, never to the
// user's: HOME points there before the processor exists.
class FuzzProcessor
{
public:
    // Lives until the process ends: libFuzzer leaves through exit(), and the processor's own
    // teardown is not what is being fuzzed.
    static FuzzProcessor& get()
    {
        static auto* instance = new FuzzProcessor();
        return *instance;
    }

    OrvCore& core() { return *processor; }
    const juce::File& home() const { return homeFolder; }

    // A few blocks of noise after each input: whatever the input did to the state must leave the
    // audio finite. A NaN here is a finding like a crash.
    void processAndCheck()
    {
        juce::Random random (1);
        for (int block = 0; block < 2; ++block)
        {
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    buffer.setSample (c, i, random.nextFloat() - 0.5f);
            processor->processBlock (buffer, midi);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    if (! std::isfinite (buffer.getSample (c, i)))
                    {
                        std::fprintf (stderr, "non-finite output at channel %d, sample %d\n", c, i);
                        std::abort();
                    }
        }

        // Every restore sends an action message; deliver them so they do not pile up.
        while (juce::detail::dispatchNextMessageOnSystemQueue (true))
        {
        }
    }

private:
    FuzzProcessor()
    {
        homeFolder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                         .getNonexistentChildFile ("orv-fuzz-home", "", false);
        homeFolder.createDirectory();
        static juce::File folderToRemove;
        folderToRemove = homeFolder;
        std::atexit ([] { folderToRemove.deleteRecursively(); });
        setenv ("HOME", homeFolder.getFullPathName().toRawUTF8(), 1);

        processor = std::make_unique<OrvCore>();
        processor->setRateAndBufferSizeDetails (48000.0, kBlockSize);
        processor->prepareToPlay (48000.0, kBlockSize);
    }

    static constexpr int kBlockSize = 64;
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    juce::File homeFolder;
    std::unique_ptr<OrvCore> processor;
    juce::AudioBuffer<float> buffer { 4, kBlockSize };
    juce::MidiBuffer midi;
};
