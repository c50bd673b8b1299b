#include "plugin/clap/OrvClapPlugin.h"

#include "core/PresetFileAccess.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// How often the host's timer pumps JUCE's message queue; CLAP hosts grant at least 30 Hz.
constexpr uint32_t kMessageTimerPeriodMs = 16;

// Room for a few thousand note events per block before MidiBuffer would have to grow.
constexpr size_t kMidiBufferBytes = 64 * 1024;

constexpr size_t kStateChunkBytes = 64 * 1024;

// How long changes from the editor may wait for a process() or flush() call before the host is
// told by other means; a host that processes calls in far sooner, at least once a block.
constexpr uint32_t kUnsentChangesGraceMs = 250;

// Set while the host is inside process() or flush(), which hand noted parameter changes over
// themselves, and while a state load runs, whose values the host reads once the load is done.
thread_local bool insideHostParameterCall = false;
thread_local bool loadingState = false;

template <typename Event>
const Event* eventAs (const clap_event_header_t& header) noexcept
{
    return header.size >= sizeof (Event) ? reinterpret_cast<const Event*> (&header) : nullptr;
}

uint8_t midiByte (int value) noexcept
{
    return (uint8_t) juce::jlimit (0, 127, value);
}
} // namespace

//==============================================================================
const clap_plugin_audio_ports_t OrvClapPlugin::audioPortsExtension {
    [] (const clap_plugin_t* p, bool isInput) { return from (p).audioPortCount (isInput); },
    [] (const clap_plugin_t* p, uint32_t index, bool isInput, clap_audio_port_info_t* info)
    { return info != nullptr && from (p).audioPortInfo (index, isInput, *info); },
};

const clap_plugin_note_ports_t OrvClapPlugin::notePortsExtension {
    [] (const clap_plugin_t* p, bool isInput) { return from (p).notePortCount (isInput); },
    [] (const clap_plugin_t* p, uint32_t index, bool isInput, clap_note_port_info_t* info)
    { return info != nullptr && from (p).notePortInfo (index, isInput, *info); },
};

const clap_plugin_params_t OrvClapPlugin::paramsExtension {
    [] (const clap_plugin_t* p) { return from (p).parameters->count(); },
    [] (const clap_plugin_t* p, uint32_t index, clap_param_info_t* info)
    { return info != nullptr && from (p).parameters->getInfo (index, *info); },
    [] (const clap_plugin_t* p, clap_id id, double* value)
    { return value != nullptr && from (p).parameters->getValue (id, *value); },
    [] (const clap_plugin_t* p, clap_id id, double value, char* display, uint32_t size)
    { return from (p).parameters->valueToText (id, value, display, size); },
    [] (const clap_plugin_t* p, clap_id id, const char* display, double* value)
    { return value != nullptr && from (p).parameters->textToValue (id, display, *value); },
    [] (const clap_plugin_t* p, const clap_input_events_t* in, const clap_output_events_t* out) { from (p).flush (in, out); },
};

const clap_plugin_state_t OrvClapPlugin::stateExtension {
    [] (const clap_plugin_t* p, const clap_ostream_t* stream) { return stream != nullptr && from (p).saveState (*stream); },
    [] (const clap_plugin_t* p, const clap_istream_t* stream) { return stream != nullptr && from (p).loadState (*stream); },
};

const clap_plugin_latency_t OrvClapPlugin::latencyExtension {
    [] (const clap_plugin_t* p) { return from (p).latency(); },
};

const clap_plugin_tail_t OrvClapPlugin::tailExtension {
    [] (const clap_plugin_t* p) { return from (p).tail(); },
};

const clap_plugin_track_info_t OrvClapPlugin::trackInfoExtension {
    [] (const clap_plugin_t* p) { from (p).trackInfoChanged(); },
};

const clap_plugin_timer_support_t OrvClapPlugin::timerSupportExtension {
    [] (const clap_plugin_t* p, clap_id id) { from (p).onTimer (id); },
};

