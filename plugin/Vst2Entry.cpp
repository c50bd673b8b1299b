// The VST2 module's two entry points, VSTPluginMain and the older main, and the dispatcher every
// instance gets: JUCE's, with the host's calls that run as JUCE's message thread made one at a time.
//
// What JUCE 8.0.6's VST2 wrapper does on Linux: it runs a message thread of its own, and every
// editor call (size, open, close, idle, scale) and the creation of an instance hold its host-driven
// loop, one object shared by the module. Creating that object stops JUCE's thread and makes the
// calling thread the message thread; while it exists, a further holder changes nothing, except an
// idle call, which makes its own thread the message thread and dispatches what is pending. The
// editor wrapper holds the loop for the editor's whole life, so while any editor exists JUCE's
// thread stays stopped and messages are dispatched only inside the host's idle calls, on whichever
// thread made the last one. effClose holds no loop. The instance's destructor takes the message
// manager lock (at once when the closing thread is the message thread, else it waits until the
// message thread hands it over) and then deletes the editor; when that editor held the last loop,
// JUCE's thread starts again in the middle of the destructor and dispatches timers, paints and
// notices to the host beside it, into the instance being destroyed. And JUCE serialises nothing: a
// host that closes an instance on one thread while another of its threads makes an editor call on
// a second instance has both threads inside JUCE's shared state (message manager, desktop, fonts,
// X connection) at once, and an idle call on the other thread dispatches messages into the
// instance being destroyed.
//
// So here every such call (creating an instance, its editor calls, closing it) takes one lock of
// the module's, holds a host-driven loop of its own and makes the calling thread JUCE's message
// thread for its duration: JUCE's own thread is stopped, the destructor gets the message manager
// lock at once, nothing is dispatched beside it, and JUCE's thread starts again only after the
// call. The lock is recursive because a host may call in again from a callback made inside a call.

// JUCE's message-thread helpers for plug-ins need the X window system declarations.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX || JUCE_BSD
 #include <juce_audio_plugin_client/detail/juce_LinuxMessageThread.h>
#endif

#include "plugin/Vst2HeldEvents.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cxxabi.h>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>
#include <utility>

extern "C" void* __dso_handle; // this library's, as its statics register their ends with it

