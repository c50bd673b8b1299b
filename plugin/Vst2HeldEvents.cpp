#include "plugin/Vst2HeldEvents.h"

#include <algorithm>
#include <cstring>
#include <thread>

namespace
{
// The VST 2.4 layouts, as far as they are read here: every event starts with its type, its size and
// its frame; a MIDI event is 32 bytes, a system-exclusive one 48, with the length of its data at
// byte 16 (an int, or the low half of a pointer-sized int: the same bytes on this platform) and the
// pointer to it at 32. A list holds its count, a pointer-sized field and then the pointers.
constexpr int32_t kMidiType = 1, kSysExType = 6;
constexpr size_t kMidiEventBytes = 32, kSysExEventBytes = 48;
constexpr size_t kFrameAt = 8, kSysExLengthAt = 16, kSysExDataAt = 32, kListEventsAt = 16;

// What each event takes in JUCE's list: its frame, its length and its bytes (a MIDI event's at most
// the four it carries).
constexpr size_t kListEntryBytes = sizeof (int32_t) + sizeof (uint16_t);

template <typename Value>
Value readAt (const unsigned char* bytes, size_t offset) noexcept
{
    Value value;
    std::memcpy (&value, bytes + offset, sizeof (Value));
    return value;
}

template <typename Value>
void writeAt (unsigned char* bytes, size_t offset, Value value) noexcept
{
    std::memcpy (bytes + offset, &value, sizeof (Value));
}

int32_t frameOf (const unsigned char* event) noexcept { return readAt<int32_t> (event, kFrameAt); }

size_t roomTakenInJuce (const unsigned char* event) noexcept
{
    if (readAt<int32_t> (event, 0) == kSysExType)
        return kListEntryBytes + (size_t) readAt<int32_t> (event, kSysExLengthAt);
    return kListEntryBytes + 4;
}
} // namespace

bool Vst2HeldEvents::take() noexcept
{
    bool free = false;
    return taken.compare_exchange_strong (free, true, std::memory_order_acquire, std::memory_order_relaxed);
}

void Vst2HeldEvents::giveBack() noexcept
{
    taken.store (false, std::memory_order_release);
}

void Vst2HeldEvents::forget() noexcept
{
    count = 0;
    sysExUsed = 0;
    list.numEvents = 0;
}

void Vst2HeldEvents::keep (const void* hostEvents) noexcept
{
    if (hostEvents == nullptr || ! take())
        return;

    const auto* hostList = static_cast<const unsigned char*> (hostEvents);
    const auto numEvents = readAt<int32_t> (hostList, 0);
    for (int32_t i = 0; i < numEvents && count < kMaxEvents; ++i)
        if (const auto* event = readAt<const unsigned char*> (hostList, kListEventsAt + (size_t) i * sizeof (void*)))
            add (event);

    giveBack();
}

void Vst2HeldEvents::add (const unsigned char* hostEvent) noexcept
{
    Event copy {};
    const auto type = readAt<int32_t> (hostEvent, 0);
    if (type == kMidiType)
    {
        std::memcpy (copy.bytes, hostEvent, kMidiEventBytes);
    }
    else if (type == kSysExType)
    {
        std::memcpy (copy.bytes, hostEvent, kSysExEventBytes);
        const auto length = readAt<int32_t> (copy.bytes, kSysExLengthAt);
        const auto* data = readAt<const unsigned char*> (copy.bytes, kSysExDataAt);
        // JUCE adds nothing for an empty message; one that JUCE's list could never hold would
        // make it grow.
        if (data == nullptr || length <= 0 || kListEntryBytes + (size_t) length > kRoomInJuce
            || (size_t) length > kSysExRoom - sysExUsed)
            return;
        auto* ours = sysEx.data() + sysExUsed;
        std::memcpy (ours, data, (size_t) length);
        sysExUsed += (size_t) length;
        writeAt (copy.bytes, kSysExDataAt, ours);
    }
    else
    {
        return; // JUCE takes no other kind
    }

    // After those at the same frame, as JUCE's list orders them.
    const auto frame = frameOf (copy.bytes);
    held[count] = copy;
    auto at = count;
    for (; at > 0 && frameOf (held[byFrame[at - 1]].bytes) > frame; --at)
        byFrame[at] = byFrame[at - 1];
    byFrame[at] = (uint16_t) count;
    ++count;
}

void Vst2HeldEvents::clear() noexcept
{
    while (! take())
        std::this_thread::yield();
    forget();
    giveBack();
}

Vst2HeldEvents::Block::Block (Vst2HeldEvents& e) noexcept : events (e), holds (e.take())
{
}

Vst2HeldEvents::Block::~Block()
{
    if (! holds)
        return;
    events.forget();
    events.giveBack();
}

int32_t Vst2HeldEvents::Block::piece (int32_t start, int32_t frames, int32_t longest) noexcept
{
    auto end = start + std::min (longest, frames - start);
    if (! holds)
        return end; // another block has the events and their list
    auto& list = events.list;
    list.numEvents = 0;

    size_t room = kRoomInJuce;
    while (next < events.count)
    {
        auto* event = events.held[events.byFrame[next]].bytes;
        const auto frame = frameOf (event);
        const auto at = std::max (frame, 0); // JUCE's processor takes an event before the block at its start
        if (at >= end)
            break;
        const auto needs = roomTakenInJuce (event);
        if (needs > room)
        {
            if (at > start)
            {
                end = at;
                break;
            }
            ++next; // more at this one frame than JUCE's list holds
            continue;
        }
        room -= needs;
        writeAt (event, kFrameAt, frame - start);
        list.events[list.numEvents++] = event;
        ++next;
    }
    return end;
}

void* Vst2HeldEvents::Block::list() noexcept
{
    static_assert (offsetof (List, events) == kListEventsAt, "JUCE reads it as a VstEvents list");
    return holds && events.list.numEvents > 0 ? &events.list : nullptr;
}
