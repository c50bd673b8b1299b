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

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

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

namespace opcode
{
constexpr int32_t close = 1, setSampleRate = 10, setBlockSize = 11, mainsChanged = 12, editGetRect = 13, editOpen = 14,
                  editClose = 15, editIdle = 19, processEvents = 25, setSpeakerArrangement = 42, vendorSpecific = 50,
                  setProcessPrecision = 77;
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

// JUCE's VST2 wrapper only stores a sample rate or block size that the host sets, and hands it to
// the processor at the next switch-on. Hosts may set them after switching the plug-in on (Audacity
// switches on at 44.1 kHz, then sets the project's rate, then processes), which would leave every
// time and frequency of the reverb off by the ratio of the two rates. A new value while switched
// on therefore switches the instance off and on again, on the host's thread that set it, just as
// a host that sets it first would have.
//
// That thread need not be the audio thread, and nothing in VST 2.4 stops a host from processing on
// another thread meanwhile: switching off and on releases and prepares the processor, frees and
// makes again the wrapper's channel buffers and clears its list of MIDI events, all of which a
// block under way is using. Nor does JUCE's processing keep out of a switch by itself: before it
// takes any lock it reads whether this is the instance's first block since a switch-on and whether
// the instance is on, and a first block that finds it off switches it on, on the audio thread. A
// host that sets the rate and then the block size (as hosts do when the audio device changes) makes
// two switches in a row, and a block that begins between the second one's off and on would prepare
// the processor on the audio thread while the host's thread prepares it too.
//
// So every instance has a gate that the audio side passes (its two process functions, and the MIDI
// events the host hands over before a block): a call that comes while a switch is under way leaves
// JUCE alone (a block puts out silence, the events are dropped), and a switch waits until the calls
// already inside have come out before it touches anything, within a bound (see Switch). The host's
// calls that switch the instance or change what its blocks use (on and off, rate, block size,
// channel layout, precision) are switches of this kind, one at a time per instance, and so is its
// close, which frees everything a block in flight uses. The audio thread takes no lock and
// allocates nothing: a switch counts itself in and then reads the count of calls inside, a call
// counts itself in and then reads the count of switches, both in one total order (sequentially
// consistent), so one of the two always sees the other.
class Instance
{
public:
    // A call of the audio side, let into JUCE unless a switch is under way.
    class AudioCall
    {
    public:
        explicit AudioCall (Instance& i) : instance (i)
        {
            instance.callsInside.fetch_add (1, std::memory_order_seq_cst);
            admitted = instance.switches.load (std::memory_order_seq_cst) == 0;
            if (! admitted)
                instance.callsInside.fetch_sub (1, std::memory_order_release);
            else if (const auto thisThread = std::this_thread::get_id(); ! instance.hasAudioCallOn (thisThread))
                slot = instance.claimSlotFor (thisThread);
        }

        ~AudioCall()
        {
            if (! admitted)
                return;
            if (slot != nullptr)
                slot->store ({}, std::memory_order_relaxed);
            instance.callsInside.fetch_sub (1, std::memory_order_release);
        }

        bool isAdmitted() const noexcept { return admitted; }

        AudioCall (const AudioCall&) = delete;
        AudioCall& operator= (const AudioCall&) = delete;

    private:
        Instance& instance;
        bool admitted = false;
        std::atomic<std::thread::id>* slot = nullptr; // this thread's, when this is its outermost call
    };