namespace
{
// The VST 2.4 effect structure, as far as this file reads or changes it.
struct Effect;
using HostCallback = intptr_t (*) (Effect*, int32_t, int32_t, intptr_t, void*, float);
using Dispatcher = intptr_t (*) (Effect*, int32_t, int32_t, intptr_t, void*, float);
using ProcessFloat = void (*) (Effect*, float**, float**, int32_t);
using ProcessDouble = void (*) (Effect*, double**, double**, int32_t);

struct Effect
{
    int32_t magic;
    Dispatcher dispatcher;
    void* process;
    void* setParameter;
    void* getParameter;
    int32_t numPrograms, numParams, numInputs, numOutputs, flags;
    intptr_t reserved1, reserved2;
    int32_t initialDelay, realQualities, offQualities;
    float ioRatio;
    void* object;
    void* user;
    int32_t uniqueID, version;
    ProcessFloat processReplacing;
    ProcessDouble processDoubleReplacing;
};

static_assert (offsetof (Effect, numOutputs) == 52);
static_assert (offsetof (Effect, processReplacing) == 120);
static_assert (offsetof (Effect, processDoubleReplacing) == 128);

// A speaker arrangement: its type, its number of channels and, for as many as eight of them, a
// description of 112 bytes (which JUCE does not read).
struct SpeakerArrangement
{
    int32_t type = 0, numChannels = 0;
    unsigned char speakers[8][112] {};
};

static_assert (sizeof (SpeakerArrangement) == 904);

// The host's answer to audioMasterGetTime: its position, moved on here for the pieces of a long
// block (the fields this file reads), and the rest that JUCE's wrapper reads, copied with it.
struct TimeInfo
{
    double samplePos, sampleRate, nanoSeconds, ppqPos, tempo;
    double barStartPos, cycleStartPos, cycleEndPos;
    int32_t timeSigNumerator, timeSigDenominator, smpteOffset, smpteFrameRate, samplesToNextClock;
    int32_t flags;
};

static_assert (offsetof (TimeInfo, tempo) == 32);
static_assert (offsetof (TimeInfo, flags) == 84);
static_assert (sizeof (TimeInfo) == 88);

namespace timeFlag
{
constexpr int32_t playing = 1 << 1, recording = 1 << 3, nanosValid = 1 << 8, ppqPosValid = 1 << 9, tempoValid = 1 << 10;
}

namespace opcode
{
constexpr int32_t close = 1, setSampleRate = 10, setBlockSize = 11, mainsChanged = 12, editGetRect = 13, editOpen = 14,
                  editClose = 15, editIdle = 19, processEvents = 25, setSpeakerArrangement = 42, vendorSpecific = 50,
                  setProcessPrecision = 77;
}

namespace hostOpcode
{
constexpr int32_t getTime = 7;
}

constexpr int32_t fourCharCode (const char (&c)[5])
{
    return (int32_t) (((uint32_t) (uint8_t) c[0] << 24) | ((uint32_t) (uint8_t) c[1] << 16) | ((uint32_t) (uint8_t) c[2] << 8) | (uint32_t) (uint8_t) c[3]);
}

// The calls for which JUCE's wrapper makes the calling thread its message thread.
bool runsAsMessageThread (int32_t code, int32_t index, intptr_t value)
{
    switch (code)
    {
        case opcode::close:
        case opcode::editGetRect:
        case opcode::editOpen:
        case opcode::editClose:
        case opcode::editIdle:
            return true;
        case opcode::vendorSpecific: // the editor's scale
            return index == fourCharCode ("PreS") && (int32_t) value == fourCharCode ("AeCs");
        default:
            return false;
    }
}

std::recursive_mutex messageThreadCalls;

template <typename Call>
auto callAsMessageThread (Call&& call)
{
#if JUCE_LINUX || JUCE_BSD
    // Declared in this order so that the library outlives the loop when this call closes the last
    // instance, and the loop (whose end starts JUCE's thread again) ends inside the lock.
    const std::scoped_lock oneAtATime { messageThreadCalls };
    const juce::ScopedJuceInitialiser_GUI library;
    const juce::SharedResourcePointer<juce::detail::HostDrivenEventLoop> hostThreadIsMessageThread;
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
#endif
    return call();
}

// Every instance of the module shares JUCE's one dispatcher and its two process functions.
std::atomic<Dispatcher> juceDispatcher { nullptr };
std::atomic<ProcessFloat> juceProcessReplacing { nullptr };
std::atomic<ProcessDouble> juceProcessDoubleReplacing { nullptr };

using Clock = std::chrono::steady_clock;

// A block that takes longer than this is not waiting for its audio: something holds it that may
// be waiting for the host's call in turn. The VST3 wrapper's set-up waits as long.
constexpr auto kLongestWait = std::chrono::seconds (2);

// Takes a lock that is only ever held briefly (to copy a few values, to start a thread), never
// across a call into JUCE or the host, without sleeping in the kernel: for the calls that may come
// on the host's audio thread.
std::unique_lock<std::mutex> lockWithoutSleeping (std::mutex& mutex)
{
    while (! mutex.try_lock())
        std::this_thread::yield();
    return std::unique_lock<std::mutex> (mutex, std::adopt_lock);
}

void wakeTheMaker();
void stopTheMakerWithNoInstanceOpen();

// How many closes have been kept for later, counted from any thread.
std::atomic<uint32_t> closesKept { 0 };

// JUCE's VST2 wrapper only stores a sample rate or block size that the host sets, and hands it to
// the processor at the next switch-on. Hosts may set them after switching the plug-in on (Audacity
// switches on at 44.1 kHz, then sets the project's rate, then processes), which would leave every
// time and frequency of the reverb off by the ratio of the two rates. A new value while switched
// on therefore switches the instance off and on again, just as a host that sets it first would
// have.
//
// Nothing in VST 2.4 stops a host from processing on another thread meanwhile, or from setting a
// value from inside a block (from a question JUCE asks it there): switching off and on releases and
// prepares the processor, frees and makes again the wrapper's channel buffers (sized for the block
// size it holds) and clears its list of MIDI events, all of which a block under way is using; a
// block size stored under a block sizes the channels that block then makes. Nor does JUCE's
// processing keep out of a switch by itself: a block that finds the wrapper off after a switch-on
// switches it on, on the audio thread, and one after a switch-off finds its channel tables freed.
//
// So the entry keeps one rule. A host call that switches the instance (on and off, rate, block
// size, speaker layout, precision) reaches JUCE only while the audio side is held off: no call of
// the audio side inside JUCE, and none able to begin there. Where the entry cannot make that so
// within kLongestWait (a block that does not come out, another switch under way that does not end)
// or at all (the call comes from inside a block of the instance, or from inside JUCE's own switch),
// the call does not reach JUCE: what it asked is kept, and made at the next moment the audio side
// can be held off, by the next such call of the host's or by the entry's own thread (the Maker,
// below). The host's call returns within kLongestWait either way, and a rate or block size is never
// lost. What the host asked is held as the state it wants (on or off, rate, block size) and the
// calls that JUCE answers itself (a layout, a precision); the maker brings JUCE to that state, so
// calls kept one after another are made together, in the order a host makes them.
//
// Blocks pass a gate (AudioCall) and go to JUCE only while nothing holds the audio side off and
// JUCE is switched on; any other block puts out silence, the dry signal too: the entry cannot tell
// what the instance would mix, and a dry signal passed through alone would jump in level and sound
// against the host's own dry path. A host that processes an instance it never switched on, which
// JUCE switches on at the first block, has that switch-on made by the maker instead. The audio
// thread takes no lock that is held across a call and allocates nothing: a switch holds the audio
// side off and then reads the count of calls inside, a call counts itself in and then reads whether
// the audio side is held off, both in one total order (sequentially consistent), so one of the two
// always sees the other.
//
// The host's close is such a call too: JUCE frees everything a block in flight uses. The entry lets
// go of the instance first, so that no block begun after it finds the instance, and an instance
// made later at the same address finds its own entry; past the bound the close is kept like a
// switch, and the maker has JUCE free the instance once the block has come out. The host takes the
// instance for closed as soon as its close returns, so from then on nothing of the instance reaches
// it: JUCE's wrapper calls the host through the entry (callTheHost), which answers for it.
class Instance
{
    struct ThreadInside;

public:
    // A call of the audio side (a block), counted in from before it looks at the instance until it
    // is done with it.
    class AudioCall
    {
    public:
        AudioCall (Instance& i, const Effect* effect) : instance (i)
        {
            instance.callsInside.fetch_add (1, std::memory_order_seq_cst);
            ours = instance.effect.load (std::memory_order_seq_cst) == effect;
            mayEnter = ours && ! instance.heldOff.load (std::memory_order_seq_cst);
            if (! mayEnter)
                return;

            const auto thisThread = std::this_thread::get_id();
            slot = instance.slotOf (thisThread);
            outermost = slot == nullptr;
            if (outermost)
                slot = instance.claimSlotFor (thisThread);
            else
                outerPieceStart = slot->pieceStart; // a block the host processes from inside one of its own
            if (slot != nullptr)
                slot->pieceStart = 0;
        }

        ~AudioCall()
        {
            if (slot != nullptr)
            {
                slot->pieceStart = outerPieceStart;
                if (outermost)
                    slot->thread.store ({}, std::memory_order_release);
            }
            instance.callsInside.fetch_sub (1, std::memory_order_release);
        }

        // Whether the entry still belongs to the effect the host named (not closed, nor made over).
        bool isOurs() const noexcept { return ours; }
        // Whether the block may go into JUCE, as far as switches go: nothing holds the audio side off.
        bool mayEnterJuce() const noexcept { return mayEnter; }

        // The piece of the block that goes into JUCE next starts this many samples into the block:
        // the position JUCE asks the host for on this thread is moved on so far.
        void pieceStartsAt (int32_t start) noexcept
        {
            if (slot != nullptr)
                slot->pieceStart = start;
        }

        AudioCall (const AudioCall&) = delete;
        AudioCall& operator= (const AudioCall&) = delete;

    private:
        Instance& instance;
        bool ours = false, mayEnter = false, outermost = false;
        ThreadInside* slot = nullptr; // this thread's (claimed by this call when it is the outermost)
        int32_t outerPieceStart = 0;
    };