//==============================================================================
OrvClapPlugin::OrvClapPlugin (const clap_host_t& hostToUse, const clap_plugin_descriptor_t& descriptor)
    : host (hostToUse)
{
    // Nothing of JUCE happens here: CLAP may create instances on any thread and forbids host
    // calls before init(), which runs on the main thread.
    plugin.desc = &descriptor;
    plugin.plugin_data = this;
    plugin.init = [] (const clap_plugin_t* p) { return from (p).init(); };
    plugin.destroy = [] (const clap_plugin_t* p) { delete &from (p); };
    plugin.activate = [] (const clap_plugin_t* p, double sampleRate, uint32_t, uint32_t maxFrames)
    { return from (p).activate (sampleRate, maxFrames); };
    plugin.deactivate = [] (const clap_plugin_t* p) { from (p).deactivate(); };
    // Values a host hands over before the first block (in flush()) or with it are applied there.
    // qtractor 0.9.31 queues a change made in its own parameter window while nothing processes the
    // track, and on the next Play calls flush(), start_processing() and process() with that queue
    // emptied before the flush: the value comes in none of these calls, so no plug-in can take it.
    plugin.start_processing = [] (const clap_plugin_t*) { return true; };
    // A host stops processing as it stops its engine or puts the instance to sleep: what plays
    // when it starts again begins from silence, as after a VST3 host's setProcessing (false). Both
    // calls come on the audio thread between blocks; the processor's reset neither allocates nor
    // locks.
    plugin.stop_processing = [] (const clap_plugin_t* p)
    {
        if (auto& self = from (p); self.processor != nullptr)
            self.processor->reset();
    };
    plugin.reset = [] (const clap_plugin_t* p)
    {
        if (auto& self = from (p); self.processor != nullptr)
            self.processor->reset();
    };
    plugin.process = [] (const clap_plugin_t* p, const clap_process_t* block)
    { return block != nullptr ? from (p).process (*block) : CLAP_PROCESS_ERROR; };
    plugin.get_extension = [] (const clap_plugin_t* p, const char* id) { return from (p).getExtension (id); };
    plugin.on_main_thread = [] (const clap_plugin_t* p) { from (p).onMainThread(); };
}

OrvClapPlugin::~OrvClapPlugin()
{
    // The editor refers to the processor.
    gui.reset();

    if (processor != nullptr)
    {
        deactivate();
        processor->removeListener (this);
        processor->setPlayHead (nullptr);
    }

    unsentChangesWatch.stopTimer();
    parameters.reset();
    processor.reset();

    if (timerId != CLAP_INVALID_ID)
        hostTimerSupport->unregister_timer (&host, timerId);

    if (messageLoop.has_value())
        (*messageLoop)->detach (loopDriver);

    messageLoop.reset();
    juceLibrary.reset();
}

const void* OrvClapPlugin::getHostExtension (const char* id) const
{
    return host.get_extension != nullptr ? host.get_extension (&host, id) : nullptr;
}

bool OrvClapPlugin::init()
{
    hostParams = static_cast<const clap_host_params_t*> (getHostExtension (CLAP_EXT_PARAMS));
    hostState = static_cast<const clap_host_state_t*> (getHostExtension (CLAP_EXT_STATE));
    hostTimerSupport = static_cast<const clap_host_timer_support_t*> (getHostExtension (CLAP_EXT_TIMER_SUPPORT));
    hostTrackInfo = static_cast<const clap_host_track_info_t*> (getHostExtension (CLAP_EXT_TRACK_INFO));

    if (hostTrackInfo == nullptr)
        hostTrackInfo = static_cast<const clap_host_track_info_t*> (getHostExtension (CLAP_EXT_TRACK_INFO_COMPAT));

    juceLibrary.emplace();
    messageLoop.emplace();

    loopDriver = chooseLoopDriver();
    hostDrivesLoop = loopDriver != OrvClapMessageLoop::Driver::backgroundThread;
    (*messageLoop)->attach (loopDriver);

    try
    {
        juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Undefined;
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        processor.reset (::createPluginFilter());
    }
    catch (...)
    {
        processor.reset();
    }

    if (processor == nullptr)
        return false;

    processor->setPlayHead (&playHead);
    chooseBusLayout();
    collectPorts (true, inputPorts, inputChannels);
    collectPorts (false, outputPorts, outputChannels);
    parameters = std::make_unique<OrvClapParameters> (*processor);
    processor->addListener (this);
    gui = std::make_unique<OrvClapGui> (host, *processor, [this] { return takeHostLoop(); });

    if (hostTrackInfo != nullptr)
        trackInfoChanged();

    return true;
}

