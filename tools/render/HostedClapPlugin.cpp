/*
 * Presents a CLAP plug-in as a juce::AudioPluginInstance. load opens the module, creates the host
 * and plug-in, and turns the audio ports into JUCE buses; the constructor records the ports, note
 * input and parameters. prepareToPlay activates the plug-in, gives each port host memory
 * referenced by clap_audio_buffer_t, and starts processing. processBlock copies JUCE audio into
 * that memory, sends queued parameter values and MIDI as events, runs process() and copies the
 * outputs back. Main-thread work is run after each step that can trigger host callbacks.
 */
#include "tools/render/HostedClapPlugin.h"

#include "tools/clap-host/ClapTransport.h"
#include "tools/render/HostedClapParameter.h"
#include "tools/render/RenderError.h"

#include "plugin/clap/OrvClapExtensions.h"

#include <clap/ext/audio-ports.h>
#include <clap/ext/latency.h>
#include <clap/ext/note-ports.h>

#include <cmath>
#include <limits>

namespace
{
// Returns the name and channel count of each port; a port whose get fails is left out.
std::vector<std::pair<juce::String, int>> portsOf (const ClapPluginInstance& plugin, bool isInput)
{
    std::vector<std::pair<juce::String, int>> ports;
    auto* audioPorts = plugin.extension<clap_plugin_audio_ports_t> (CLAP_EXT_AUDIO_PORTS);
    if (audioPorts == nullptr)
        return ports;

    for (uint32_t i = 0; i < audioPorts->count (plugin.get(), isInput); ++i)
    {
        clap_audio_port_info_t info {};
        if (audioPorts->get (plugin.get(), i, isInput, &info))
            ports.emplace_back (juce::String::fromUTF8 (info.name), (int) info.channel_count);
    }
    return ports;
}

juce::AudioChannelSet channelSetFor (int channels)
{
    // 1 channel gives mono and 2 give stereo; any other count, such as 6, becomes discrete
    // channels with no surround layout.
    return channels == 1 ? juce::AudioChannelSet::mono()
                         : channels == 2 ? juce::AudioChannelSet::stereo()
                                         : juce::AudioChannelSet::discreteChannels (channels);
}
} // namespace

// Holds the parts while load checks them; if anything throws, the unique_ptrs are destroyed in
// reverse order, plugin before host before module, so the plug-in's code is still loaded when it
// is destroyed.
struct HostedClapPlugin::Loaded
{
    std::unique_ptr<ClapModule> module;
    std::unique_ptr<ClapHost> host;
    std::unique_ptr<ClapPluginInstance> plugin;
    juce::String path;
    BusesProperties buses;
};

std::unique_ptr<HostedClapPlugin> HostedClapPlugin::load (const juce::File& clapFile, const std::function<void()>& moduleLoaded)
{
    Loaded loaded;
    loaded.path = clapFile.getFullPathName();

    try
    {
        loaded.module = std::make_unique<ClapModule> (loaded.path.toStdString());
    }
    catch (const std::runtime_error& error)
    {
        // The loader's message is kept inside the RenderError.
        throw RenderError (juce::String ("cannot load ") + error.what());
    }

    auto* descriptor = loaded.module->firstDescriptor();
    if (descriptor == nullptr)
        throw RenderError ("no CLAP plug-in found in " + loaded.path);

    // The callback runs once the module has a plug-in, before the host and instance are created.
    if (moduleLoaded)
        moduleLoaded();

    constexpr bool offerTimerSupport = true;
    loaded.host = std::make_unique<ClapHost> (offerTimerSupport, "orv_render");
    // Only the first plug-in the factory offers is instantiated.
    loaded.plugin = std::make_unique<ClapPluginInstance> (*loaded.module, loaded.host->get(), descriptor->id);
    if (! *loaded.plugin)
        throw RenderError ("cannot create " + juce::String::fromUTF8 (descriptor->name) + " from " + loaded.path);

    for (const bool isInput : { true, false })
    {
        const auto ports = portsOf (*loaded.plugin, isInput);
        for (size_t i = 0; i < ports.size(); ++i)
            loaded.buses.addBus (isInput, ports[i].first, channelSetFor (ports[i].second), true);
    }

    return std::unique_ptr<HostedClapPlugin> (new HostedClapPlugin (std::move (loaded)));
}

