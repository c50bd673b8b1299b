#pragma once

#include <juce_events/juce_events.h>

namespace juce::detail
{
// JUCE's own step of its message loop (Linux); the tests run the loop by hand.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce::detail

// Delivers the messages waiting for this (the message) thread, for up to the given time.
inline void pumpMessages (int milliseconds = 50)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::detail::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

// Delivers the messages until the condition holds, at most for the bound; the answer is the
// condition.
template <typename Condition>
bool pumpUntil (Condition&& condition, int boundMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) boundMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        if (! juce::detail::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }
    return true;
}
