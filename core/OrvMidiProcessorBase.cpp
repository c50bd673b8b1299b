#include "core/OrvMidiProcessorBase.h"

OrvMidiProcessorBase::OrvMidiProcessorBase (ITreeStateWrapper& wrapper) : treeStateWrapper (&wrapper)
{
    startTimer (tickIntervalMs);
}

OrvMidiProcessorBase::~OrvMidiProcessorBase()
{
    stopTimer();
}

void OrvMidiProcessorBase::startBlock (const juce::MidiBuffer& midi) noexcept
{
    blockMidiReader = midi.cbegin();
    blockMidiEnd = midi.cend();
    hasPendingEvent = blockMidiReader != blockMidiEnd;
    if (hasPendingEvent)
    {
        pendingEvent = *blockMidiReader;
        pendingEventSample = pendingEvent.samplePosition;
        ++blockMidiReader;
    }
}

bool OrvMidiProcessorBase::takeEventAtOrBefore (int sample, juce::MidiMessageMetadata& event) noexcept
{
    if (! hasPendingEvent || pendingEventSample > sample)
        return false;

    event = pendingEvent;
    hasPendingEvent = blockMidiReader != blockMidiEnd;
    if (hasPendingEvent)
    {
        pendingEvent = *blockMidiReader;
        pendingEventSample = pendingEvent.samplePosition;
        ++blockMidiReader;
    }
    return true;
}

void OrvMidiProcessorBase::queueParameterChange (const juce::String& parameterId, float normalisedValue)
{
    parameterQueue.push ({ parameterId, normalisedValue });
}

void OrvMidiProcessorBase::queueProgramChange (int programNumber)
{
    programQueue.push (programNumber);
}

void OrvMidiProcessorBase::drainQueues()
{
    ParameterChange change;
    while (parameterQueue.pop (change))
        if (auto* parameter = treeStateWrapper->getParameter (change.parameterId))
            parameter->setValueNotifyingHost (change.normalisedValue);

    int program = 0;
    while (programQueue.pop (program))
        if (auto* handler = programChangeHandler.load())
            handler->programChanged (program);
}

void OrvMidiProcessorBase::timerCallback()
{
    drainQueues();
    tickListeners.call ([] (IProcessorTickListener& l) { l.processorTicked(); });
}
