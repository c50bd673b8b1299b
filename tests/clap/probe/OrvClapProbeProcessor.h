#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <vector>

// A processor that only watches what the CLAP layer hands it: the length of every block, the play
// head's position, the MIDI and the values of its parameter. Its state chunk is that log as text,
// which is how a test host, seeing nothing but the CLAP interface, reads it back. A MIDI CC 1 sets
// its second parameter the way an editor would, to show the layer's way back to the host. A
// message-thread timer counts its ticks, which shows whether JUCE's message loop runs.
class OrvClapProbeProcessor final : public juce::AudioProcessor,
                                    private juce::Timer
{
public:
    OrvClapProbeProcessor();
    ~OrvClapProbeProcessor() override;

    const juce::String getName() const override { return "ORV-Nimbra Probe"; }
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override {}
    bool isBusesLayoutSupported (const BusesLayout& layout) const override;
    using juce::AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool hasEditor() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destination) override;
    void setStateInformation (const void*, int) override {}

private:
    void timerCallback() override { ++timerTicks; }

    struct Record
    {
        bool isBlock = true;
        int samples = 0;        // block length, or the MIDI event's position
        int channels = 0;
        double ppq = -1.0;
        float gain = 0.0f;
        bool sideChainHeard = false;
        int status = 0, data1 = 0;
    };

    juce::AudioParameterFloat* gain;
    juce::AudioParameterFloat* controller;
    std::vector<Record> log;
    std::atomic<int> timerTicks { 0 };
};