void OrvClapPlugin::chooseBusLayout()
{
    // CLAP ports are fixed while the plug-in lives, so every bus that has a default layout is
    // offered, the side-chain included, and the host feeds silence where it has nothing to connect.
    auto layout = processor->getBusesLayout();

    for (const bool isInput : { true, false })
    {
        auto& buses = isInput ? layout.inputBuses : layout.outputBuses;

        for (int i = 0; i < processor->getBusCount (isInput); ++i)
            if (auto* bus = processor->getBus (isInput, i); bus != nullptr && ! bus->getDefaultLayout().isDisabled())
                buses.getReference (i) = bus->getDefaultLayout();
    }

    if (layout != processor->getBusesLayout() && processor->checkBusesLayoutSupported (layout))
        processor->setBusesLayout (layout);
}

void OrvClapPlugin::collectPorts (bool isInput, std::vector<Port>& ports, std::vector<PortChannel>& channels) const
{
    ports.clear();
    channels.clear();

    // The processor's buffer holds the enabled buses' channels one bus after the other.
    for (int i = 0; i < processor->getBusCount (isInput); ++i)
    {
        auto* bus = processor->getBus (isInput, i);
        const int numChannels = bus != nullptr ? bus->getNumberOfChannels() : 0;

        if (numChannels == 0)
            continue;

        for (int c = 0; c < numChannels; ++c)
            channels.push_back ({ (uint32_t) ports.size(), (uint32_t) c });

        ports.push_back ({ i, numChannels, bus->getName() });
    }
}

//==============================================================================
bool OrvClapPlugin::activate (double sampleRate, uint32_t maxFrames)
{
    if (processor == nullptr || sampleRate <= 0.0)
        return false;

    maxBlockFrames = juce::jmax (1u, maxFrames);
    const int maxBlock = (int) juce::jmin (maxBlockFrames, (uint32_t) std::numeric_limits<int>::max());
    const int numChannels = juce::jmax (processor->getTotalNumInputChannels(), processor->getTotalNumOutputChannels());

    processor->setProcessingPrecision (juce::AudioProcessor::singlePrecision);
    processor->setRateAndBufferSizeDetails (sampleRate, maxBlock);
    processor->prepareToPlay (sampleRate, maxBlock);

    scratch.setSize (numChannels, maxBlock);
    channelPointers.assign ((size_t) numChannels, nullptr);
    midi.ensureSize (kMidiBufferBytes);
    laterMidi.ensureSize (kMidiBufferBytes);
    playHead.setSampleRate (sampleRate);
    activeSampleRate = sampleRate;

    active = true;
    return true;
}

void OrvClapPlugin::deactivate()
{
    if (! active)
        return;

    active = false;
    processor->releaseResources();
}

