#pragma once

#include "core/ITreeStateWrapper.h"
#include "core/SingleProducerQueue.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

class IProgramChangeHandler
{
public:
    virtual ~IProgramChangeHandler() = default;
    virtual void programChanged (int programNumber) = 0;
};

// Called on the message thread at every tick of the processor's 20 ms timer, after the queues.
class IProcessorTickListener
{
public:
    virtual ~IProcessorTickListener() = default;
    virtual void processorTicked() = 0;
};

// The block's MIDI cursor, which the audio callback walks from event to event, and two queues of
// parameter and program changes that a 20 ms timer applies on the message thread.
//
// The timer ticks only while something needs it: a change waits in a queue, or a listener (an
// editor that shows) keeps time by it. An instance at rest, whether its editor was never opened,
// was closed or is hidden, then wakes its process for nothing; a change queued from any thread
// starts the ticks again, and the first comes 20 ms later, as it would have on a running timer.
// Editors keep time by these ticks instead of starting timers of their own, so an instance with
// its editor open wakes its process no more often than the tick does.
class OrvMidiProcessorBase : private juce::Timer,
                             private juce::AsyncUpdater
{
public:
    static constexpr int tickIntervalMs = 20;

    struct ParameterChange
    {
        juce::String parameterId;
        float normalisedValue = 0.0f;
    };

    explicit OrvMidiProcessorBase (ITreeStateWrapper& treeStateWrapper);
    ~OrvMidiProcessorBase() override;

    // Points the cursor at a block's first event. Audio thread.
    void startBlock (const juce::MidiBuffer& midi) noexcept;

    // Takes the next event at or before the sample offset, if any. Audio thread.
    bool takeEventAtOrBefore (int sample, juce::MidiMessageMetadata& event) noexcept;

    // The sample offset of the next event not taken yet, or `none` when the block has no more.
    // Audio thread.
    int nextEventSample (int none) const noexcept { return hasPendingEvent ? pendingEventSample : none; }

    // Producers: one thread each, never the audio thread: a push allocates its node and posts a
    // message that starts the ticks.
    void queueParameterChange (const juce::String& parameterId, float normalisedValue);
    void queueProgramChange (int programNumber);
    void setProgramChangeHandler (IProgramChangeHandler* handler) noexcept { programChangeHandler.store (handler); }

    // The drain that the timer runs on the message thread.
    void drainQueues();

    // Message thread. A listener is ticked from the next tick on until it is removed; the ticks
    // run while any listener is registered.
    void addTickListener (IProcessorTickListener* listener);
    void removeTickListener (IProcessorTickListener* listener);

    // Whether the 20 ms ticks run now.
    bool isTicking() const noexcept { return isTimerRunning(); }

private:
    void timerCallback() override;
    void handleAsyncUpdate() override;
    void stopTicksIfNothingNeedsThem();

    bool hasPendingEvent = false;
    int pendingEventSample = 0;
    juce::MidiMessageMetadata pendingEvent;
    juce::MidiBufferIterator blockMidiReader;
    juce::MidiBufferIterator blockMidiEnd;

    ITreeStateWrapper* treeStateWrapper;
    SingleProducerQueue<ParameterChange> parameterQueue;
    SingleProducerQueue<int> programQueue;
    std::atomic<IProgramChangeHandler*> programChangeHandler { nullptr };
    juce::ListenerList<IProcessorTickListener> tickListeners;

    JUCE_DECLARE_NON_COPYABLE (OrvMidiProcessorBase)
};