HostedClapPlugin::HostedClapPlugin (Loaded&& loaded)
    : juce::AudioPluginInstance (loaded.buses),
      module (std::move (loaded.module)),
      host (std::move (loaded.host)),
      plugin (std::move (loaded.plugin)),
      path (loaded.path)
{
    // Port widths are read again from the plug-in; isBusesLayoutSupported and the buffer setup
    // rely on these lists, not on the buses.
    for (const bool isInput : { true, false })
        for (const auto& [name, channels] : portsOf (*plugin, isInput))
            (isInput ? inputPorts : outputPorts).push_back ({ name, channels });

    if (auto* notePorts = plugin->extension<clap_plugin_note_ports_t> (CLAP_EXT_NOTE_PORTS))
        acceptsNotes = notePorts->count (plugin->get(), true) > 0;

    for (const auto& info : plugin->parameters())
        addHostedParameter (std::make_unique<HostedClapParameter> (*this, info));

    // Serves any timers or callbacks the plug-in requested while it was created.
    runMainThreadWork();
}

HostedClapPlugin::~HostedClapPlugin()
{
    // The parameters call back into the plug-in; it goes before the module that holds its code.
    plugin.reset();
}

//==============================================================================
double HostedClapPlugin::getPlainValue (clap_id id) const
{
    // A value the plug-in cannot report reads as 0.
    return plugin->value (id).value_or (0.0);
}

void HostedClapPlugin::setPlainValue (clap_id id, double plainValue)
{
    // An active plug-in takes values with the next block; an inactive one through flush, which
    // is what hosts use to set values while nothing is processed.
    if (plugin->isActive())
    {
        // Queued values become events at sample 0 of the next processed block; several writes to
        // one id are all sent, in order.
        pendingValues.emplace_back (id, plainValue);
        return;
    }

    auto* params = plugin->params();
    if (params == nullptr)
        return;

    // The list is cleared before and after, so flush sees only this value and the next block does
    // not send it again; whatever the plug-in writes to outEvents is not read.
    inEvents.clear();
    inEvents.addParamValue (0, id, plainValue);
    outEvents.clear();
    params->flush (plugin->get(), inEvents.get(), outEvents.get());
    inEvents.clear();
    // Serves rescans or callback requests the flush may have raised.
    runMainThreadWork();
}

juce::String HostedClapPlugin::getValueText (clap_id id, double plainValue) const
{
    // A value the plug-in cannot render gives an empty string.
    return juce::String::fromUTF8 (plugin->text (id, plainValue).value_or (std::string()).c_str());
}

std::optional<double> HostedClapPlugin::getValueForText (clap_id id, const juce::String& text) const
{
    auto* params = plugin->params();
    double value = 0.0;
    if (params == nullptr || ! params->text_to_value (plugin->get(), id, text.toRawUTF8(), &value))
        return std::nullopt;
    return value;
}

//==============================================================================
void HostedClapPlugin::fillInPluginDescription (juce::PluginDescription& description) const
{
    // load refused modules without a descriptor, so this one is never null here.
    auto* descriptor = module->firstDescriptor();
    description.name = juce::String::fromUTF8 (descriptor->name);
    description.descriptiveName = juce::String::fromUTF8 (descriptor->description != nullptr ? descriptor->description : "");
    description.pluginFormatName = "CLAP";
    description.manufacturerName = juce::String::fromUTF8 (descriptor->vendor);
    description.version = juce::String::fromUTF8 (descriptor->version);
    description.fileOrIdentifier = path;
    // The 32-bit ids are the hash of the CLAP id string.
    description.uniqueId = description.deprecatedUid = juce::String::fromUTF8 (descriptor->id).hashCode();

    juce::StringArray features;
    // features is a null-terminated array, and a null array is also accepted.
    for (auto** feature = descriptor->features; feature != nullptr && *feature != nullptr; ++feature)
        features.add (juce::String::fromUTF8 (*feature));
    description.category = features.joinIntoString ("|");
    // Only the exact feature "instrument" marks an instrument.
    description.isInstrument = features.contains ("instrument");

    description.numInputChannels = getTotalNumInputChannels();
    description.numOutputChannels = getTotalNumOutputChannels();
}

const juce::String HostedClapPlugin::getName() const
{
    return juce::String::fromUTF8 (module->firstDescriptor()->name);
}

