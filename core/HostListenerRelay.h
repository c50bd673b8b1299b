#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

// Stands between the processor and one of its listeners, which are the host's side: the format
// wrappers. Everything passes, except the parameter values and gestures that a thread sends while
// it restores a state the host asked for. The host knows it is loading a state and rereads the
// values once afterwards; forwarded one by one, they would reach a host in write, touch or latch
// mode as recorded automation, and many hosts add undo steps or mark the project modified for them.
// Values sent meanwhile from other threads (the audio thread's own) still pass.
class HostListenerRelay final : public juce::AudioProcessorListener
{
public:
    using ThreadId = juce::Thread::ThreadID;

    HostListenerRelay (juce::AudioProcessorListener& target, const std::atomic<ThreadId>& restoringThread) noexcept
        : target (target), restoringThread (restoringThread)
    {
    }

    juce::AudioProcessorListener& getTarget() const noexcept { return target; }

    void audioProcessorParameterChanged (juce::AudioProcessor* processor, int index, float value) override
    {
        if (! heldBack())
            target.audioProcessorParameterChanged (processor, index, value);
    }

    void audioProcessorChanged (juce::AudioProcessor* processor, const ChangeDetails& details) override
    {
        target.audioProcessorChanged (processor, details);
    }

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor* processor, int index) override
    {
        if (! heldBack())
            target.audioProcessorParameterChangeGestureBegin (processor, index);
    }

    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor* processor, int index) override
    {
        if (! heldBack())
            target.audioProcessorParameterChangeGestureEnd (processor, index);
    }

private:
    bool heldBack() const noexcept
    {
        return restoringThread.load (std::memory_order_acquire) == juce::Thread::getCurrentThreadId();
    }

    juce::AudioProcessorListener& target;
    const std::atomic<ThreadId>& restoringThread;

    JUCE_DECLARE_NON_COPYABLE (HostListenerRelay)
};