clap_process_status OrvClapPlugin::process (const clap_process_t& block)
{
    const juce::ScopedValueSetter<bool> insideCall (insideHostParameterCall, true);
    const juce::ScopedNoDenormals noDenormals;
    hostEventCalls.fetch_add (1, std::memory_order_relaxed);

    if (processor == nullptr || ! active)
        return CLAP_PROCESS_ERROR;

    const uint32_t frames = block.frames_count;
    const uint32_t numEvents = block.in_events != nullptr ? block.in_events->size (block.in_events) : 0;

    // A processor that holds its callback lock (a state change, a suspension) gets no block; we
    // output silence rather than wait on the audio thread. Parameter values still go in.
    const juce::ScopedTryLock callbackLock (processor->getCallbackLock());

    if (! callbackLock.isLocked() || processor->isSuspended())
    {
        for (uint32_t i = 0; i < numEvents; ++i)
            if (auto* header = block.in_events->get (block.in_events, i);
                header != nullptr && header->space_id == CLAP_CORE_EVENT_SPACE_ID && header->type == CLAP_EVENT_PARAM_VALUE)
                if (auto* event = eventAs<clap_event_param_value_t> (*header))
                    parameters->applyHostValue (*event);

        outputSilence (block);
        parameters->sendNotedChanges (block.out_events);
        return CLAP_PROCESS_CONTINUE;
    }

    playHead.setBlockTransport (block.transport);
    midi.clear();
    uint32_t start = 0;

    for (uint32_t i = 0; i < numEvents; ++i)
    {
        auto* header = block.in_events->get (block.in_events, i);

        if (header == nullptr || header->space_id != CLAP_CORE_EVENT_SPACE_ID)
            continue;

        const uint32_t time = juce::jmin (header->time, frames);

        if (header->type == CLAP_EVENT_PARAM_VALUE || header->type == CLAP_EVENT_TRANSPORT)
        {
            if (time > start)
            {
                renderRun (block, start, time);
                start = time;
            }

            if (header->type == CLAP_EVENT_PARAM_VALUE)
            {
                if (auto* event = eventAs<clap_event_param_value_t> (*header))
                    parameters->applyHostValue (*event);
            }
            else if (auto* event = eventAs<clap_event_transport_t> (*header))
            {
                playHead.setTransportAt (*event, time);
            }
        }
        else
        {
            addNoteEvent (*header, (int) (time - juce::jmin (time, start)));
        }
    }

    if (start < frames)
        renderRun (block, start, frames);

    midi.clear();

    for (uint32_t i = 0; i < block.audio_outputs_count; ++i)
        block.audio_outputs[i].constant_mask = 0;

    parameters->sendNotedChanges (block.out_events);
    return CLAP_PROCESS_CONTINUE;
}

void OrvClapPlugin::addNoteEvent (const clap_event_header_t& header, int samplePosition)
{
    if (! processor->acceptsMidi())
        return;

    switch (header.type)
    {
        case CLAP_EVENT_NOTE_ON:
        case CLAP_EVENT_NOTE_OFF:
            if (auto* note = eventAs<clap_event_note_t> (header); note != nullptr && note->key >= 0 && note->key <= 127)
            {
                const bool on = header.type == CLAP_EVENT_NOTE_ON;
                const int velocity = juce::roundToInt (note->velocity * 127.0);

                // A CLAP note-on of velocity 0 is still a note-on; in MIDI that would read as a note-off.
                const uint8_t bytes[3] { (uint8_t) ((on ? 0x90 : 0x80) | juce::jlimit (0, 15, (int) note->channel)),
                                         (uint8_t) note->key,
                                         on ? midiByte (juce::jmax (1, velocity)) : midiByte (velocity) };
                midi.addEvent (bytes, 3, samplePosition);
            }
            break;

        case CLAP_EVENT_MIDI:
            if (auto* event = eventAs<clap_event_midi_t> (header))
                midi.addEvent (event->data, 3, samplePosition);
            break;

        case CLAP_EVENT_MIDI_SYSEX:
            if (auto* event = eventAs<clap_event_midi_sysex_t> (header); event != nullptr && event->buffer != nullptr && event->size > 0)
                midi.addEvent (event->buffer, (int) event->size, samplePosition);
            break;

        default:
            break;
    }
}

// A host may give a block longer than the largest it activated the plug-in for: the processor and the
// scratch channels take it in pieces of that size, which sound as the same samples in shorter blocks.
void OrvClapPlugin::renderRun (const clap_process_t& block, uint32_t start, uint32_t end)
{
    while (start < end)
    {
        const uint32_t pieceEnd = start + juce::jmin (end - start, maxBlockFrames);
        renderSubBlock (block, start, pieceEnd);
        start = pieceEnd;
    }
}

