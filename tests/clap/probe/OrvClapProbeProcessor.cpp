/*
 * A probe plug-in that logs each audio block and MIDI event it receives and hands that log out as
 * its state chunk, so a host test can read back through the CLAP layer what the plug-in saw.
 * processBlock appends one block record and then one record per MIDI event; getStateInformation
 * renders the log as lines of text and empties it, and prepareToPlay empties it too. A 1 ms timer
 * counts ticks, which the state reports on its first line.
 */
#include "tests/clap/probe/OrvClapProbeProcessor.h"

OrvClapProbeProcessor::OrvClapProbeProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)
                          .withInput ("Sidechain", juce::AudioChannelSet::stereo(), false))
{
    // Both parameters start at 0 on a 0 to 1 range; the second one is also set from MIDI CC 1 in
    // processBlock.
    addParameter (gain = new juce::AudioParameterFloat (juce::ParameterID { "probegain", 1 }, "Probe Gain", 0.0f, 1.0f, 0.0f));
    addParameter (controller = new juce::AudioParameterFloat (juce::ParameterID { "probecc", 1 }, "Probe CC", 0.0f, 1.0f, 0.0f));
    // Reserving capacity keeps the first 4096 push_backs in processBlock from reallocating.
    log.reserve (4096);
    startTimer (1);
}

OrvClapProbeProcessor::~OrvClapProbeProcessor()
{
    stopTimer();
}

void OrvClapProbeProcessor::prepareToPlay (double, int)
{
    log.clear();
}

bool OrvClapProbeProcessor::isBusesLayoutSupported (const BusesLayout& layout) const
{
    // Only the main buses are checked, so the side chain may take any layout, including disabled.
    return layout.getMainInputChannelSet() == juce::AudioChannelSet::stereo()
           && layout.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

void OrvClapProbeProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    Record block;
    block.samples = buffer.getNumSamples();
    block.channels = buffer.getNumChannels();
    block.gain = gain->get();

    if (auto* head = getPlayHead())
        if (auto position = head->getPosition(); position.hasValue() && position->getPpqPosition().hasValue())
            block.ppq = *position->getPpqPosition();

    // Four or more channels means the side chain is enabled; channel 2 is its first channel after
    // the stereo main input.
    if (buffer.getNumChannels() >= 4)
        block.sideChainHeard = buffer.getMagnitude (2, 0, buffer.getNumSamples()) > 0.0f;

    log.push_back (block);

    for (const auto metadata : midi)
    {
        const auto message = metadata.getMessage();
        Record event;
        event.isBlock = false;
        event.samples = metadata.samplePosition;
        event.status = metadata.data[0];
        // A one-byte message leaves data1 at 0.
        event.data1 = metadata.numBytes > 1 ? metadata.data[1] : 0;
        log.push_back (event);

        // CC values 0 to 127 map onto the parameter's range, so 127 gives 1.0 and 64 about 0.504.
        if (message.isControllerOfType (1))
            controller->setValueNotifyingHost ((float) message.getControllerValue() / 127.0f);
    }
}

void OrvClapProbeProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    juce::String text;
    text << "ticks " << timerTicks.load() << "\n";

    for (const auto& r : log)
    {
        if (r.isBlock)
            text << "block " << r.samples << " " << r.channels << " " << juce::String (r.ppq, 6) << " "
                 << juce::String (r.gain, 3) << " " << (r.sideChainHeard ? 1 : 0) << "\n";
        else
            text << "midi " << r.samples << " " << r.status << " " << r.data1 << "\n";
    }

    // Clearing after each read means each state chunk holds only what arrived since the previous
    // one.
    log.clear();
    destination.append (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new OrvClapProbeProcessor();
}