    // Takes the entry for a new instance, unless another instance has it.
    bool adopt (Effect* e, HostCallback host)
    {
        bool free = false;
        if (! inUse.compare_exchange_strong (free, true, std::memory_order_acq_rel))
            return false;

        {
            const std::lock_guard<std::mutex> guard (lock);
            owner = e;
            asked = made = {};
            switchAsked = closing = kept = making = false;
            maker = {};
            layout = {};
            precision = {};
            madeSeq = askedSeq;
        }
        numOutputs.store (e->numOutputs, std::memory_order_relaxed);
        neverSwitchedOn.store (true, std::memory_order_relaxed);
        juceOn.store (false, std::memory_order_relaxed);
        preparedSize.store (kJuceFirstBlockSize, std::memory_order_relaxed);
        heldOff.store (false, std::memory_order_relaxed);
        events.clear();
        hostCallback.store (host, std::memory_order_release);
        jucesEffect.store (e, std::memory_order_release);
        effect.store (e, std::memory_order_seq_cst);
        return true;
    }

    // A host call that switches the instance: made now, or kept for later. Its answer is JUCE's
    // when made now; a layout or precision kept for later answers 1 (taken: it will be made as
    // asked, and a host that hears it refused may fall back to something it never asked for), the
    // rest answer 0, as JUCE does.
    intptr_t switchCall (int32_t code, intptr_t value, void* ptr, float opt)
    {
        const auto thisThread = std::this_thread::get_id();
        const bool insideABlock = hasAudioCallOn (thisThread);
        auto held = insideABlock ? lockWithoutSleeping (lock) : std::unique_lock<std::mutex> (lock);
        const auto seq = ask (code, value, ptr, opt);

        // Waiting for its own block, or for the switch it is called from inside, would never end.
        if (insideABlock || maker == thisThread || ! make (held, seq, Clock::now() + kLongestWait))
            return keep (held, code);

        if (code == opcode::setSpeakerArrangement)
            return layout.answeredSeq == seq ? layout.answer : 1;
        if (code == opcode::setProcessPrecision)
            return precision.answeredSeq == seq ? precision.answer : 1;
        return 0;
    }

    // The host's close: made now (JUCE's answer), or kept for later (1, as JUCE answers).
    intptr_t closeCall (int32_t index, intptr_t value, void* ptr, float opt)
    {
        effect.store (nullptr, std::memory_order_seq_cst);
        const auto thisThread = std::this_thread::get_id();
        const bool insideABlock = hasAudioCallOn (thisThread);
        auto held = insideABlock ? lockWithoutSleeping (lock) : std::unique_lock<std::mutex> (lock);
        closing = true;
        ++askedSeq;

        if (insideABlock || maker == thisThread)
            return keep (held, opcode::close);
        const auto giveUpAt = Clock::now() + kLongestWait;
        if (! changed.wait_until (held, giveUpAt, [this] { return ! making; }))
            return keep (held, opcode::close);
        if (! holdTheAudioSideOff (held, giveUpAt))
            return keep (held, opcode::close);
        held.unlock();
        return closeInJuce (index, value, ptr, opt);
    }

    // On the maker's thread: makes what host calls kept, as far as it can by the bound; whether
    // nothing is left.
    bool makeWhatWasKept()
    {
        std::unique_lock<std::mutex> held (lock);
        if (! kept || ! inUse.load (std::memory_order_relaxed))
            return true;

        if (! closing)
            return make (held, askedSeq, Clock::now() + kLongestWait);

        // The close waits for no block: none can enter JUCE since it began, and the one inside is
        // looked for again at the next try.
        if (making || ! holdTheAudioSideOff (held, Clock::now()))
            return false;
        held.unlock();
        closeInJuce (0, 0, nullptr, 0.0f);
        return true;
    }

    // As the module goes: a close kept for later is made now, once its block has come out (one
    // that never came out leaves the instance as it is).
    void finishAKeptClose()
    {
        std::unique_lock<std::mutex> held (lock);
        if (! closing || making || ! inUse.load (std::memory_order_relaxed) || ! holdTheAudioSideOff (held, Clock::now()))
            return;
        held.unlock();
        closeInJuce (0, 0, nullptr, 0.0f);
    }

    // A block of an instance the host never switched on: JUCE would switch it on there.
    void switchOnForABlock()
    {
        if (! neverSwitchedOn.load (std::memory_order_relaxed))
            return;
        auto held = lockWithoutSleeping (lock);
        if (! neverSwitchedOn.load (std::memory_order_relaxed))
            return;
        ask (opcode::mainsChanged, 1, nullptr, 0.0f);
        keep (held, opcode::mainsChanged);
    }

    // What blocks read once they may enter JUCE: whether it is switched on, and the block size it
    // was switched on with, which its processor and channel buffers are prepared for.
    bool juceIsOn() const noexcept { return juceOn.load (std::memory_order_relaxed); }
    // Whether an instance has the entry, one whose close is kept included.
    bool isOpen() const noexcept { return inUse.load (std::memory_order_acquire); }
    int32_t preparedBlockSize() const noexcept { return preparedSize.load (std::memory_order_relaxed); }
    int32_t outputCount() const noexcept { return numOutputs.load (std::memory_order_relaxed); }

    // The host's answer to audioMasterGetTime as JUCE's wrapper gets it. On a thread whose piece of
    // a long block inside JUCE starts later than the block, a copy of it moved on to the piece's
    // first sample, as the host would have answered for a block starting there; on any other
    // thread, and for the first piece, the host's own. An answer the entry cannot move on (none, or
    // no sample rate) goes as it is, and so does a stopped transport's, which stays where it is
    // from one block to the next; values the host does not mark valid stay as they are, and so does
    // one that moving on would make no number (a tempo that is none, a rate too small to divide by).
    intptr_t positionForThisThread (intptr_t hostAnswer) noexcept
    {
        auto* slot = slotOf (std::this_thread::get_id());
        if (slot == nullptr || slot->pieceStart <= 0 || hostAnswer == 0)
            return hostAnswer;

        auto& time = slot->time;
        std::memcpy (&time, reinterpret_cast<const void*> (hostAnswer), sizeof (TimeInfo));
        if (! (time.sampleRate > 0.0) || (time.flags & (timeFlag::playing | timeFlag::recording)) == 0)
            return hostAnswer;

        const auto moveOn = [] (double& value, double by) {
            if (std::isfinite (value + by))
                value += by;
        };
        const auto seconds = slot->pieceStart / time.sampleRate;
        moveOn (time.samplePos, slot->pieceStart);
        if ((time.flags & timeFlag::nanosValid) != 0)
            moveOn (time.nanoSeconds, seconds * 1.0e9);
        if ((time.flags & timeFlag::ppqPosValid) != 0 && (time.flags & timeFlag::tempoValid) != 0)
            moveOn (time.ppqPos, seconds * time.tempo / 60.0);
        return reinterpret_cast<intptr_t> (&time);
    }