void OrvClapPlugin::renderSubBlock (const clap_process_t& block, uint32_t start, uint32_t end)
{
    const int numSamples = (int) (end - start);
    const int numChannels = (int) channelPointers.size();

    playHead.setSubBlockStart (start);

    // Notes stamped at the very sample where this sub-block ends belong to the next one.
    laterMidi.clear();

    for (const auto metadata : midi)
        if (metadata.samplePosition >= numSamples)
            laterMidi.addEvent (metadata.data, metadata.numBytes, metadata.samplePosition - numSamples);

    midi.clear (numSamples, std::numeric_limits<int>::max() - numSamples);

    const auto hostChannel = [start] (auto* buffers, uint32_t count, const PortChannel& where) -> float*
    {
        if (where.port >= count)
            return nullptr;

        const auto& buffer = buffers[where.port];

        if (buffer.data32 == nullptr || where.channel >= buffer.channel_count || buffer.data32[where.channel] == nullptr)
            return nullptr;

        return buffer.data32[where.channel] + start;
    };

    // The processor works in place: outputs that the host provides receive the input first, the
    // other channels (the side-chain, missing host buffers) live in the scratch buffer.
    for (int c = 0; c < numChannels; ++c)
    {
        float* destination = nullptr;

        if ((size_t) c < outputChannels.size())
            destination = hostChannel (block.audio_outputs, block.audio_outputs_count, outputChannels[(size_t) c]);

        channelPointers[(size_t) c] = destination != nullptr ? destination : scratch.getWritePointer (c);
    }

    for (int c = 0; c < numChannels; ++c)
    {
        float* destination = channelPointers[(size_t) c];
        const float* source = nullptr;

        if ((size_t) c < inputChannels.size())
            source = hostChannel (block.audio_inputs, block.audio_inputs_count, inputChannels[(size_t) c]);

        if (source == nullptr)
            juce::FloatVectorOperations::clear (destination, numSamples);
        else if (source != destination)
            juce::FloatVectorOperations::copy (destination, source, numSamples);
    }

    juce::AudioBuffer<float> buffer (channelPointers.data(), numChannels, numSamples);
    processor->processBlock (buffer, midi);

    midi.swapWith (laterMidi);
}

void OrvClapPlugin::outputSilence (const clap_process_t& block)
{
    for (uint32_t i = 0; i < block.audio_outputs_count; ++i)
    {
        auto& buffer = block.audio_outputs[i];

        for (uint32_t c = 0; c < buffer.channel_count && buffer.data32 != nullptr; ++c)
            if (buffer.data32[c] != nullptr)
                juce::FloatVectorOperations::clear (buffer.data32[c], (int) block.frames_count);

        buffer.constant_mask = ~uint64_t (0);
    }
}

//==============================================================================
const void* OrvClapPlugin::getExtension (const char* id) const
{
    if (id == nullptr || processor == nullptr)
        return nullptr;

    const auto is = [id] (const char* name) { return std::strcmp (id, name) == 0; };

    if (is (CLAP_EXT_AUDIO_PORTS))
        return &audioPortsExtension;
    if (is (CLAP_EXT_NOTE_PORTS))
        return &notePortsExtension;
    if (is (CLAP_EXT_PARAMS))
        return &paramsExtension;
    if (is (CLAP_EXT_STATE))
        return &stateExtension;
    if (is (CLAP_EXT_LATENCY))
        return &latencyExtension;
    if (is (CLAP_EXT_TAIL))
        return &tailExtension;
    if (is (CLAP_EXT_TRACK_INFO) || is (CLAP_EXT_TRACK_INFO_COMPAT))
        return &trackInfoExtension;
    if (is (CLAP_EXT_TIMER_SUPPORT))
        return &timerSupportExtension;
    if (gui != nullptr)
        return gui->getExtension (id);

    return nullptr;
}

void OrvClapPlugin::onMainThread()
{
    const bool infoChanged = parameterInfoChanged.exchange (false);
    const bool valuesUnseen = valuesUnseenByHost.exchange (false);

    // The parameters and their ranges never change: changed parameter info is the texts of
    // values (the delay's, in seconds or note values as its sync switch stands), which the host
    // only renders again. Values and info in the same rescan would be news of values changed by
    // the plug-in, which qtractor takes for an edit of the project.
    clap_param_rescan_flags flags = 0;
    if (infoChanged)
        flags |= CLAP_PARAM_RESCAN_TEXT;
    if (valuesUnseen && parameters->hostHoldsOtherValues())
        flags |= CLAP_PARAM_RESCAN_VALUES;
    if (hostParams != nullptr && flags != 0)
        hostParams->rescan (&host, flags);

    if (stateChanged.exchange (false) && hostState != nullptr)
        hostState->mark_dirty (&host);
}