bool HostedClapPlugin::isBusesLayoutSupported (const BusesLayout& layout) const
{
    // CLAP ports are fixed: a bus keeps its port's width, and only buses after the main one may
    // be switched off (the host then feeds them silence or drops their output).
    const auto fits = [] (const juce::Array<juce::AudioChannelSet>& buses, const std::vector<Port>& ports)
    {
        if ((size_t) buses.size() != ports.size())
            return false;
        for (size_t i = 0; i < ports.size(); ++i)
        {
            const auto& set = buses.getReference ((int) i);
            // For ports stereo then mono, {stereo, disabled} fits, while {disabled, mono} and
            // {stereo, stereo} do not.
            if (set.size() != ports[i].channels && ! (i > 0 && set.isDisabled()))
                return false;
        }
        return true;
    };
    return fits (layout.inputBuses, inputPorts) && fits (layout.outputBuses, outputPorts);
}

double HostedClapPlugin::getTailLengthSeconds() const
{
    auto* tail = plugin->extension<clap_plugin_tail_t> (CLAP_EXT_TAIL);
    if (tail == nullptr)
        return 0.0;

    const auto samples = tail->get (plugin->get());
    // A tail of INT32_MAX samples or more is reported as infinite.
    if (samples >= (uint32_t) std::numeric_limits<int32_t>::max())
        return std::numeric_limits<double>::infinity();
    return (double) samples / currentSampleRate;
}

void HostedClapPlugin::getStateInformation (juce::MemoryBlock& destData)
{
    // Cleared first, so a failed save leaves an empty block.
    destData.reset();
    if (const auto chunk = plugin->saveState())
        destData.append (chunk->data(), chunk->size());
}

void HostedClapPlugin::setStateInformation (const void* data, int sizeInBytes)
{
    const auto* bytes = static_cast<const char*> (data);
    // A negative size is treated as an empty chunk; a refused state throws.
    if (! plugin->loadState (std::vector<char> (bytes, bytes + juce::jmax (0, sizeInBytes))))
        throw RenderError (getName() + " did not accept the state");
    runMainThreadWork();
}

void HostedClapPlugin::runMainThreadWork()
{
    host->runMainThreadWork (plugin->get());
}

//==============================================================================
void HostedClapPlugin::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    // Starts from a stopped, inactive plug-in, so preparing twice reactivates cleanly.
    releaseResources();
    currentSampleRate = sampleRate;
    // maxFrames is at least 1; minimum 1 allows blocks of any length up to the maximum.
    const auto maxFrames = (uint32_t) juce::jmax (1, maximumExpectedSamplesPerBlock);
    if (! plugin->activate (sampleRate, 1, maxFrames))
        throw RenderError (getName() + " refused to activate at " + juce::String (sampleRate, 0) + " Hz");

    if (auto* latency = plugin->extension<clap_plugin_latency_t> (CLAP_EXT_LATENCY))
        setLatencySamples ((int) latency->get (plugin->get()));

    // Every port gets its own host memory; ports the JUCE layout leaves off read silence.
    const auto allocate = [maxFrames] (const std::vector<Port>& ports, juce::AudioBuffer<float>& scratch,
                                       std::vector<std::vector<float*>>& pointers, std::vector<clap_audio_buffer_t>& buffers)
    {
        int total = 0;
        for (const auto& port : ports)
            total += port.channels;
        // At least one channel so the scratch buffer is valid even with no ports; the pointers
        // taken below stay valid until the next setSize in a later prepareToPlay.
        scratch.setSize (juce::jmax (1, total), (int) maxFrames);
        scratch.clear();

        pointers.assign (ports.size(), {});
        buffers.assign (ports.size(), clap_audio_buffer_t {});
        int channel = 0;
        for (size_t p = 0; p < ports.size(); ++p)
        {
            for (int c = 0; c < ports[p].channels; ++c)
                pointers[p].push_back (scratch.getWritePointer (channel++));
            // data32 points into pointers[p], which is not resized after this.
            buffers[p].data32 = pointers[p].data();
            buffers[p].channel_count = (uint32_t) ports[p].channels;
        }
    };
    allocate (inputPorts, inputScratch, inputPointers, inputBuffers);
    allocate (outputPorts, outputScratch, outputPointers, outputBuffers);

    inEvents.reserve (256);
    // Steady time restarts at 0 each time the plug-in is prepared.
    steadyTime = 0;
    runMainThreadWork();

    if (! plugin->startProcessing())
        throw RenderError (getName() + " refused to start processing");
}

void HostedClapPlugin::releaseResources()
{
    plugin->stopProcessing();
    plugin->deactivate();
    runMainThreadWork();
}