    // A host call that switches the instance: the audio side stays out of JUCE for its length.
    // A host may make it from inside a call of the audio side on the same thread (from a callback
    // of JUCE's inside a block); waiting for that call to come out would never end, so then it
    // neither waits nor holds the audio side off: the host's call reaches JUCE as it is, and a new
    // rate or block size is left for a later call (needsSwitchOffAndOn).
    //
    // Any other switch waits, first for a switch under way on another thread, then for the calls
    // already inside, but not past kLongestWait for the two together: a host may hold a lock of its
    // own while it sets the rate and take the same lock in the question for the time that JUCE asks
    // inside every block, and a thread inside an audio call that found no slot free looks like one
    // outside, waiting for its own call; either wait would last for ever. Past the bound the switch
    // goes on as one from inside a block does: the host's call reaches JUCE as it is, and a new rate
    // or block size is left for the next call from outside. Unless it gave up on the other switch,
    // it stays counted in until the host's call returns, so blocks that begin meanwhile put out
    // silence. A call that itself changes what a block uses (on and off, channel layout,
    // precision) does not reach JUCE past the wait for a block, though: it would free or remake
    // under the block in flight what that block goes on using once the host lets it go.
    class Switch
    {
    public:
        explicit Switch (Instance& i) : instance (i)
        {
            if (instance.hasAudioCallOn (std::this_thread::get_id()))
                return;
            const auto giveUpAt = std::chrono::steady_clock::now() + kLongestWait;
            if (! instance.oneSwitchAtATime.try_lock_until (giveUpAt))
                return;
            counted = true;
            instance.switches.fetch_add (1, std::memory_order_seq_cst);
            callsAreOut = instance.callsCameOutBy (giveUpAt);
            blockStillInside = ! callsAreOut;
        }

        ~Switch()
        {
            if (! counted)
                return;
            instance.switches.fetch_sub (1, std::memory_order_release);
            instance.oneSwitchAtATime.unlock();
        }

        // Whether no call of the audio side is inside JUCE, nor can begin there, until this ends.
        bool holdsTheAudioSideOff() const noexcept { return callsAreOut; }
        // Whether it waited out its bound for a block in flight on another thread.
        bool leftABlockInside() const noexcept { return blockStillInside; }

        Switch (const Switch&) = delete;
        Switch& operator= (const Switch&) = delete;

    private:
        // A block that takes longer than this is not waiting for its audio: something holds it
        // that may be waiting for the switch in turn. The VST3 wrapper's set-up waits as long.
        static constexpr auto kLongestWait = std::chrono::seconds (2);

        Instance& instance;
        bool counted = false, callsAreOut = false, blockStillInside = false;
    };

    explicit Instance (Effect* e) : effect (e) {}

    // Notes what a host call set, and says whether the instance must be switched off and on for
    // it: a rate or block size that differs from those it was switched on with. One set from
    // inside a block is left to the next such call, or the next switch-on, from outside.
    bool needsSwitchOffAndOn (int32_t code, intptr_t value, float opt, bool canSwitch)
    {
        const std::lock_guard<std::mutex> lock (settingsLock);
        switch (code)
        {
            case opcode::mainsChanged:
                switchedOn = value != 0;
                switchedOnWith = set;
                return false;
            case opcode::setSampleRate: set.sampleRate = opt; break;
            case opcode::setBlockSize: set.blockSize = value; break;
            default: return false;
        }

        if (! switchedOn || set == switchedOnWith || ! canSwitch)
            return false;
        switchedOnWith = set;
        return true;
    }

    // For an instance made again in this entry after another closed.
    void startAfresh()
    {
        const std::lock_guard<std::mutex> lock (settingsLock);
        switchedOn = false;
        set = switchedOnWith = {};
        juceBlockSize.store (kJuceFirstBlockSize, std::memory_order_relaxed);
        juceSwitchedOnWith.store (0, std::memory_order_relaxed);
    }

    // Follows the block size that JUCE's wrapper holds and the one it last switched on with: the
    // processor is prepared for the latter, or, before any switch-on, for the former (JUCE switches
    // on by itself at the first block). Written while the audio side is held off, or by a call
    // that JUCE only stores.
    void noteSentToJuce (int32_t code, intptr_t value) noexcept
    {
        if (code == opcode::setBlockSize)
            juceBlockSize.store ((int32_t) value, std::memory_order_relaxed);
        else if (code == opcode::mainsChanged)
            juceSwitchedOnWith.store (value != 0 ? juceBlockSize.load (std::memory_order_relaxed) : 0, std::memory_order_relaxed);
    }