uint32_t OrvClapPlugin::audioPortCount (bool isInput) const
{
    return (uint32_t) (isInput ? inputPorts : outputPorts).size();
}

bool OrvClapPlugin::audioPortInfo (uint32_t index, bool isInput, clap_audio_port_info_t& info) const
{
    const auto& ports = isInput ? inputPorts : outputPorts;
    const auto& opposite = isInput ? outputPorts : inputPorts;

    if (index >= ports.size())
        return false;

    const auto& port = ports[index];
    const bool isMain = port.busIndex == 0;

    info.id = index;
    port.name.copyToUTF8 (info.name, sizeof (info.name));
    info.flags = isMain ? CLAP_AUDIO_PORT_IS_MAIN : 0;
    info.channel_count = (uint32_t) port.numChannels;
    info.port_type = port.numChannels == 2 ? CLAP_PORT_STEREO : port.numChannels == 1 ? CLAP_PORT_MONO : nullptr;

    // The main buses are processed in place, so the host may hand the same buffers to both.
    const bool pairable = isMain && ! opposite.empty() && opposite.front().busIndex == 0
                          && opposite.front().numChannels == port.numChannels;
    info.in_place_pair = pairable ? 0 : CLAP_INVALID_ID;
    return true;
}

uint32_t OrvClapPlugin::notePortCount (bool isInput) const
{
    return isInput && processor->acceptsMidi() ? 1 : 0;
}

bool OrvClapPlugin::notePortInfo (uint32_t index, bool isInput, clap_note_port_info_t& info) const
{
    if (index >= notePortCount (isInput))
        return false;

    info.id = 0;
    info.supported_dialects = CLAP_NOTE_DIALECT_CLAP | CLAP_NOTE_DIALECT_MIDI;
    info.preferred_dialect = CLAP_NOTE_DIALECT_CLAP;
    juce::String ("MIDI In").copyToUTF8 (info.name, sizeof (info.name));
    return true;
}

void OrvClapPlugin::flush (const clap_input_events_t* in, const clap_output_events_t* out)
{
    const juce::ScopedValueSetter<bool> insideCall (insideHostParameterCall, true);
    hostEventCalls.fetch_add (1, std::memory_order_relaxed);
    const uint32_t numEvents = in != nullptr ? in->size (in) : 0;

    for (uint32_t i = 0; i < numEvents; ++i)
        if (auto* header = in->get (in, i);
            header != nullptr && header->space_id == CLAP_CORE_EVENT_SPACE_ID && header->type == CLAP_EVENT_PARAM_VALUE)
            if (auto* event = eventAs<clap_event_param_value_t> (*header))
                parameters->applyHostValue (*event);

    parameters->sendNotedChanges (out);
}

bool OrvClapPlugin::saveState (const clap_ostream_t& stream)
{
    juce::MemoryBlock chunk;
    processor->getStateInformation (chunk);

    const auto* data = static_cast<const char*> (chunk.getData());
    uint64_t written = 0;

    // A stream may take fewer bytes than offered.
    while (written < chunk.getSize())
    {
        const int64_t n = stream.write (&stream, data + written, chunk.getSize() - written);

        if (n <= 0)
            return false;

        written += (uint64_t) n;
    }

    return true;
}

