#pragma once

#include "tools/clap-host/ClapEvents.h"
#include "tools/clap-host/ClapHost.h"
#include "tools/clap-host/ClapModule.h"
#include "tools/clap-host/ClapPluginInstance.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// A .clap plug-in behind JUCE's plug-in instance interface, so the renderer drives it exactly as
// it drives a VST3 or a VST2: JUCE's hosting has no CLAP format, so this is the host side of one.
// The plug-in's audio ports become buses (the main pair first; others may be disabled and are then
// fed silence), the play head becomes the transport of each process() call, parameters are
// HostedClapParameters and the state is the plug-in's own chunk through the state extension.
// Everything runs on the thread that created it: that thread is both the host's main thread and,
// between prepareToPlay and releaseResources, its audio thread.
class HostedClapPlugin final : public juce::AudioPluginInstance
{
public:
    // Throws RenderError when the file cannot be loaded or its first plug-in not created.
    // moduleLoaded runs once the module is open and its entry initialised, before the instance.
    static std::unique_ptr<HostedClapPlugin> load (const juce::File& clapFile, const std::function<void()>& moduleLoaded);
    ~HostedClapPlugin() override;

    // Used by HostedClapParameter: values in the plug-in's plain range.
    double getPlainValue (clap_id id) const;
    void setPlainValue (clap_id id, double plainValue);
    juce::String getValueText (clap_id id, double plainValue) const;
    std::optional<double> getValueForText (clap_id id, const juce::String& text) const;

    void fillInPluginDescription (juce::PluginDescription& description) const override;
    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using juce::AudioPluginInstance::processBlock;
    bool isBusesLayoutSupported (const BusesLayout& layout) const override;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override { return acceptsNotes; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

private:
    struct Port
    {
        juce::String name;
        int channels = 0;
    };

    struct Loaded;
    explicit HostedClapPlugin (Loaded&& loaded);

    void addNoteEvents (const juce::MidiBuffer& midi, int numSamples);
    const clap_event_transport_t* transportForBlock();
    void runMainThreadWork();

    // Declared in the order they must be built; destroyed backwards, the module last.
    std::unique_ptr<ClapModule> module;
    std::unique_ptr<ClapHost> host;
    std::unique_ptr<ClapPluginInstance> plugin;
    juce::String path;
    std::vector<Port> inputPorts, outputPorts;
    bool acceptsNotes = false;

    ClapInputEvents inEvents;
    ClapOutputEvents outEvents;
    std::vector<std::pair<clap_id, double>> pendingValues;
    clap_event_transport_t transport {};
    juce::AudioBuffer<float> inputScratch, outputScratch;
    std::vector<std::vector<float*>> inputPointers, outputPointers;
    std::vector<clap_audio_buffer_t> inputBuffers, outputBuffers;
    int64_t steadyTime = 0;
    double currentSampleRate = 48000.0;
};