    Vst2HeldEvents events;

    std::atomic<Effect*> effect { nullptr };
    // The effect JUCE's wrapper names as it calls the host, from the instance's making until JUCE
    // has let it go, and the host's callback for it (none once the host has been told that the
    // instance is closed).
    std::atomic<const Effect*> jucesEffect { nullptr };
    std::atomic<HostCallback> hostCallback { nullptr };
    Instance* next = nullptr; // set before the entry is published, never changed after

private:
    static constexpr int32_t kJuceFirstBlockSize = 1024; // JUCE's wrapper's until the host sets one
    // Far beyond any host's block; JUCE's wrapper makes channels of twice the size it holds.
    static constexpr int32_t kLargestBlockSize = 1 << 16;

    // A block size as JUCE gets it: one of 0 or less is unknown, and the instance goes on as JUCE
    // does before the host sets one; one past any host's is processed in pieces of the largest.
    static int32_t blockSizeForJuce (intptr_t value) noexcept
    {
        return value <= 0 ? kJuceFirstBlockSize : (int32_t) std::min<intptr_t> (value, kLargestBlockSize);
    }

    // What the host asked, or what JUCE holds.
    struct State
    {
        bool on = false;
        float sampleRate = 44100.0f; // JUCE's wrapper's until the host sets one
        int32_t blockSize = kJuceFirstBlockSize;

        bool sameRateAs (const State& other) const noexcept
        {
            return std::memcmp (&sampleRate, &other.sampleRate, sizeof (float)) == 0; // whatever the host sent
        }
    };

    // The speaker layout a host asked for, copied: its pointers do not outlive its call.
    struct Layout
    {
        bool asked = false, hasInput = false, hasOutput = false;
        SpeakerArrangement input, output;
        uint64_t seq = 0, answeredSeq = 0;
        intptr_t answer = 0;

        static void copy (const void* from, SpeakerArrangement& to) noexcept
        {
            const auto* bytes = static_cast<const unsigned char*> (from);
            to = {};
            std::memcpy (&to.type, bytes + offsetof (SpeakerArrangement, type), sizeof (to.type));
            std::memcpy (&to.numChannels, bytes + offsetof (SpeakerArrangement, numChannels), sizeof (to.numChannels));
            const auto described = (size_t) std::clamp (to.numChannels, 0, 8);
            std::memcpy (to.speakers, bytes + offsetof (SpeakerArrangement, speakers), described * sizeof (to.speakers[0]));
        }
    };

    struct Precision
    {
        bool asked = false;
        intptr_t value = 0;
        uint64_t seq = 0, answeredSeq = 0;
        intptr_t answer = 0;
    };

    // Notes what the host asked; under the lock.
    uint64_t ask (int32_t code, intptr_t value, void* ptr, float opt)
    {
        const auto seq = ++askedSeq;
        switch (code)
        {
            case opcode::mainsChanged:
                asked.on = value != 0;
                switchAsked = true;
                if (value != 0)
                    neverSwitchedOn.store (false, std::memory_order_relaxed);
                break;
            case opcode::setSampleRate: asked.sampleRate = opt; break;
            case opcode::setBlockSize: asked.blockSize = blockSizeForJuce (value); break;
            case opcode::setProcessPrecision:
                precision.asked = true;
                precision.value = value;
                precision.seq = seq;
                break;
            case opcode::setSpeakerArrangement:
                layout.asked = true;
                layout.seq = seq;
                layout.hasInput = value != 0;
                layout.hasOutput = ptr != nullptr;
                if (layout.hasInput)
                    Layout::copy (reinterpret_cast<const void*> (value), layout.input);
                if (layout.hasOutput)
                    Layout::copy (ptr, layout.output);
                break;
            default: break;
        }
        return seq;
    }

    intptr_t keep (std::unique_lock<std::mutex>& held, int32_t code)
    {
        // The host takes the instance for closed once its close returns: nothing more of it
        // reaches the host (the rest of a switch under way, a block's further pieces, JUCE's close).
        if (code == opcode::close)
        {
            hostCallback.store (nullptr, std::memory_order_release);
            closesKept.fetch_add (1, std::memory_order_release);
        }
        kept = true;
        held.unlock();
        wakeTheMaker();
        return code == opcode::setSpeakerArrangement || code == opcode::setProcessPrecision || code == opcode::close ? 1 : 0;
    }

    // Makes what was asked up to `seq`, unless another thread's making of it does; false when that
    // cannot be done by the bound: a making under way that does not end, or a block that stays in.
    bool make (std::unique_lock<std::mutex>& held, uint64_t seq, Clock::time_point giveUpAt)
    {
        if (! changed.wait_until (held, giveUpAt, [&] { return madeSeq >= seq || ! making; }))
            return false;
        if (madeSeq >= seq)
        {
            kept = kept && (madeSeq != askedSeq || closing);
            return true;
        }
        if (closing || ! holdTheAudioSideOff (held, giveUpAt))
            return false;

        while (madeSeq != askedSeq && ! closing)
        {
            auto step = takeStep();
            held.unlock();
            makeInJuce (step);
            held.lock();
            madeSeq = step.seq;
            if (step.layout.asked)
            {
                layout.answeredSeq = step.layout.seq;
                layout.answer = step.layout.answer;
            }
            if (step.precision.asked)
            {
                precision.answeredSeq = step.precision.seq;
                precision.answer = step.precision.answer;
            }
        }

        letTheAudioSideIn (held);
        if (madeSeq == askedSeq && ! closing)
            kept = false;
        return madeSeq >= seq;
    }

    // Becomes the one thread that switches the instance and holds the audio side off until the
    // calls inside have come out, by the bound; under the lock, with nothing else making.
    bool holdTheAudioSideOff (std::unique_lock<std::mutex>& held, Clock::time_point giveUpAt)
    {
        making = true;
        maker = std::this_thread::get_id();
        held.unlock();
        heldOff.store (true, std::memory_order_seq_cst);
        const bool out = callsCameOutBy (giveUpAt);
        held.lock();
        if (! out)
            letTheAudioSideIn (held);
        return out;
    }