bool OrvClapPlugin::loadState (const clap_istream_t& stream)
{
    juce::MemoryBlock chunk;
    juce::HeapBlock<char> buffer (kStateChunkBytes);

    // Read no further than one byte past the largest state the processor takes: a stream that
    // holds more (or never ends) is refused there as the other formats refuse such a chunk, and
    // costs no more memory or time than that.
    constexpr auto kReadAtMost = (size_t) orv::kMaxHostStateBytes + 1;
    bool whole = false;

    while (chunk.getSize() < kReadAtMost)
    {
        const auto asked = std::min (kStateChunkBytes, kReadAtMost - chunk.getSize());
        const int64_t n = stream.read (&stream, buffer.get(), (uint64_t) asked);

        // A stream that says it read more than it was asked for wrote past the buffer, or lies.
        if (n < 0 || (uint64_t) n > (uint64_t) asked)
            return false;

        if (n == 0)
        {
            whole = true;
            break;
        }

        chunk.append (buffer.get(), (size_t) n);
    }

    {
        const juce::ScopedValueSetter<bool> loading (loadingState, true);
        processor->setStateInformation (chunk.getData(), (int) chunk.getSize());
    }

    // Loading moves many parameters at once, and the load is the host's own: it reads the values
    // afterwards, as it does for any plug-in whose state it loads, so nothing is sent for them.
    // A rescan tells the host that the plug-in changed them on its own: qtractor then marks the
    // project modified, so it is asked for only where the host has seen other values (a host that
    // read them before the load and shows them from its own copy), and only if it has not read
    // them again by its next turn on the main thread.
    if (parameters->hostHoldsOtherValues() && ! valuesUnseenByHost.exchange (true) && host.request_callback != nullptr)
        host.request_callback (&host);

    // A stream cut off at the bound was refused, and the host hears so.
    return whole;
}

uint32_t OrvClapPlugin::latency() const
{
    return (uint32_t) juce::jmax (0, processor->getLatencySamples());
}

uint32_t OrvClapPlugin::tail() const
{
    const double seconds = processor->getTailLengthSeconds();
    const double sampleRate = processor->getSampleRate() > 0.0 ? processor->getSampleRate() : 44100.0;

    if (! (seconds > 0.0))
        return 0;

    const double samples = seconds * sampleRate;

    // Covers the endless tail as well: infinity compares above every bound.
    if (samples >= (double) std::numeric_limits<int32_t>::max())
        return std::numeric_limits<uint32_t>::max();

    return (uint32_t) std::ceil (samples);
}

void OrvClapPlugin::trackInfoChanged()
{
    if (hostTrackInfo == nullptr || hostTrackInfo->get == nullptr || processor == nullptr)
        return;

    clap_track_info_t info {};

    if (! hostTrackInfo->get (&host, &info))
        return;

    juce::AudioProcessor::TrackProperties properties;

    if ((info.flags & CLAP_TRACK_INFO_HAS_TRACK_NAME) != 0)
        properties.name = juce::String::fromUTF8 (info.name, (int) strnlen (info.name, sizeof (info.name)));

    if ((info.flags & CLAP_TRACK_INFO_HAS_TRACK_COLOR) != 0)
        properties.colour = juce::Colour (info.color.red, info.color.green, info.color.blue, info.color.alpha);

    processor->updateTrackProperties (properties);
}

OrvClapMessageLoop::Driver OrvClapPlugin::chooseLoopDriver()
{
#if JUCE_LINUX || JUCE_BSD
    // A host that watches our descriptors is woken when something is to do, a timer among them;
    // a timer of its own would tick at rest as well.
    if (const auto* fdSupport = static_cast<const clap_host_posix_fd_support_t*> (getHostExtension (CLAP_EXT_POSIX_FD_SUPPORT));
        fdSupport != nullptr && fdSupport->register_fd != nullptr && fdSupport->unregister_fd != nullptr)
        return OrvClapMessageLoop::Driver::hostDescriptors;
#endif

    const bool registered = hostTimerSupport != nullptr && hostTimerSupport->register_timer != nullptr
                            && hostTimerSupport->unregister_timer != nullptr
                            && hostTimerSupport->register_timer (&host, kMessageTimerPeriodMs, &timerId);

    if (! registered)
        timerId = CLAP_INVALID_ID;

    return registered ? OrvClapMessageLoop::Driver::hostTimer : OrvClapMessageLoop::Driver::backgroundThread;
}

