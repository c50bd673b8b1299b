#pragma once

#include "core/HostListenerRelay.h"
#include "core/IOrvProcessorInterface.h"
#include "core/ModuleWorker.h"
#include "core/OrvMidiProcessorBase.h"
#include "core/OrvProperties.h"
#include "core/ParameterTextNotice.h"
#include "core/Params.h"
#include "engine/ReverbEngine.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>

// The audio processor every format wrapper creates, one per plug-in instance. It owns the
// parameter model and everything below it for the instance's whole life.
class OrvCore : public juce::AudioProcessor,
                public IOrvProcessorInterface,
                public juce::ActionBroadcaster
{
public:
    OrvCore();
    ~OrvCore() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void reset() override;

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;

    bool hasEditor() const override;
    // Made by the plug-in's own code (plugin/), which links the editor: this library does not.
    juce::AudioProcessorEditor* createEditor() override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    void getCurrentProgramStateInformation (juce::MemoryBlock& destData) override;
    void setCurrentProgramStateInformation (const void* data, int sizeInBytes) override;

    // The state document: every parameter, the preset name, the scope zooms, the EQ bands and the
    // delay-network setting.
    std::unique_ptr<juce::XmlElement> createStateXml();
    void setStateFromXml (const juce::XmlElement* state);

    // Applies a state the host asked for (its project's chunk, a renderer's preset). Every listener
    // inside the plug-in sees every value, as with setStateFromXml; the host gets no value or
    // gesture per parameter, and is told once afterwards that the values changed.
    void restoreHostState (const juce::XmlElement* state);

    // Tells the host that state it keeps for the plug-in and no parameter carries (the preset's
    // name, the delay-network setting) changed on the plug-in's side, so that it saves the state
    // again rather than bring back the one it holds. Never for a state the host restored itself.
    void tellHostStateChanged();

    // The host's listeners (the format wrappers) are each served through a HostListenerRelay.
    void addListener (juce::AudioProcessorListener* listener) override;
    void removeListener (juce::AudioProcessorListener* listener) override;

    // Loads a preset file; a folder, an unreadable file or a document that is not ours changes
    // nothing and says which it was.
    orv::PresetLoadResult loadPresetFile (juce::File file);

    orv::PresetLoadResult loadPreset (juce::String path) override;
    juce::Result savePreset (juce::String path) override;
    juce::String getCurrentPresetPath() override;
    juce::String getCurrentPresetName() override;
    void setCurrentPresetPath (juce::String path) override;
    void setCurrentPresetName (juce::String name) override;
    juce::String getPresetsFolder() override;
    bool undo() override;
    bool redo() override;

    static const juce::String newPresetLoadedMessage;

    void updateTrackProperties (const TrackProperties& properties) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    const juce::String getInputChannelName (int channelIndex) const override;
    const juce::String getOutputChannelName (int channelIndex) const override;
    bool isInputChannelStereoPair (int index) const override;
    bool isOutputChannelStereoPair (int index) const override;

    Params& getParams() noexcept { return *params; }
    OrvProperties& getProperties() noexcept { return *properties; }
    ReverbEngine& getEngine() noexcept { return *engine; }
    OrvMidiProcessorBase& getMidiProcessor() noexcept { return *midiProcessor; }
    juce::uint32 getTrackColour() const noexcept { return trackColour.load (std::memory_order_relaxed); }

    static constexpr juce::uint32 kNoTrackColour = 0xFFAAAAAA;

private:
    // The channel pointers of the current block.
    struct BusChannelPointers
    {
        OrvCore* owner = nullptr;
        float* sideChainLeft = nullptr;
        float* sideChainRight = nullptr;
        float* mainLeft = nullptr;
        float* mainRight = nullptr;
    };

    static BusesProperties makeBusesProperties();
    void resetReverb();
    void clearSound();
    void prepareEngineFor (double sampleRate);
    void readPlayHead();
    void loadDefaultPreset();
    void applyEqBands (const juce::XmlElement& program);
    bool sparedByKeepFlags (const juce::String& parameterId) const;
    bool storeCurrentPresetName (juce::String name);

    // First, so it goes last: the module's thread ends with the last processor.
    orv::moduleworker::Use moduleWorkerUse;
    std::unique_ptr<Params> params;
    juce::String currentPresetName;
    juce::String currentPresetPath;
    juce::CriticalSection presetLock; // guards the name and path, which host threads may touch
    std::unique_ptr<OrvProperties> properties;
    std::atomic<juce::uint32> trackColour { 0 };
    std::unique_ptr<ReverbEngine> engine;
    std::unique_ptr<BusChannelPointers> busChannels;
    std::unique_ptr<OrvMidiProcessorBase> midiProcessor;
    juce::OwnedArray<HostListenerRelay> hostListenerRelays;
    juce::CriticalSection hostListenerLock;
    std::atomic<HostListenerRelay::ThreadId> hostRestoreThread { nullptr };
    // The delay's texts follow its sync switch.
    std::unique_ptr<ParameterTextNotice> delayTextNotice;
    float lastSampleRate = 100.0f;
    // Set by a prepare, on whichever thread the host prepares on; taken by the next block.
    std::atomic<bool> settleSmoothersAtNextBlock { false };
    bool wasPlaying = false;
    bool needsReset = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvCore)
};
