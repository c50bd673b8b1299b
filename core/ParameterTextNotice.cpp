#include "core/ParameterTextNotice.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include <sys/eventfd.h>
#include <unistd.h>

// The process's one descriptor for the notices' wake-ups, with the instances it wakes. What the
// loop serves is a copy of the shared part, which outlives this object: a turn of the loop that
// collected the descriptor before its last instance went finds it closed, and touches nothing.
class ParameterTextNotice::Wake
{
public:
    Wake()
    {
        // Without a descriptor (none left in the process), a flip waits for the next notice that
        // takes it along: a preset loaded or a restore.
        if (shared->fd >= 0)
            juce::LinuxEventLoop::registerFdCallback (shared->fd, [served = shared] (int) { served->serve(); });
    }

    ~Wake()
    {
        if (shared->fd < 0)
            return;

        juce::LinuxEventLoop::unregisterFdCallback (shared->fd);
        {
            const std::lock_guard<std::mutex> guard (shared->lock);
            shared->open = false;
        }
        ::close (shared->fd);
    }

    void add (ParameterTextNotice& notice)
    {
        const std::lock_guard<std::mutex> guard (shared->lock);
        shared->notices.push_back (&notice);
    }

    // Once this returns, no wake-up reaches the notice.
    void remove (ParameterTextNotice& notice)
    {
        const std::lock_guard<std::mutex> guard (shared->lock);
        auto& notices = shared->notices;
        notices.erase (std::remove (notices.begin(), notices.end(), &notice), notices.end());
    }

    // Any thread, the audio thread included: one write, only when no wake-up is under way.
    void ring() noexcept
    {
        if (! shared->rung.exchange (true) && shared->fd >= 0)
            ::eventfd_write (shared->fd, 1);
    }

private:
    struct Shared
    {
        const int fd = ::eventfd (0, EFD_CLOEXEC | EFD_NONBLOCK);
        std::atomic<bool> rung { false };
        // Guards `open` and `notices`: taken by the thread that serves the loop, and by instances
        // as they come and go. Never on the audio thread.
        std::mutex lock;
        bool open = true;
        std::vector<ParameterTextNotice*> notices;

        void serve()
        {
            const std::lock_guard<std::mutex> guard (lock);
            if (! open)
                return;

            eventfd_t count = 0;
            ::eventfd_read (fd, &count);
            // Cleared before the marks are looked at: a flip after the look rings again.
            rung.store (false);

            // Only handed on: the host is told from each instance's own update, outside this lock.
            for (auto* notice : notices)
                if (notice->pending.load())
                    notice->triggerAsyncUpdate();
        }
    };

    const std::shared_ptr<Shared> shared = std::make_shared<Shared>();
};

ParameterTextNotice::ParameterTextNotice (juce::AudioProcessorValueTreeState& stateToWatch, const juce::String& id,
                                          const std::atomic<ThreadId>& restoring, Heard heardFlips,
                                          std::function<void()> tell)
    : state (stateToWatch), switchId (id), restoringThread (restoring), heard (heardFlips), tellHost (std::move (tell))
{
    if (auto* value = state.getRawParameterValue (switchId))
        switchedOn = value->load() > 0.5f;

    wake->add (*this);
    state.addParameterListener (switchId, this);
}

ParameterTextNotice::~ParameterTextNotice()
{
    state.removeParameterListener (switchId, this);
    wake->remove (*this);
    cancelPendingUpdate();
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

    if (heard == Heard::flipsOnTheMessageThread && ! juce::MessageManager::existsAndIsCurrentThread())
        return;

    // One wake-up for any number of flips before the message thread takes the mark.
    if (! pending.exchange (true))
        wake->ring();
}

void ParameterTextNotice::handleAsyncUpdate()
{
    if (takePending())
        tellHost();
}