    void letTheAudioSideIn (std::unique_lock<std::mutex>&)
    {
        heldOff.store (false, std::memory_order_seq_cst);
        making = false;
        maker = {};
        changed.notify_all();
    }

    // What one pass of the maker brings JUCE to: the state asked, and the calls JUCE answers itself.
    struct Step
    {
        uint64_t seq = 0;
        State asked;
        bool switchAsked = false;
        Layout layout;
        Precision precision;
    };

    Step takeStep()
    {
        Step step { askedSeq, asked, switchAsked, layout, precision };
        switchAsked = layout.asked = precision.asked = false;
        return step;
    }

    // With the audio side held off. A layout or precision reaches JUCE as the host's call would
    // have: after a switch-off and before a switch-on that come with it.
    void makeInJuce (Step& step)
    {
        const auto juce = juceDispatcher.load (std::memory_order_relaxed);
        const bool restart = made.on
                             && (step.switchAsked || ! step.asked.on || ! step.asked.sameRateAs (made)
                                 || step.asked.blockSize != made.blockSize);
        if (restart)
        {
            juceOn.store (false, std::memory_order_relaxed);
            juce (owner, opcode::mainsChanged, 0, 0, nullptr, 0.0f);
            made.on = false;
        }
        if (! step.asked.sameRateAs (made))
        {
            made.sampleRate = step.asked.sampleRate;
            juce (owner, opcode::setSampleRate, 0, 0, nullptr, made.sampleRate);
        }
        if (step.asked.blockSize != made.blockSize)
        {
            made.blockSize = step.asked.blockSize;
            juce (owner, opcode::setBlockSize, 0, made.blockSize, nullptr, 0.0f);
        }
        if (step.precision.asked)
            step.precision.answer = juce (owner, opcode::setProcessPrecision, 0, step.precision.value, nullptr, 0.0f);
        if (step.layout.asked)
            step.layout.answer = juce (owner, opcode::setSpeakerArrangement, 0,
                                       step.layout.hasInput ? reinterpret_cast<intptr_t> (&step.layout.input) : 0,
                                       step.layout.hasOutput ? &step.layout.output : nullptr, 0.0f);
        if (step.asked.on && ! made.on)
        {
            juce (owner, opcode::mainsChanged, 0, 1, nullptr, 0.0f);
            made.on = true;
            preparedSize.store (made.blockSize, std::memory_order_relaxed);
            juceOn.store (true, std::memory_order_relaxed);
        }
    }

    // With no call of the audio side inside and none able to begin; the entry then goes to a later
    // instance.
    intptr_t closeInJuce (int32_t index, intptr_t value, void* ptr, float opt)
    {
        const auto juce = juceDispatcher.load (std::memory_order_relaxed);
        auto* closed = owner;
        // Another instance may be made at the same address once this one is gone, but not while
        // this call is made: let go of the address in it.
        const auto result = callAsMessageThread ([&] {
            const auto answer = juce (closed, opcode::close, index, value, ptr, opt);
            jucesEffect.store (nullptr, std::memory_order_release);
            return answer;
        });
        {
            std::unique_lock<std::mutex> held (lock);
            kept = false;
            letTheAudioSideIn (held);
        }
        inUse.store (false, std::memory_order_release);
        stopTheMakerWithNoInstanceOpen();
        return result;
    }

    // The slot of a thread inside an audio call of this instance, or none. Only that thread puts its
    // id in a slot or takes it out, so it always finds its own slot right, whatever other threads do.
    ThreadInside* slotOf (std::thread::id thread) noexcept
    {
        for (auto& slot : threadsInside)
            if (slot.thread.load (std::memory_order_relaxed) == thread)
                return &slot;
        return nullptr;
    }

    bool hasAudioCallOn (std::thread::id thread) noexcept { return slotOf (thread) != nullptr; }

    // Acquires what the slot's last thread left in it, so that the rest of the slot is this one's.
    ThreadInside* claimSlotFor (std::thread::id thread) noexcept
    {
        for (auto& slot : threadsInside)
            if (std::thread::id none; slot.thread.compare_exchange_strong (none, thread, std::memory_order_acquire, std::memory_order_relaxed))
                return &slot;
        return nullptr; // more threads inside at once than a host has reason to use (see threadsInside)
    }

    // Whether every call of the audio side has come out, by the given time at the latest. A block
    // comes out within its own length, or much later (held by its host): the pauses grow.
    bool callsCameOutBy (Clock::time_point giveUpAt) const noexcept
    {
        auto pause = std::chrono::microseconds (50);
        for (int tries = 0; callsInside.load (std::memory_order_seq_cst) != 0; ++tries)
        {
            if (tries < 100)
            {
                std::this_thread::yield();
            }
            else if (Clock::now() < giveUpAt)
            {
                std::this_thread::sleep_for (pause);
                pause = std::min (pause * 2, std::chrono::microseconds (5000));
            }
            else
            {
                return false;
            }
        }
        return true;
    }

    // The audio side's view.
    std::atomic<bool> inUse { false }, heldOff { false }, juceOn { false }, neverSwitchedOn { true };
    std::atomic<int> callsInside { 0 };
    std::atomic<int32_t> preparedSize { kJuceFirstBlockSize }, numOutputs { 0 };

    // A thread inside an audio call of this instance, and the host's position as the piece of its
    // block in JUCE sees it. Only the thread whose id is in the slot reads or writes the rest.
    struct ThreadInside
    {
        std::atomic<std::thread::id> thread {};
        int32_t pieceStart = 0;
        TimeInfo time {};
    };

    // A slot per thread inside an audio call of this instance. A host that processes on two
    // threads at once breaks the rules, but one id shared by the two calls would be put back
    // wrong when they end in the other order, and from then on every switch asked on the thread
    // it named would be kept for later. A thread inside a call that found no slot free looks like
    // one outside: its switch waits for its own call, and is kept when the bound runs out.
    static constexpr size_t kThreadSlots = 4;
    std::array<ThreadInside, kThreadSlots> threadsInside {};
    static_assert (std::atomic<std::thread::id>::is_always_lock_free);

