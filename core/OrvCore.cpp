#include "core/OrvCore.h"

#include "core/CustomReverbSettingXml.h"
#include "eq/EqParameterKeys.h"

#include <algorithm>
#include <limits>

OrvCore::OrvCore()
    : juce::AudioProcessor (makeBusesProperties()),
      params (std::make_unique<Params> (*this)),
      currentPresetName ("Default")
{
    properties = std::make_unique<OrvProperties>();

    // The engine starts prepared for a nominal rate; the first block (or prepareToPlay) prepares it
    // for the host's.
    auto newEngine = std::make_unique<ReverbEngine> (*params);
    for (auto it = params->parameterMap.begin(); it != params->parameterMap.end(); ++it)
    {
        params->treeState->addParameterListener (it.getKey(), newEngine.get());
        if (auto* raw = params->treeState->getRawParameterValue (it.getKey()))
            newEngine->parameterChanged (it.getKey(), raw->load());
    }
    newEngine->settleSmoothers();
    engine = std::move (newEngine);

    busChannels = std::make_unique<BusChannelPointers>();
    busChannels->owner = this;
    midiProcessor = std::make_unique<OrvMidiProcessorBase> (*params);
    delayTextNotice = std::make_unique<ParameterTextNotice> (*params->treeState, params->delaySyncId, hostRestoreThread,
                                                             [this] { updateHostDisplay (ChangeDetails {}.withParameterInfoChanged (true)); });

    loadDefaultPreset();
}

OrvCore::~OrvCore()
{
    // Whatever listens to or looks up parameters goes before the parameter model.
    delayTextNotice.reset();
    midiProcessor.reset();
    busChannels.reset();
    engine.reset();
    properties.reset();
}

juce::AudioProcessor::BusesProperties OrvCore::makeBusesProperties()
{
    return BusesProperties()
        .withOutput ("Output", juce::AudioChannelSet::stereo(), true)
        .withInput ("Input", juce::AudioChannelSet::stereo(), true)
        .withInput ("Sidechain", juce::AudioChannelSet::stereo(), false);
}

const juce::String OrvCore::getName() const { return "ORV-Nimbra"; }

void OrvCore::resetReverb()
{
    engine->resetReverb();
}

void OrvCore::clearSound()
{
    // The host's own calls (prepare, release, reset) come while no block runs: each format's
    // layer holds blocks off meanwhile, or calls them on its audio thread between blocks.
    engine->clearSound();
}

void OrvCore::prepareEngineFor (double sampleRate)
{
    if (sampleRate == (double) lastSampleRate)
        return;
    lastSampleRate = (float) sampleRate;
    if (lastSampleRate > 100.0f)
    {
        engine->prepare (lastSampleRate);
        settleSmoothersAtNextBlock = true;
    }
}

void OrvCore::prepareToPlay (double sampleRate, int)
{
    // Preparing here, while the host is not processing, spares the audio thread the allocation of
    // the delay lines; the block driver still catches a rate that changes without a prepare call.
    prepareEngineFor (sampleRate);
    clearSound();
    settleSmoothersAtNextBlock = true;
}

// A host switches an instance off and on, or resets it, to start a new render: nothing of the
// sound before may come out of it.
void OrvCore::releaseResources() { clearSound(); }
void OrvCore::reset() { clearSound(); }

void OrvCore::readPlayHead()
{
    auto& grain = engine->getGrainParameters();
    juce::Optional<juce::AudioPlayHead::PositionInfo> position;
    if (auto* playHead = getPlayHead())
        position = playHead->getPosition();

    float bpm = ReverbEngine::kDefaultTempo;
    if (position.hasValue())
        if (auto hostBpm = position->getBpm())
            bpm = ReverbEngine::sanitiseTempo (*hostBpm);

    if (bpm != engine->getHostTempo())
        engine->setHostTempo (bpm);

    bool playing = false;
    if (position.hasValue())
    {
        const auto signature = position->getTimeSignature().orFallback (juce::AudioPlayHead::TimeSignature {});
        grain.timeSigDenominator = signature.denominator != 0 ? (float) signature.denominator : 4.0f;
        grain.timeSigNumerator = signature.numerator != 0 ? (float) signature.numerator : 4.0f;

        playing = position->getIsPlaying();
        if (playing && signature.numerator >= 1 && signature.denominator >= 1)
        {
            const double ppq = position->getPpqPosition().orFallback (0.0);
            const double t = (double) grain.syncBeatFactor * ppq * signature.denominator;
            const double fraction = t - std::floor (t);
            if ((double) grain.syncPhase >= 0.95 && fraction < 0.5)
                grain.syncRestarted = true;
            grain.syncPhase = (float) fraction;
        }
    }

    if ((playing && ! wasPlaying) || needsReset)
    {
        resetReverb();
        needsReset = false;
    }
    wasPlaying = playing;
}