    int32_t preparedBlockSize() const noexcept
    {
        const auto switchedOnWithSize = juceSwitchedOnWith.load (std::memory_order_relaxed);
        return switchedOnWithSize != 0 ? switchedOnWithSize : juceBlockSize.load (std::memory_order_relaxed);
    }

    // The longest block JUCE takes whole: no longer than the processor was prepared for, nor than
    // the size the wrapper holds now, which sizes the channels it makes for a host without output
    // buffers of their own (twice that). The two differ when a size set from inside a block, or
    // past a switch's bound, reached JUCE without a switch off and on.
    int32_t longestWholeBlock() const noexcept
    {
        return std::min (preparedBlockSize(), juceBlockSize.load (std::memory_order_relaxed));
    }

    std::atomic<Effect*> effect;
    Instance* next = nullptr; // set before the entry is published, never changed after

private:
    // As the host set them; a value not set yet differs from any the host sets later.
    struct Settings
    {
        float sampleRate = 0.0f;
        intptr_t blockSize = 0;
        bool operator== (const Settings& other) const
        {
            return std::equal_to<float>() (sampleRate, other.sampleRate) && blockSize == other.blockSize;
        }
    };

    // Whether the thread is inside an audio call of this instance. Only that thread puts its id in
    // a slot or takes it out, so it always reads its own slot right, whatever other threads do.
    bool hasAudioCallOn (std::thread::id thread) const noexcept
    {
        return std::any_of (threadsInside.begin(), threadsInside.end(),
                            [thread] (const auto& slot) { return slot.load (std::memory_order_relaxed) == thread; });
    }

    std::atomic<std::thread::id>* claimSlotFor (std::thread::id thread) noexcept
    {
        for (auto& slot : threadsInside)
            if (std::thread::id none; slot.compare_exchange_strong (none, thread, std::memory_order_relaxed))
                return &slot;
        return nullptr; // more threads inside at once than a host has reason to use (see Switch)
    }

    // Whether every call of the audio side has come out, by the given time at the latest.
    bool callsCameOutBy (std::chrono::steady_clock::time_point giveUpAt) const noexcept
    {
        for (int tries = 0; callsInside.load (std::memory_order_seq_cst) != 0; ++tries)
        {
            if (tries < 100)
                std::this_thread::yield();
            else if (std::chrono::steady_clock::now() < giveUpAt)
                std::this_thread::sleep_for (std::chrono::microseconds (50));
            else
                return false;
        }
        return true;
    }

    std::atomic<int> switches { 0 }, callsInside { 0 };

    // A slot per thread inside an audio call of this instance. A host that hands MIDI over on one
    // thread while a block runs on another breaks the rules, but one id shared by the two calls
    // would be put back wrong when they end in the other order, and from then on every switch
    // asked on the thread it named would neither wait nor switch.
    static constexpr size_t kThreadSlots = 4;
    std::array<std::atomic<std::thread::id>, kThreadSlots> threadsInside {};
    static_assert (std::atomic<std::thread::id>::is_always_lock_free);

    std::recursive_timed_mutex oneSwitchAtATime; // recursive: JUCE's switch-on calls the host, which may call in again

    std::mutex settingsLock;
    bool switchedOn = false;
    Settings set, switchedOnWith;

    static constexpr int32_t kJuceFirstBlockSize = 1024; // JUCE's wrapper's until the host sets one
    std::atomic<int32_t> juceBlockSize { kJuceFirstBlockSize }, juceSwitchedOnWith { 0 };
};

// Every instance's entry, found from the audio thread without a lock: a list that only grows, whose
// entries go to later instances once theirs have closed.
class Instances
{
public:
    // As the module is unloaded; a host that calls in after that meets JUCE's wrapper alone.
    ~Instances()
    {
        for (auto* entry = first.exchange (nullptr, std::memory_order_acq_rel); entry != nullptr;)
            delete std::exchange (entry, entry->next);
    }