    // The host's side: what it asked, what JUCE holds, and who is bringing the one to the other.
    // Held only to note or copy these, never across a call into JUCE or the host.
    std::mutex lock;
    std::condition_variable changed; // a making ended or made a step
    Effect* owner = nullptr;
    State asked, made;
    // A switch off or on since the last step: JUCE goes off where it is on, and on again if asked,
    // as it would for the host's calls one by one (its switch-on while on prepares again too).
    bool switchAsked = false;
    Layout layout;
    Precision precision;
    uint64_t askedSeq = 0, madeSeq = 0;
    bool making = false, closing = false, kept = false;
    std::thread::id maker;
};

// Every instance's entry, found from the audio thread without a lock: a list that only grows, whose
// entries go to later instances once theirs have closed.
class Instances
{
public:
    // As the module is unloaded.
    ~Instances()
    {
        for (auto* entry = first.exchange (nullptr, std::memory_order_acq_rel); entry != nullptr;)
            delete std::exchange (entry, entry->next);
    }

    bool adopt (Effect* effect, HostCallback host)
    {
        for (auto* entry = first.load (std::memory_order_acquire); entry != nullptr; entry = entry->next)
            if (entry->adopt (effect, host))
                return true;

        auto* entry = new (std::nothrow) Instance();
        if (entry == nullptr)
            return false;
        entry->adopt (effect, host);
        entry->next = first.load (std::memory_order_relaxed);
        while (! first.compare_exchange_weak (entry->next, entry, std::memory_order_release, std::memory_order_relaxed))
        {
        }
        return true;
    }

    Instance* find (const Effect* effect) const
    {
        if (effect == nullptr)
            return nullptr; // not the host's: free entries and those of closed instances name none
        for (auto* entry = first.load (std::memory_order_acquire); entry != nullptr; entry = entry->next)
            if (entry->effect.load (std::memory_order_acquire) == effect)
                return entry;
        return nullptr;
    }

    // The entry of the instance whose effect JUCE's wrapper names, or none for one without an
    // entry (yet).
    Instance* ofJucesEffect (const Effect* effect) const
    {
        if (effect != nullptr)
            for (auto* entry = first.load (std::memory_order_acquire); entry != nullptr; entry = entry->next)
                if (entry->jucesEffect.load (std::memory_order_acquire) == effect)
                    return entry;
        return nullptr;
    }

    bool anyOpen() const
    {
        for (auto* entry = first.load (std::memory_order_acquire); entry != nullptr; entry = entry->next)
            if (entry->isOpen())
                return true;
        return false;
    }

    void finishKeptCloses()
    {
        for (auto* entry = first.load (std::memory_order_acquire); entry != nullptr; entry = entry->next)
            entry->finishAKeptClose();
    }

    bool makeWhatWasKept()
    {
        bool allMade = true;
        for (auto* entry = first.load (std::memory_order_acquire); entry != nullptr; entry = entry->next)
            allMade = entry->makeWhatWasKept() && allMade;
        return allMade;
    }

private:
    std::atomic<Instance*> first { nullptr };
};

// The entry's own thread, which makes what host calls kept for later. JUCE's timers would run
// beside no editor on JUCE's own thread, but while an editor exists only inside the host's idle
// calls, which a host may make seldom or stop; a kept rate must not wait for them. It runs while an
// instance of the module is open (one whose close is kept included), so that nothing of the
// module's stays behind once the host has closed them all and lets the module go. It sleeps until a
// call keeps something, and while something stays kept (a block the host never lets go) tries
// again after a pause that grows to kLongestPause.
class Maker
{
public:
    ~Maker() { stop (false); }

    // As an instance is made, on the host's thread.
    void start()
    {
        std::thread ending;
        {
            const std::lock_guard<std::mutex> guard (lock);
            if (thread.joinable() && ! stopping)
                return;
            ending = std::move (thread);
        }
        if (ending.joinable())
            ending.join(); // on its way out, with nothing left to make

        const std::lock_guard<std::mutex> guard (lock);
        if (thread.joinable())
            return;
        stopping = false;
        running = true;
        try
        {
            thread = std::thread ([this] {
                run();
                const std::lock_guard<std::mutex> ended (lock);
                running = false;
                changed.notify_all();
            });
        }
        catch (...)
        {
            running = false; // without it, what is kept waits for the host's next switch
        }
    }

    // From any thread, the audio thread too.
    void wake()
    {
        {
            const auto held = lockWithoutSleeping (lock);
            due = true;
        }
        changed.notify_all();
    }

    // Ends the thread: as the module goes, or once no instance is open (unless one was made
    // meanwhile). Called on the thread itself, it ends after its pass; on another, that waits.
    void stop (bool onlyWithNoInstanceOpen);

    // Ends the thread as the process ends; whether it has ended. The thread may be held in a call
    // of the host's for as long as the host likes (waiting for a lock the host holds while it
    // ends the process): past kLongestWait it is left to end with the process.
    bool stopAtTheProcessEnd();

private:
    static constexpr auto kFirstPause = std::chrono::milliseconds (20), kLongestPause = std::chrono::milliseconds (1000);

    void run();

    // Whether the calling thread, the maker's, is to end: stopped, or another started since.
    bool ends() const { return stopping || thread.get_id() != std::this_thread::get_id(); }

    std::mutex lock;
    std::condition_variable changed;
    bool due = false, stopping = false, running = false;
    std::thread thread;
};

// Where the module stands in its going; constant-initialised and never destroyed, so it can be read
// by whichever part of the going comes first.
enum class ModuleStage
{
    notMade,
    made,
    unloading, // the library goes, or the process ends: what was kept is being made
    gone       // its statics are destroyed: nothing more reaches JUCE
};
std::atomic<ModuleStage> moduleStage { ModuleStage::notMade };

// The module's instances and its maker. As the module goes, the maker stops first, and a close it
// had still to make is made then: JUCE's threads, which an instance keeps going, must not outlive
// the module's code. That has to be done while all of JUCE's statics still stand (freeing the last
// instance shuts JUCE down, which reaches them), and statics go in the reverse order of their
// making, JUCE's made after these among them. A host that unloads the library runs its
// destructor functions first, and then its statics: letTheModuleGoWithTheLibrary, below, finishes
// the closes there. At the process's exit the statics go first, and destructor functions after:
// then JUCE can no longer be shut down, and a kept instance stays as one its host never closed does.
//
// At the process's exit the maker is waited for no longer than the bound: a host may end the
// process while its callback, in which the maker is held, waits for a lock the ending thread
// holds. Past it the maker is left to end with the process, and what was kept stays so: nothing
// else goes into JUCE beside it. An unload cannot leave it: the maker would come back into code
// no longer there.
struct Module
{
    Instances instances;
    Maker maker;