bool OrvClapPlugin::takeHostLoop()
{
    if (hostDrivesLoop || ! messageLoop.has_value())
        return hostDrivesLoop;

    // The host offers its timer or its descriptor watch later than at init(): the instance moves
    // from JUCE's background thread to the host's main thread, which is where this call comes from.
    hostTimerSupport = static_cast<const clap_host_timer_support_t*> (getHostExtension (CLAP_EXT_TIMER_SUPPORT));
    const auto driver = chooseLoopDriver();

    if (driver == OrvClapMessageLoop::Driver::backgroundThread)
        return false;

    (*messageLoop)->attach (driver);
    (*messageLoop)->detach (loopDriver);
    loopDriver = driver;
    hostDrivesLoop = true;
    return true;
}

void OrvClapPlugin::onTimer (clap_id id)
{
    if (id != timerId || ! messageLoop.has_value())
        return;

    (*messageLoop)->dispatchPendingMessages();
}

void OrvClapPlugin::checkUnsentChanges()
{
    // A host asked for a flush must call flush() or process(); qtractor 0.9.31 does neither while
    // its transport stands, and an edit in the editor would never reach it. When changes wait while
    // the host makes neither call, it is told the other ways CLAP has: it reads the values again
    // and keeps the state as changed.
    if (parameters == nullptr || ! parameters->hasNotedChanges())
    {
        watchingUnsentChanges = false;
        unsentChangesWatch.stopTimer();
        return;
    }

    const auto calls = hostEventCalls.load (std::memory_order_relaxed);
    const auto now = juce::Time::getMillisecondCounter();

    if (! watchingUnsentChanges || calls != eventCallsWhenWatched)
    {
        watchingUnsentChanges = true;
        eventCallsWhenWatched = calls;
        watchedSinceMs = now;
        return;
    }

    // A host with long blocks calls in less often.
    const auto blockMs = active && activeSampleRate > 0.0 ? (uint32_t) (2000.0 * maxBlockFrames / activeSampleRate) : 0u;

    if (now - watchedSinceMs < juce::jmax (kUnsentChangesGraceMs, blockMs))
        return;

    watchingUnsentChanges = false;
    unsentChangesWatch.stopTimer();
    parameters->discardNotedChanges();

    if (hostParams != nullptr && hostParams->rescan != nullptr)
        hostParams->rescan (&host, CLAP_PARAM_RESCAN_VALUES);

    if (hostState != nullptr && hostState->mark_dirty != nullptr)
        hostState->mark_dirty (&host);
}

//==============================================================================
void OrvClapPlugin::requestFlush()
{
    // Inside process() and flush() the noted changes leave with that very call.
    if (insideHostParameterCall)
        return;

    if (hostParams != nullptr && hostParams->request_flush != nullptr)
        hostParams->request_flush (&host);

    // Edits come from the editor, on the message thread; a timer is started nowhere else.
    if (juce::MessageManager::existsAndIsCurrentThread() && ! unsentChangesWatch.isTimerRunning())
        unsentChangesWatch.startTimer ((int) kMessageTimerPeriodMs);
}

void OrvClapPlugin::audioProcessorParameterChanged (juce::AudioProcessor*, int parameterIndex, float newValue)
{
    if (loadingState || OrvClapParameters::isApplyingHostValue (parameterIndex) || parameters == nullptr)
        return;

    parameters->noteValueChange (parameterIndex, newValue);
    requestFlush();
}

void OrvClapPlugin::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int parameterIndex)
{
    if (parameters == nullptr)
        return;

    parameters->noteGesture (parameterIndex, true);
    requestFlush();
}

void OrvClapPlugin::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int parameterIndex)
{
    if (parameters == nullptr)
        return;

    parameters->noteGesture (parameterIndex, false);
    requestFlush();
}

void OrvClapPlugin::audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details)
{
    if (details.latencyChanged && host.request_restart != nullptr)
        host.request_restart (&host);

    bool needsMainThread = false;

    // A state load is the host's own: it reads the values afterwards.
    if (details.parameterInfoChanged && ! loadingState)
        needsMainThread = ! parameterInfoChanged.exchange (true);

    if ((details.programChanged || details.nonParameterStateChanged) && ! loadingState)
        needsMainThread = ! stateChanged.exchange (true) || needsMainThread;

    if (needsMainThread && host.request_callback != nullptr)
        host.request_callback (&host);
}
