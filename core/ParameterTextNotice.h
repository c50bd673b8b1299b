#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>

// Tells the host when a switch changes the texts of another parameter's values: the delay reads in
// seconds or as a note value with its sync switch. A host learns the switch's new value, but not
// that the other parameter now shows its values in another unit, and a generic parameter window or
// an automation lane would keep the old texts until it happened to ask again.
//
// The switch may flip on any thread: the editor's button (the message thread), a host's automation
// (the audio thread), a restore. A flip only leaves a mark and, when no wake-up is under way, wakes
// the message loop through the one descriptor that every instance in the process shares (one
// write to an eventfd: no lock, no allocation, no call to the host or to the message queue). On the
// message thread the wake-up passes the mark on to the instance's own async update, and that tells
// the host. A flip on the thread that restores a state the host asked for leaves no mark: the host
// reads everything again after a restore. Values written without a flip, and gestures, tell
// nothing.
//
// One descriptor for the process, however many instances: a host watches every descriptor of
// JUCE's loop (a VST3 host registers them all with its run loop again whenever one comes or goes).
// The wake-up reaches only the instances still there, whichever thread serves it while another one
// destroys an instance; what it hands them is delivered as any async update, and cancelled with
// the instance.
class ParameterTextNotice final : private juce::AudioProcessorValueTreeState::Listener,
                                  private juce::AsyncUpdater
{
public:
    using ThreadId = juce::Thread::ThreadID;

    // Which flips the host hears of. A host whose only word for changed texts also says that the
    // plug-in changed on its own (VST2's audioMasterUpdateDisplay, for which Ardour marks its
    // session modified) hears only of the flips made on the message thread, the editor's and a
    // preset's: those the host makes itself, its automation among them, would mark a session
    // modified each time it plays.
    enum class Heard
    {
        everyFlip,
        flipsOnTheMessageThread
    };

    ParameterTextNotice (juce::AudioProcessorValueTreeState& state, const juce::String& switchId,
                         const std::atomic<ThreadId>& restoringThread, Heard heard, std::function<void()> tellHost);
    ~ParameterTextNotice() override;

    // Takes the mark of a notice still to come, for a notice of the plug-in's that covers it (a
    // preset loaded) or a restore after which the host reads everything: true when one waited.
    bool takePending() noexcept;

private:
    class Wake;

    void parameterChanged (const juce::String& parameterId, float newValue) override;
    void handleAsyncUpdate() override;

    juce::AudioProcessorValueTreeState& state;
    const juce::String switchId;
    const std::atomic<ThreadId>& restoringThread;
    const Heard heard;
    const std::function<void()> tellHost;
    std::atomic<bool> switchedOn { false }, pending { false };
    juce::SharedResourcePointer<Wake> wake;

    JUCE_DECLARE_NON_COPYABLE (ParameterTextNotice)
};