    void adopt (Effect* effect)
    {
        for (auto* entry = first.load (std::memory_order_acquire); entry != nullptr; entry = entry->next)
        {
            Effect* none = nullptr;
            if (entry->effect.compare_exchange_strong (none, effect, std::memory_order_acq_rel))
            {
                entry->startAfresh();
                return;
            }
        }

        auto* entry = new Instance (effect);
        entry->next = first.load (std::memory_order_relaxed);
        while (! first.compare_exchange_weak (entry->next, entry, std::memory_order_release, std::memory_order_relaxed))
        {
        }
    }

    Instance* find (const Effect* effect) const
    {
        for (auto* entry = first.load (std::memory_order_acquire); entry != nullptr; entry = entry->next)
            if (entry->effect.load (std::memory_order_acquire) == effect)
                return entry;
        return nullptr;
    }

    // Before JUCE frees the effect, so that an instance made at the same address later finds its own entry.
    void forget (const Effect* effect)
    {
        if (auto* entry = find (effect))
            entry->effect.store (nullptr, std::memory_order_release);
    }

private:
    std::atomic<Instance*> first { nullptr };
};

Instances& instances()
{
    static Instances all;
    return all;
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

intptr_t dispatchSwitch (Instance& instance, Effect* effect, int32_t code, int32_t index, intptr_t value, void* ptr, float opt)
{
    const auto juce = [&instance, toJuce = juceDispatcher.load (std::memory_order_relaxed)] (Effect* e, int32_t c, int32_t i, intptr_t v, void* p, float o)
    {
        const auto result = toJuce (e, c, i, v, p, o);
        instance.noteSentToJuce (c, v);
        return result;
    };
    const Instance::Switch theSwitch (instance);

    // Past the wait for a block, a call that frees or remakes what a block uses (JUCE's switch off
    // and on release and prepare the processor and free its channel tables; a layout or precision
    // change does as much) is refused rather than made under the block still in flight, which
    // shows JUCE on (or about to switch itself on at that block): nothing is noted, so the entry
    // still follows what JUCE holds. A rate or block size, which JUCE only stores, goes through
    // and waits for a later call.
    if (theSwitch.leftABlockInside() && code != opcode::setSampleRate && code != opcode::setBlockSize)
        return 0;

    const auto result = juce (effect, code, index, value, ptr, opt);

    if (instance.needsSwitchOffAndOn (code, value, opt, theSwitch.holdsTheAudioSideOff()))
    {
        juce (effect, opcode::mainsChanged, 0, 0, nullptr, 0.0f);
        juce (effect, opcode::mainsChanged, 0, 1, nullptr, 0.0f);
    }

    return result;
}

// JUCE frees the processor and the buffers a block in flight is using, so the close waits for
// such a block as a switch does, within the same bound; past it the close goes on, since a host
// that is still processing an instance it closes is beyond help. The entry is let go of before
// JUCE frees the effect, so that an instance made at the same address later finds its own entry;
// a block that begins after that meets JUCE's wrapper alone, as one after the close would.
intptr_t dispatchClose (Instance& instance, Effect* effect, int32_t index, intptr_t value, void* ptr, float opt)
{
    const auto juce = juceDispatcher.load (std::memory_order_relaxed);
    const Instance::Switch closing (instance);
    instances().forget (effect);
    return callAsMessageThread ([&] { return juce (effect, opcode::close, index, value, ptr, opt); });
}

intptr_t dispatch (Effect* effect, int32_t code, int32_t index, intptr_t value, void* ptr, float opt)
{
    const auto juce = juceDispatcher.load (std::memory_order_relaxed);

    if (switchesTheInstance (code) || code == opcode::processEvents || code == opcode::close)
    {
        if (auto* instance = instances().find (effect))
        {
            if (code == opcode::close)
                return dispatchClose (*instance, effect, index, value, ptr, opt);
            if (code != opcode::processEvents)
                return dispatchSwitch (*instance, effect, code, index, value, ptr, opt);

            const Instance::AudioCall call (*instance);
            return call.isAdmitted() ? juce (effect, code, index, value, ptr, opt) : 0;
        }
    }

    if (runsAsMessageThread (code, index, value))
        return callAsMessageThread ([&] { return juce (effect, code, index, value, ptr, opt); });

    return juce (effect, code, index, value, ptr, opt);
}

template <typename Sample>
void outputSilence (const Effect* effect, Sample** outputs, int32_t frames)
{
    if (outputs == nullptr || frames <= 0)
        return;
    for (int32_t channel = 0; channel < effect->numOutputs; ++channel)
        if (outputs[channel] != nullptr)
            std::fill_n (outputs[channel], frames, Sample {});
}

// A block longer than the processor was prepared for goes to JUCE in pieces of the prepared size
// (or of the wrapper's size now, where that is smaller; see longestWholeBlock):
// JUCE's wrapper would hand it to the processor whole, and where the host gives it no output
// buffers of their own it copies the block into channels of twice the size it holds. Each piece
// points at the host's channels from its first sample on, so buffers the host shares between
// channels stay shared alike. The MIDI events of the block went to JUCE before it, and reach the
// first piece; the host's position is the block's for every piece.
template <typename Sample>
bool processInPieces (Effect* effect, Sample** inputs, Sample** outputs, int32_t frames, int32_t piece,
                      void (*juceProcess) (Effect*, Sample**, Sample**, int32_t))
{
    constexpr int32_t kMaxChannels = 64;
    const auto numInputs = effect->numInputs, numOutputs = effect->numOutputs;
    if (piece <= 0 || numInputs < 0 || numOutputs < 0 || numInputs > kMaxChannels || numOutputs > kMaxChannels
        || (numInputs > 0 && inputs == nullptr) || (numOutputs > 0 && outputs == nullptr))
        return false;

    std::array<Sample*, kMaxChannels> pieceInputs {}, pieceOutputs {};
    // Stepped by the piece's own length, so that the sum never passes the block's (nor INT32_MAX).
    for (int32_t start = 0, length = 0; start < frames; start += length)
    {
        length = std::min (piece, frames - start);
        for (int32_t c = 0; c < numInputs; ++c)
            pieceInputs[(size_t) c] = inputs[c] != nullptr ? inputs[c] + start : nullptr;
        for (int32_t c = 0; c < numOutputs; ++c)
            pieceOutputs[(size_t) c] = outputs[c] != nullptr ? outputs[c] + start : nullptr;
        juceProcess (effect, pieceInputs.data(), pieceOutputs.data(), length);
    }
    return true;
}

template <typename Sample>
void processThroughGate (Effect* effect, Sample** inputs, Sample** outputs, int32_t frames, void (*juceProcess) (Effect*, Sample**, Sample**, int32_t))
{
    auto* instance = instances().find (effect);
    if (instance == nullptr)
    {
        juceProcess (effect, inputs, outputs, frames);
        return;
    }

    const Instance::AudioCall call (*instance);
    if (! call.isAdmitted())
    {
        outputSilence (effect, outputs, frames);
        return;
    }

    if (const auto longest = instance->longestWholeBlock(); frames > longest)
    {
        if (! processInPieces (effect, inputs, outputs, frames, longest, juceProcess))
            outputSilence (effect, outputs, frames);
        return;
    }

    juceProcess (effect, inputs, outputs, frames);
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
Effect* createInstance (HostCallback host)
{
    auto* effect = callAsMessageThread ([host] { return juce_VSTPluginEntryPoint (host); });

    if (effect != nullptr && effect->dispatcher != nullptr)
    {
        juceDispatcher.store (effect->dispatcher, std::memory_order_relaxed);
        instances().adopt (effect);
        effect->dispatcher = dispatch;

        if (effect->processReplacing != nullptr)
        {
            juceProcessReplacing.store (effect->processReplacing, std::memory_order_relaxed);
            effect->processReplacing = processReplacing;
        }
        if (effect->processDoubleReplacing != nullptr)
        {
            juceProcessDoubleReplacing.store (effect->processDoubleReplacing, std::memory_order_relaxed);
            effect->processDoubleReplacing = processDoubleReplacing;
        }
    }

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
