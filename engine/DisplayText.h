#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>

// A short text that one thread replaces while others copy it: the engine publishes the delay and
// grain-sync times this way, from whichever thread changed a parameter, the audio thread included.
// Replacing never allocates or blocks; a reader retries until it has copied one whole version, so it
// sees the old or the new text and never a torn or released one. Several writers are serialised by a
// spin flag that is only ever held for the copy of a few bytes.
class DisplayText
{
public:
    static constexpr int kCapacity = 64;

    void set (const juce::String& text) noexcept;
    void set (const char* utf8) noexcept;
    juce::String get() const;

private:
    std::array<std::atomic<char>, kCapacity> chars {};
    std::atomic<juce::uint32> version { 0 };
    std::atomic_flag writing = ATOMIC_FLAG_INIT;
};
