#include "core/OrvCore.h"

#include <limits>

OrvCore::OrvCore()
    : juce::AudioProcessor (makeBusesProperties()),
      params (std::make_unique<Params> (*this)),
      currentPresetName ("Default")
{
}

OrvCore::~OrvCore() = default;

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
}

void OrvCore::prepareToPlay (double, int) { resetReverb(); }
void OrvCore::releaseResources() { resetReverb(); }
void OrvCore::reset() { resetReverb(); }

void OrvCore::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::FloatVectorOperations::disableDenormalisedNumberSupport();
    needsReset = false;

    for (int channel = getTotalNumInputChannels(); channel < getTotalNumOutputChannels(); ++channel)
        buffer.clear (channel, 0, buffer.getNumSamples());
}

void OrvCore::processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&)
{
    needsReset = true;
}

double OrvCore::getTailLengthSeconds() const { return std::numeric_limits<double>::infinity(); }
bool OrvCore::acceptsMidi() const { return true; }
bool OrvCore::producesMidi() const { return false; }

bool OrvCore::hasEditor() const { return false; }
juce::AudioProcessorEditor* OrvCore::createEditor() { return nullptr; }

int OrvCore::getNumPrograms() { return 1; }
int OrvCore::getCurrentProgram() { return 0; }
void OrvCore::setCurrentProgram (int) {}
const juce::String OrvCore::getProgramName (int) { return "default"; }
void OrvCore::changeProgramName (int, const juce::String&) {}

void OrvCore::getStateInformation (juce::MemoryBlock&) {}
void OrvCore::setStateInformation (const void*, int) {}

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