const clap_event_transport_t* HostedClapPlugin::transportForBlock()
{
    auto* hostPlayHead = getPlayHead();
    // Without a play head or position, process() gets no transport.
    if (hostPlayHead == nullptr)
        return nullptr;

    const auto position = hostPlayHead->getPosition();
    if (! position.hasValue())
        return nullptr;

    ClapTimeline timeline;
    timeline.tempoBpm = position->getBpm().orFallback (120.0);
    timeline.beats = position->getPpqPosition().orFallback (0.0);
    timeline.seconds = position->getTimeInSeconds().orFallback (0.0);
    timeline.barStartBeats = position->getPpqPositionOfLastBarStart().orFallback (0.0);
    timeline.barNumber = position->getBarCount().orFallback (0);
    const auto signature = position->getTimeSignature().orFallback (juce::AudioPlayHead::TimeSignature {});
    // A missing signature falls back to JUCE's default TimeSignature.
    timeline.numerator = (uint16_t) signature.numerator;
    timeline.denominator = (uint16_t) signature.denominator;
    timeline.playing = position->getIsPlaying();
    // Stored in a member so the pointer stays valid while process() runs.
    transport = makeClapTransport (timeline);
    return &transport;
}

void HostedClapPlugin::addNoteEvents (const juce::MidiBuffer& midi, int numSamples)
{
    for (const auto metadata : midi)
    {
        // Messages longer than 3 bytes, such as sysex, are skipped.
        if (metadata.numBytes > 3)
            continue;

        uint8_t bytes[3] {};
        std::copy (metadata.data, metadata.data + metadata.numBytes, bytes);
        // Positions are clamped into the block, so an event past the end arrives at the last
        // sample.
        inEvents.addMidi ((uint32_t) juce::jlimit (0, numSamples - 1, metadata.samplePosition), bytes[0], bytes[1], bytes[2]);
    }
}

void HostedClapPlugin::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    const int numSamples = buffer.getNumSamples();
    // A block longer than the prepared maximum, or any block while not processing, comes out as
    // silence.
    if (! plugin->isProcessing() || numSamples > inputScratch.getNumSamples())
    {
        buffer.clear();
        return;
    }

    // Inputs are copied out, so the plug-in never reads a buffer it is writing.
    for (int bus = 0; bus < (int) inputPorts.size(); ++bus)
    {
        const auto busBuffer = getBusBuffer (buffer, true, bus);
        for (int c = 0; c < inputPorts[(size_t) bus].channels; ++c)
        {
            auto* destination = inputPointers[(size_t) bus][(size_t) c];
            // Channels the JUCE bus lacks, including those of a disabled bus, read silence.
            if (c < busBuffer.getNumChannels())
                std::copy_n (busBuffer.getReadPointer (c), numSamples, destination);
            else
                std::fill_n (destination, numSamples, 0.0f);
        }
    }

    inEvents.clear();
    // Queued parameter values go in at sample 0, before the MIDI events.
    for (const auto& [id, value] : pendingValues)
        inEvents.addParamValue (0, id, value);
    pendingValues.clear();
    addNoteEvents (midiMessages, numSamples);
    outEvents.clear();

    clap_process_t process {};
    process.steady_time = steadyTime;
    process.frames_count = (uint32_t) numSamples;
    process.transport = transportForBlock();
    process.audio_inputs = inputBuffers.data();
    process.audio_outputs = outputBuffers.data();
    process.audio_inputs_count = (uint32_t) inputBuffers.size();
    process.audio_outputs_count = (uint32_t) outputBuffers.size();
    process.in_events = inEvents.get();
    process.out_events = outEvents.get();

    const auto status = plugin->get()->process (plugin->get(), &process);
    // Steady time advances by the block length even when process() fails.
    steadyTime += numSamples;

    // Clearing first leaves silent any channel the plug-in does not fill, and the whole block on
    // CLAP_PROCESS_ERROR.
    buffer.clear();
    if (status == CLAP_PROCESS_ERROR)
        return;

    for (int bus = 0; bus < (int) outputPorts.size(); ++bus)
    {
        auto busBuffer = getBusBuffer (buffer, false, bus);
        // Copies only as many channels as both the JUCE bus and the port have.
        for (int c = 0; c < juce::jmin (busBuffer.getNumChannels(), outputPorts[(size_t) bus].channels); ++c)
            std::copy_n (outputPointers[(size_t) bus][(size_t) c], numSamples, busBuffer.getWritePointer (c));
    }
}
