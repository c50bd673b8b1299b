#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

// The MIDI events a VST2 host hands over (effProcessEvents) before a block, held by the entry until
// that block rather than given to JUCE's wrapper at once: a block longer than the processor was
// prepared for goes to JUCE in pieces, and each piece must get the events that fall in it, at their
// frames within the piece. The host's list and its system-exclusive data need not outlive its call,
// so both are copied, into room made with the instance: the audio thread allocates nothing.
//
// JUCE's wrapper copies a block's events into a list with room for kRoomInJuce bytes and grows it,
// on the audio thread, for more. So a piece is handed no more than that: one whose events would
// need more ends early, at the frame of the first event that no longer fits, and the next piece
// starts there. Only events at one frame beyond that room are left out, and a system-exclusive
// message that could never fit; so are events past kMaxEvents, or past the room for their data.
class Vst2HeldEvents
{
public:
    // What JUCE's wrapper reserves for a block's events when it is switched on.
    static constexpr size_t kRoomInJuce = 2048;
    static constexpr size_t kMaxEvents = 1024, kSysExRoom = 8192;

    // Copies the events of a host's list (a VstEvents). A block on another thread holding the
    // events at that moment (a host that breaks the format's order of calls) leaves them out.
    void keep (const void* hostEvents) noexcept;

    // Forgets what is held; from a thread that is not in a block of the instance.
    void clear() noexcept;

    // The events of one block, handed out piece by piece; what is left over goes with the block.
    class Block
    {
    public:
        explicit Block (Vst2HeldEvents&) noexcept;
        ~Block();

        // Where the piece that starts at `start`, of a block of `frames`, ends: no more than
        // `longest` on, or earlier, where JUCE's list would have no room left. Its events, their
        // frames counted from its start, are then in list().
        int32_t piece (int32_t start, int32_t frames, int32_t longest) noexcept;

        // The piece's events as a VstEvents list, or nullptr when it has none.
        void* list() noexcept;

        Block (const Block&) = delete;
        Block& operator= (const Block&) = delete;

    private:
        Vst2HeldEvents& events;
        bool holds = false;
        size_t next = 0;
    };

private:
    // An event as the host laid it out: a MIDI event (32 bytes) or a system-exclusive one (48).
    struct Event
    {
        alignas (8) unsigned char bytes[48];
    };

    // A VstEvents list as JUCE reads it.
    struct List
    {
        int32_t numEvents = 0;
        intptr_t reserved = 0;
        void* events[kMaxEvents] {};
    };

    bool take() noexcept;
    void giveBack() noexcept;
    void add (const unsigned char* hostEvent) noexcept;
    void forget() noexcept;

    std::atomic<bool> taken { false };
    std::array<Event, kMaxEvents> held {};
    std::array<uint16_t, kMaxEvents> byFrame {}; // indexes into held, in the order of their frames
    size_t count = 0;
    std::array<unsigned char, kSysExRoom> sysEx {};
    size_t sysExUsed = 0;
    List list;
};