    Module() { moduleStage.store (ModuleStage::made, std::memory_order_release); }

    // As the library goes its destructor functions have stopped the maker already, so this is
    // the process's end.
    ~Module()
    {
        moduleStage.store (ModuleStage::gone, std::memory_order_release);
        maker.stopAtTheProcessEnd();
    }

    void finishWhatWasKept (bool atTheProcessEnd)
    {
        if (atTheProcessEnd)
        {
            if (! maker.stopAtTheProcessEnd())
                return;
        }
        else
        {
            maker.stop (false);
        }
        instances.finishKeptCloses();
    }
};

Module& module()
{
    static Module theModule;
    return theModule;
}

void letTheModuleGo (bool atTheProcessEnd)
{
    auto stage = ModuleStage::made;
    if (moduleStage.compare_exchange_strong (stage, ModuleStage::unloading, std::memory_order_acq_rel))
        module().finishWhatWasKept (atTheProcessEnd);
}

// Does its work only as the library is unloaded: at the process's exit the statics, ~Module among
// them, have gone by then.
__attribute__ ((destructor)) void letTheModuleGoWithTheLibrary() { letTheModuleGo (false); }

// At the process's exit the maker may be making a close kept for later while statics go, so before
// it first tries to make one it has the exit call letTheModuleGo: that runs before every static
// made until then goes, JUCE's that the close reaches among them. As the library is unloaded it
// runs after letTheModuleGoWithTheLibrary, and does nothing.
void letTheModuleGoAtExit (void*) { letTheModuleGo (true); }

void haveTheExitLetTheModuleGo()
{
    static uint32_t closesSeen = 0; // the maker's alone
    const auto kept = closesKept.load (std::memory_order_acquire);
    if (kept == closesSeen)
        return;
    closesSeen = kept;
    abi::__cxa_atexit (letTheModuleGoAtExit, nullptr, &__dso_handle);
}

Instances& instances() { return module().instances; }

void wakeTheMaker() { module().maker.wake(); }

void stopTheMakerWithNoInstanceOpen() { module().maker.stop (true); }

void Maker::run()
{
    std::unique_lock<std::mutex> held (lock);
    std::chrono::milliseconds pause = kFirstPause;
    for (;;)
    {
        changed.wait (held, [this] { return due || ends(); });
        if (ends())
            return;
        due = false;
        if (moduleStage.load (std::memory_order_acquire) != ModuleStage::made)
            return; // the module goes: its going makes what is left, or leaves it to the process's end
        held.unlock();
        haveTheExitLetTheModuleGo();
        const bool allMade = instances().makeWhatWasKept();
        held.lock();
        if (allMade)
        {
            pause = kFirstPause;
        }
        else if (! changed.wait_for (held, pause, [this] { return ends(); }))
        {
            due = true;
            pause = std::min (pause * 2, kLongestPause);
        }
    }
}

bool Maker::stopAtTheProcessEnd()
{
    std::unique_lock<std::mutex> held (lock);
    stopping = true;
    changed.notify_all();
    if (! thread.joinable() || thread.get_id() == std::this_thread::get_id())
        return ! thread.joinable();
    const bool ended = changed.wait_for (held, kLongestWait, [this] { return ! running; });
    auto ending = std::move (thread);
    held.unlock();
    if (ended)
        ending.join();
    else
        ending.detach();
    return ended;
}

void Maker::stop (bool onlyWithNoInstanceOpen)
{
    std::thread ending;
    {
        // Under the lock, so that an instance made meanwhile either is seen here or starts the
        // thread again after this.
        const std::lock_guard<std::mutex> guard (lock);
        if (onlyWithNoInstanceOpen && instances().anyOpen())
            return;
        stopping = true;
        if (thread.get_id() != std::this_thread::get_id())
            ending = std::move (thread);
    }
    changed.notify_all();
    if (ending.joinable())
        ending.join();
}

bool switchesTheInstance (int32_t code)
{
    switch (code)
    {
        case opcode::mainsChanged:
        case opcode::setSampleRate:
        case opcode::setBlockSize:
        case opcode::setSpeakerArrangement:
        case opcode::setProcessPrecision:
            return true;
        default:
            return false;
    }
}

intptr_t dispatch (Effect* effect, int32_t code, int32_t index, intptr_t value, void* ptr, float opt)
{
    if (effect == nullptr)
        return 0; // JUCE's would look for its wrapper there

    if (code == opcode::close || code == opcode::processEvents || switchesTheInstance (code))
    {
        auto* instance = instances().find (effect);
        if (instance == nullptr)
            return 0; // closed: what the host names is gone, or going
        if (code == opcode::close)
            return instance->closeCall (index, value, ptr, opt);
        if (code != opcode::processEvents)
            return instance->switchCall (code, value, ptr, opt);
        instance->events.keep (ptr);
        return 1;
    }

    const auto juce = juceDispatcher.load (std::memory_order_relaxed);
    if (runsAsMessageThread (code, index, value))
        return callAsMessageThread ([&] { return juce (effect, code, index, value, ptr, opt); });
    return juce (effect, code, index, value, ptr, opt);
}

template <typename Sample>
void outputSilence (int32_t numOutputs, Sample** outputs, int32_t frames)
{
    if (outputs == nullptr || frames <= 0)
        return;
    for (int32_t channel = 0; channel < numOutputs; ++channel)
        if (outputs[channel] != nullptr)
            std::fill_n (outputs[channel], frames, Sample {});
}

template <typename Sample>
using JuceProcess = void (*) (Effect*, Sample**, Sample**, int32_t);

// A block goes to JUCE in pieces no longer than the processor was prepared for: JUCE's wrapper
// would hand a longer one to the processor whole, and where the host gives it no output buffers of
// their own it copies the block into channels of twice the size prepared. Each piece points at the
// host's channels from its first sample on, so buffers the host shares between channels stay
// shared alike; it gets the MIDI events that fall in it (a piece ends early where JUCE's list
// would have no room for more, see Vst2HeldEvents) and sees the host's position moved on to its
// first sample (Instance::positionForThisThread), so that what follows the song's position (grains
// on the beat) goes on as in blocks of the prepared size. A block that fits goes whole, with the
// host's own channel tables and position.
template <typename Sample>
bool processInPieces (Instance& instance, Instance::AudioCall& call, Effect* effect, Sample** inputs, Sample** outputs,
                      int32_t frames, JuceProcess<Sample> juceProcess)
{
    constexpr int32_t kMaxChannels = 64;
    const auto numInputs = effect->numInputs, numOutputs = effect->numOutputs;
    const bool channelsFit = numInputs >= 0 && numOutputs >= 0 && numInputs <= kMaxChannels && numOutputs <= kMaxChannels
                             && (numInputs == 0 || inputs != nullptr) && (numOutputs == 0 || outputs != nullptr);

    Vst2HeldEvents::Block events (instance.events);
    const auto toJuce = juceDispatcher.load (std::memory_order_relaxed);
    const auto longest = instance.preparedBlockSize();
    std::array<Sample*, kMaxChannels> pieceInputs {}, pieceOutputs {};
    for (int32_t start = 0, end = 0; start < frames; start = end)
    {
        end = events.piece (start, frames, longest);
        if (start == 0 && end == frames)
        {
            if (auto* list = events.list())
                toJuce (effect, opcode::processEvents, 0, 0, list, 0.0f);
            juceProcess (effect, inputs, outputs, frames);
            return true;
        }
        if (! channelsFit)
            return false;
        if (auto* list = events.list())
            toJuce (effect, opcode::processEvents, 0, 0, list, 0.0f);
        for (int32_t c = 0; c < numInputs; ++c)
            pieceInputs[(size_t) c] = inputs[c] != nullptr ? inputs[c] + start : nullptr;
        for (int32_t c = 0; c < numOutputs; ++c)
            pieceOutputs[(size_t) c] = outputs[c] != nullptr ? outputs[c] + start : nullptr;
        call.pieceStartsAt (start);
        juceProcess (effect, pieceInputs.data(), pieceOutputs.data(), end - start);
    }
    return true;
}

template <typename Sample>
void processThroughGate (Effect* effect, Sample** inputs, Sample** outputs, int32_t frames, JuceProcess<Sample> juceProcess)
{
    auto* instance = instances().find (effect);
    if (instance == nullptr)
        return; // closed: nothing of it may be touched

    Instance::AudioCall call (*instance, effect);
    if (call.mayEnterJuce() && instance->juceIsOn() && processInPieces (*instance, call, effect, inputs, outputs, frames, juceProcess))
        return;

    if (call.isOurs())
    {
        const Vst2HeldEvents::Block dropped (instance->events);
        if (call.mayEnterJuce() && ! instance->juceIsOn())
            instance->switchOnForABlock();
    }
    outputSilence (instance->outputCount(), outputs, frames);
}

void processReplacing (Effect* effect, float** inputs, float** outputs, int32_t frames)
{
    processThroughGate (effect, inputs, outputs, frames, juceProcessReplacing.load (std::memory_order_relaxed));
}

void processDoubleReplacing (Effect* effect, double** inputs, double** outputs, int32_t frames)
{
    processThroughGate (effect, inputs, outputs, frames, juceProcessDoubleReplacing.load (std::memory_order_relaxed));
}
} // namespace

