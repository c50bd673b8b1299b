#include "core/OrvMidiProcessorBase.h"

OrvMidiProcessorBase::OrvMidiProcessorBase (ITreeStateWrapper& wrapper) : treeStateWrapper (&wrapper)
{
}

OrvMidiProcessorBase::~OrvMidiProcessorBase()
{
    cancelPendingUpdate();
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
    // The producer may be any thread; the ticks start on the message thread.
    triggerAsyncUpdate();
}

void OrvMidiProcessorBase::queueProgramChange (int programNumber)
{
    programQueue.push (programNumber);
    triggerAsyncUpdate();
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

void OrvMidiProcessorBase::addTickListener (IProcessorTickListener* listener)
{
    tickListeners.add (listener);
    if (! isTimerRunning())
        startTimer (tickIntervalMs);
}

void OrvMidiProcessorBase::removeTickListener (IProcessorTickListener* listener)
{
    tickListeners.remove (listener);
    stopTicksIfNothingNeedsThem();
}

void OrvMidiProcessorBase::handleAsyncUpdate()
{
    // A change is queued: a running timer drains it at its next tick, a stopped one 20 ms from now.
    if (! isTimerRunning())
        startTimer (tickIntervalMs);
}

void OrvMidiProcessorBase::stopTicksIfNothingNeedsThem()
{
    // A change queued after this look also triggered the async update, which starts the ticks
    // again once this has stopped them.
    if (tickListeners.isEmpty() && parameterQueue.isEmpty() && programQueue.isEmpty())
        stopTimer();
}

void OrvMidiProcessorBase::timerCallback()
{
    drainQueues();
    tickListeners.call ([] (IProcessorTickListener& l) { l.processorTicked(); });
    stopTicksIfNothingNeedsThem();
}
