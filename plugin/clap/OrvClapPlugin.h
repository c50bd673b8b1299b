#pragma once

#include "plugin/clap/OrvClapExtensions.h"
#include "plugin/clap/OrvClapGui.h"
#include "plugin/clap/OrvClapMessageLoop.h"
#include "plugin/clap/OrvClapParameters.h"
#include "plugin/clap/OrvClapPlayHead.h"

#include <clap/ext/audio-ports.h>
#include <clap/ext/latency.h>
#include <clap/ext/note-ports.h>
#include <clap/ext/params.h>
#include <clap/ext/state.h>
#include <clap/ext/timer-support.h>
#include <clap/plugin.h>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

// One CLAP plug-in instance around the processor that createPluginFilter() makes.
//
// The host talks to the clap_plugin_t this object owns; everything JUCE needs around a processor
// (the library and its message loop, a play head, the bus layout, the block's buffers and MIDI) is
// set up here from the CLAP calls. Blocks are split at parameter and transport events so that each
// change takes effect at its own sample. process() neither allocates nor waits: the buffers are
// sized in activate(), and when the processor holds its callback lock the block is output silent.
class OrvClapPlugin final : private juce::AudioProcessorListener
{
public:
    OrvClapPlugin (const clap_host_t& host, const clap_plugin_descriptor_t& descriptor);
    ~OrvClapPlugin() override;

    const clap_plugin_t* getClapPlugin() const noexcept { return &plugin; }

    static OrvClapGui* guiOf (const clap_plugin_t* p) noexcept { return from (p).gui.get(); }

private:
    struct Port
    {
        int busIndex = 0;
        int numChannels = 0;
        juce::String name;
    };

    // Where one channel of the processor's buffer lives among the host's ports.
    struct PortChannel
    {
        uint32_t port = 0;
        uint32_t channel = 0;
    };

    static OrvClapPlugin& from (const clap_plugin_t* p) noexcept { return *static_cast<OrvClapPlugin*> (p->plugin_data); }

    bool init();
    bool activate (double sampleRate, uint32_t maxFrames);
    void deactivate();
    clap_process_status process (const clap_process_t& block);
    const void* getExtension (const char* id) const;
    void onMainThread();

    const void* getHostExtension (const char* id) const;
    void chooseBusLayout();
    void collectPorts (bool isInput, std::vector<Port>& ports, std::vector<PortChannel>& channels) const;

    uint32_t audioPortCount (bool isInput) const;
    bool audioPortInfo (uint32_t index, bool isInput, clap_audio_port_info_t& info) const;
    uint32_t notePortCount (bool isInput) const;
    bool notePortInfo (uint32_t index, bool isInput, clap_note_port_info_t& info) const;
    void flush (const clap_input_events_t* in, const clap_output_events_t* out);
    bool saveState (const clap_ostream_t& stream);
    bool loadState (const clap_istream_t& stream);
    uint32_t latency() const;
    uint32_t tail() const;
    void trackInfoChanged();
    void onTimer (clap_id id);
    OrvClapMessageLoop::Driver chooseLoopDriver();
    void checkUnsentChanges();
    bool takeHostLoop();

    void addNoteEvent (const clap_event_header_t& event, int samplePosition);
    void renderRun (const clap_process_t& block, uint32_t start, uint32_t end);
    void renderSubBlock (const clap_process_t& block, uint32_t start, uint32_t end);
    void outputSilence (const clap_process_t& block);
    void requestFlush();

    void audioProcessorParameterChanged (juce::AudioProcessor*, int parameterIndex, float newValue) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override;
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int parameterIndex) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int parameterIndex) override;

    static const clap_plugin_audio_ports_t audioPortsExtension;
    static const clap_plugin_note_ports_t notePortsExtension;
    static const clap_plugin_params_t paramsExtension;
    static const clap_plugin_state_t stateExtension;
    static const clap_plugin_latency_t latencyExtension;
    static const clap_plugin_tail_t tailExtension;
    static const clap_plugin_track_info_t trackInfoExtension;
    static const clap_plugin_timer_support_t timerSupportExtension;

    const clap_host_t& host;
    clap_plugin_t plugin {};

    const clap_host_params_t* hostParams = nullptr;
    const clap_host_state_t* hostState = nullptr;
    const clap_host_timer_support_t* hostTimerSupport = nullptr;
    const clap_host_track_info_t* hostTrackInfo = nullptr;

    // Declared in the order of construction; the destructor tears them down in reverse.
    std::optional<juce::ScopedJuceInitialiser_GUI> juceLibrary;
    std::optional<juce::SharedResourcePointer<OrvClapMessageLoop>> messageLoop;
    OrvClapMessageLoop::Driver loopDriver = OrvClapMessageLoop::Driver::backgroundThread;
    bool hostDrivesLoop = false;
    clap_id timerId = CLAP_INVALID_ID;
    std::unique_ptr<juce::AudioProcessor> processor;
    std::unique_ptr<OrvClapParameters> parameters;
    std::unique_ptr<OrvClapGui> gui;
    OrvClapPlayHead playHead;

    std::vector<Port> inputPorts, outputPorts;
    std::vector<PortChannel> inputChannels, outputChannels;

    // Sized in activate() for the largest block, used by process() only.
    bool active = false;
    uint32_t maxBlockFrames = 0;
    juce::AudioBuffer<float> scratch;
    std::vector<float*> channelPointers;
    juce::MidiBuffer midi, laterMidi;

    std::atomic<bool> parameterInfoChanged { false }, stateChanged { false }, valuesUnseenByHost { false };

    // Calls of process() and flush(), the two through which noted changes reach the host. Changes
    // that wait while the count stands still are watched from the main thread (checkUnsentChanges).
    std::atomic<uint64_t> hostEventCalls { 0 };
    double activeSampleRate = 0.0;
    bool watchingUnsentChanges = false;
    uint64_t eventCallsWhenWatched = 0;
    uint32_t watchedSinceMs = 0;
    // Runs only while changes wait, whichever way the host drives the message loop, so that an
    // instance at rest is woken by nothing.
    juce::TimedCallback unsentChangesWatch { [this] { checkUnsentChanges(); } };
};