// JUCE's entry point (not exported; see the JUCE patches in cmake/patches).
extern "C" Effect* juce_VSTPluginEntryPoint (HostCallback);

namespace
{
// The host of the instance made last: JUCE's wrapper asks it questions before the instance has an
// entry (its version, with no effect named).
std::atomic<HostCallback> newestHost { nullptr };

// The host callback JUCE's wrapper is given: it calls the host through the entry, which lets
// nothing of an instance reach the host once the host has been told that the instance is closed,
// and answers for the host where a piece of a long block asks for the position.
intptr_t callTheHost (Effect* effect, int32_t code, int32_t index, intptr_t value, void* ptr, float opt)
{
    if (moduleStage.load (std::memory_order_acquire) == ModuleStage::gone)
        return 0; // the process is ending, with an instance its host never closed
    auto* instance = instances().ofJucesEffect (effect);
    const auto host = instance != nullptr ? instance->hostCallback.load (std::memory_order_acquire)
                                          : newestHost.load (std::memory_order_acquire);
    if (host == nullptr)
        return 0;
    const auto answer = host (effect, code, index, value, ptr, opt);
    return code == hostOpcode::getTime && instance != nullptr ? instance->positionForThisThread (answer) : answer;
}

Effect* createInstance (HostCallback host)
{
    auto* effect = callAsMessageThread ([host] {
        newestHost.store (host, std::memory_order_release);
        return juce_VSTPluginEntryPoint (callTheHost);
    });
    if (effect == nullptr || effect->dispatcher == nullptr)
        return effect;

    juceDispatcher.store (effect->dispatcher, std::memory_order_relaxed);
    if (effect->processReplacing != nullptr)
        juceProcessReplacing.store (effect->processReplacing, std::memory_order_relaxed);
    if (effect->processDoubleReplacing != nullptr)
        juceProcessDoubleReplacing.store (effect->processDoubleReplacing, std::memory_order_relaxed);

    // An instance without an entry would have its calls reach JUCE ungated: it is not handed out.
    if (! instances().adopt (effect, host))
    {
        const auto juce = effect->dispatcher;
        callAsMessageThread ([&] { return juce (effect, opcode::close, 0, 0, nullptr, 0.0f); });
        return nullptr;
    }

    effect->dispatcher = dispatch;
    if (effect->processReplacing != nullptr)
        effect->processReplacing = processReplacing;
    if (effect->processDoubleReplacing != nullptr)
        effect->processDoubleReplacing = processDoubleReplacing;
    module().maker.start();
    return effect;
}
} // namespace

// The two names hosts look up; older hosts ask for main.
extern "C" __attribute__ ((visibility ("default"))) Effect* VSTPluginMain (HostCallback host)
{
    return createInstance (host);
}

extern "C" __attribute__ ((visibility ("default"))) Effect* orvVst2MainEntry (HostCallback host) __asm__ ("main");

extern "C" Effect* orvVst2MainEntry (HostCallback host)
{
    return createInstance (host);
}
