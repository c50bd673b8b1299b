#include "core/ParameterTextNotice.h"

#include <juce_events/juce_events.h>

#include <sys/eventfd.h>
#include <unistd.h>

ParameterTextNotice::ParameterTextNotice (juce::AudioProcessorValueTreeState& stateToWatch, const juce::String& id,
                                          const std::atomic<ThreadId>& restoring, std::function<void()> tell)
    : state (stateToWatch), switchId (id), restoringThread (restoring), tellHost (std::move (tell))
{
    if (auto* value = state.getRawParameterValue (switchId))
        switchedOn = value->load() > 0.5f;

    // Without a descriptor (none left in the process), a flip waits for the next notice that takes
    // it along: a preset loaded or a restore.
    wakeFd = ::eventfd (0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd >= 0)
        juce::LinuxEventLoop::registerFdCallback (wakeFd, [this] (int) { woken(); });

    state.addParameterListener (switchId, this);
}

ParameterTextNotice::~ParameterTextNotice()
{
    state.removeParameterListener (switchId, this);

    if (wakeFd >= 0)
    {
        juce::LinuxEventLoop::unregisterFdCallback (wakeFd);
        ::close (wakeFd);
    }
}

bool ParameterTextNotice::takePending() noexcept
{
    return pending.exchange (false);
}

void ParameterTextNotice::parameterChanged (const juce::String&, float newValue)
{
    const bool on = newValue > 0.5f;
    if (switchedOn.exchange (on) == on)
        return;

    if (restoringThread.load (std::memory_order_acquire) == juce::Thread::getCurrentThreadId())
        return;

    // One wake-up for any number of flips before the message thread takes the mark.
    if (! pending.exchange (true) && wakeFd >= 0)
        ::eventfd_write (wakeFd, 1);
}

void ParameterTextNotice::woken()
{
    // Read before the mark is taken: a flip after the take wakes the loop again.
    eventfd_t count = 0;
    ::eventfd_read (wakeFd, &count);

    if (takePending())
        tellHost();
}
