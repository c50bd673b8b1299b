#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>

// Tells the host when a switch changes the texts of another parameter's values: the delay reads in
// seconds or as a note value with its sync switch. A host learns the switch's new value, but not
// that the other parameter now shows its values in another unit, and a generic parameter window or
// an automation lane would keep the old texts until it happened to ask again.
//
// The switch may flip on any thread: the editor's button (the message thread), a host's automation
// (the audio thread), a restore. A flip only leaves a mark and, when none waited, wakes the message
// loop through a descriptor of its own (one write to an eventfd: no lock, no allocation, no call to
// the host or to the message queue). The message thread then tells the host. A flip on the thread
// that restores a state the host asked for leaves no mark: the host reads everything again after a
// restore. Values written without a flip, and gestures, tell nothing.
//
// Destroyed, as the processor is, on the thread that serves its wake-up or while none is served.
class ParameterTextNotice final : private juce::AudioProcessorValueTreeState::Listener
{
public:
    using ThreadId = juce::Thread::ThreadID;

    ParameterTextNotice (juce::AudioProcessorValueTreeState& state, const juce::String& switchId,
                         const std::atomic<ThreadId>& restoringThread, std::function<void()> tellHost);
    ~ParameterTextNotice() override;

    // Takes the mark of a notice still to come, for a notice of the plug-in's that covers it (a
    // preset loaded) or a restore after which the host reads everything: true when one waited.
    bool takePending() noexcept;

private:
    void parameterChanged (const juce::String& parameterId, float newValue) override;
    void woken();

    juce::AudioProcessorValueTreeState& state;
    const juce::String switchId;
    const std::atomic<ThreadId>& restoringThread;
    const std::function<void()> tellHost;
    std::atomic<bool> switchedOn { false }, pending { false };
    int wakeFd = -1;

    JUCE_DECLARE_NON_COPYABLE (ParameterTextNotice)
};
