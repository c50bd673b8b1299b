/*
 * A sequence-counter text slot: a writer makes the version odd, copies the bytes, then makes it
 * even again. A reader copies only while the version is even and unchanged across the copy.
 */
#include "engine/DisplayText.h"

void DisplayText::set (const juce::String& text) noexcept
{
    set (text.toRawUTF8());
}

void DisplayText::set (const char* utf8) noexcept
{
    // Spins until no other writer holds the flag, so two writers never interleave their version
    // steps.
    while (writing.test_and_set (std::memory_order_acquire))
    {
    }

    version.fetch_add (1, std::memory_order_relaxed); // odd: a write is under way
    std::atomic_thread_fence (std::memory_order_release);

    // Cut at a character boundary so the stored text stays valid UTF-8.
    int length = 0;
    while (utf8[length] != 0 && length < kCapacity - 1)
        ++length;
    // If the 63-byte cut lands on a continuation byte (10xxxxxx), back up to that character's lead
    // byte so its partial sequence is dropped.
    while (length > 0 && utf8[length] != 0 && (static_cast<unsigned char> (utf8[length]) & 0xC0) == 0x80)
        --length;

    for (int i = 0; i < length; ++i)
        chars[(size_t) i].store (utf8[i], std::memory_order_relaxed);
    chars[(size_t) length].store (0, std::memory_order_relaxed);

    version.fetch_add (1, std::memory_order_release);
    writing.clear (std::memory_order_release);
}

juce::String DisplayText::get() const
{
    char copy[kCapacity];
    for (;;)
    {
        const auto before = version.load (std::memory_order_acquire);
        if ((before & 1u) == 0)
        {
            for (int i = 0; i < kCapacity; ++i)
                copy[i] = chars[(size_t) i].load (std::memory_order_relaxed);
            std::atomic_thread_fence (std::memory_order_acquire);
            // An unchanged even version means no write began or ended during the copy.
            if (version.load (std::memory_order_relaxed) == before)
                break;
        }
    }
    // Forces a terminator so fromUTF8 never reads past the buffer.
    copy[kCapacity - 1] = 0;
    return juce::String::fromUTF8 (copy);
}