void OrvCore::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::FloatVectorOperations::disableDenormalisedNumberSupport();

    prepareEngineFor (getSampleRate());
    midiProcessor->startBlock (midi);
    readPlayHead();

    // Nothing has played since the host prepared: the first block starts at the levels set, with
    // whatever the host changed in between and the pre-delay of the tempo it has just reported.
    if (settleSmoothersAtNextBlock.exchange (false, std::memory_order_acq_rel))
        engine->settleSmoothers();

    auto& channels = *busChannels;
    const int numSamples = buffer.getNumSamples();

    bool hasSideChain = false;
    if (getBusCount (true) >= 2)
    {
        const int sideChainChannels = getChannelCountOfBus (true, 1);
        if (sideChainChannels >= 1)
        {
            const int first = getChannelCountOfBus (true, 0);
            channels.sideChainLeft = buffer.getWritePointer (first);
            channels.sideChainRight = buffer.getWritePointer (sideChainChannels >= 2 ? first + 1 : first);
            hasSideChain = true;
        }
    }

    if (getBusCount (true) == 0 || getChannelCountOfBus (true, 0) == 0)
        return;

    const int mainChannels = getChannelCountOfBus (true, 0);
    channels.mainLeft = buffer.getWritePointer (0);
    channels.mainRight = buffer.getWritePointer (mainChannels >= 2 ? 1 : 0);

    // The engine renders the runs between events, so each event lands before the same sample it
    // would sample by sample.
    auto& grain = engine->getGrainParameters();
    juce::MidiMessageMetadata event;
    for (int start = 0; start < numSamples;)
    {
        while (midiProcessor->takeEventAtOrBefore (start, event))
        {
            const auto* data = event.data;
            if (event.numBytes >= 3 && (data[0] & 0xF0) == 0x90 && data[2] != 0 && grain.grainMidiTrigger)
                grain.grainStepIndex = 0;
        }

        const int end = std::min (numSamples, midiProcessor->nextEventSample (numSamples));
        engine->processBlock (channels.mainLeft + start, channels.mainRight + start,
                              hasSideChain ? channels.sideChainLeft + start : nullptr,
                              hasSideChain ? channels.sideChainRight + start : nullptr, end - start);
        start = end;
    }

    for (int channel = getTotalNumInputChannels(); channel < getTotalNumOutputChannels(); ++channel)
        buffer.clear (channel, 0, numSamples);
}

void OrvCore::processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&)
{
    needsReset = true;
}

double OrvCore::getTailLengthSeconds() const { return std::numeric_limits<double>::infinity(); }
bool OrvCore::acceptsMidi() const { return true; }
bool OrvCore::producesMidi() const { return false; }

bool OrvCore::hasEditor() const { return true; }

int OrvCore::getNumPrograms() { return 1; }
int OrvCore::getCurrentProgram() { return 0; }
void OrvCore::setCurrentProgram (int) {}
const juce::String OrvCore::getProgramName (int) { return "default"; }
void OrvCore::changeProgramName (int, const juce::String&) {}


void OrvCore::updateTrackProperties (const TrackProperties& properties)
{
    const auto colour = properties.colour.has_value() ? properties.colour->getARGB() : kNoTrackColour;
    trackColour.store (colour, std::memory_order_relaxed);
}

bool OrvCore::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    for (const auto& output : layouts.outputBuses)
        if (! output.isDisabled() && output != juce::AudioChannelSet::stereo())
            return false;

    return ! layouts.inputBuses.isEmpty() && layouts.inputBuses.getReference (0) == juce::AudioChannelSet::stereo();
}

const juce::String OrvCore::getInputChannelName (int channelIndex) const { return juce::String (channelIndex + 1); }
const juce::String OrvCore::getOutputChannelName (int channelIndex) const { return juce::String (channelIndex + 1); }
bool OrvCore::isInputChannelStereoPair (int) const { return true; }
bool OrvCore::isOutputChannelStereoPair (int) const { return true; }

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new OrvCore();
}
