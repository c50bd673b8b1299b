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

#include "core/Vst2ProcessorQuery.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX || JUCE_BSD
 #include <juce_audio_plugin_client/detail/juce_LinuxMessageThread.h>
#endif

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

namespace
{
// The start of the VST 2.4 effect structure: all this file reads or changes.
struct Effect;
using HostCallback = intptr_t (*) (Effect*, int32_t, int32_t, intptr_t, void*, float);
using Dispatcher = intptr_t (*) (Effect*, int32_t, int32_t, intptr_t, void*, float);

struct Effect
{
    int32_t magic;
    Dispatcher dispatcher;
};

namespace opcode
{
constexpr int32_t close = 1, setSampleRate = 10, setBlockSize = 11, mainsChanged = 12, editGetRect = 13, editOpen = 14,
                  editClose = 15, editIdle = 19, vendorSpecific = 50;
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

// Every instance of the module shares JUCE's one dispatcher function.
std::atomic<Dispatcher> juceDispatcher { nullptr };

// JUCE's VST2 wrapper only stores a sample rate or block size that the host sets, and hands it to
// the processor at the next switch-on. Hosts may set them after switching the plug-in on (Audacity
// switches on at 44.1 kHz, then sets the project's rate, then processes), which would leave every
// time and frequency of the reverb off by the ratio of the two rates. A new value while switched
// on therefore switches the instance off and on again, on the host's thread that set it, just as
// a host that sets it first would have.
//
// That thread need not be the audio thread, and nothing in VST 2.4 stops a host from processing on
// another thread meanwhile: switching off and on releases and prepares the processor and frees and
// makes again the wrapper's channel buffers, all of which a block under way is using. So the switch
// holds the processor's audio off: JUCE's processing takes the processor's callback lock and, while
// the processor is suspended, outputs silence and touches nothing else. Suspending takes the same
// lock, so it waits for a block under way to end. The audio thread takes no lock that it did not
// take before, and the switch holds that one only while it sets or clears the flag.
class RateAndBlockSize
{
public:
    intptr_t dispatch (Effect* effect, int32_t code, int32_t index, intptr_t value, void* ptr, float opt)
    {
        const auto juce = juceDispatcher.load (std::memory_order_relaxed);
        const auto result = juce (effect, code, index, value, ptr, opt);

        if (code == opcode::mainsChanged)
        {
            const std::lock_guard<std::mutex> lock (mutex);
            auto& instance = instances[effect];
            instance.switchedOn = value != 0;
            instance.switchedOnWith = instance.set;
            return result;
        }

        juce::AudioProcessor* processor = nullptr;
        if (changedWhileSwitchedOn (effect, code, value, opt, processor))
        {
            // One switch at a time: a second one would end the first one's hold as it ends its own.
            const std::lock_guard<std::mutex> oneAtATime (switching);
            const ProcessingHeldOff heldOff (processor);
            juce (effect, opcode::mainsChanged, 0, 0, nullptr, 0.0f);
            juce (effect, opcode::mainsChanged, 0, 1, nullptr, 0.0f);
        }

        return result;
    }

    static bool handles (int32_t code)
    {
        return code == opcode::mainsChanged || code == opcode::setSampleRate || code == opcode::setBlockSize;
    }

    // The processor behind a new instance, asked of it once.
    void adopt (Effect* effect, Dispatcher juceDispatch)
    {
        juce::AudioProcessor* processor = nullptr;
        if (juceDispatch (effect, orv::vst2query::kOpcode, orv::vst2query::kIndex, orv::vst2query::kValue, &processor, 0.0f) != 1)
            processor = nullptr;
        const std::lock_guard<std::mutex> lock (mutex);
        instances[effect].processor = processor;
    }

    void forget (Effect* effect)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        instances.erase (effect);
    }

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

    struct Instance
    {
        bool switchedOn = false;
        Settings set, switchedOnWith;
        juce::AudioProcessor* processor = nullptr;
    };

    class ProcessingHeldOff
    {
    public:
        explicit ProcessingHeldOff (juce::AudioProcessor* p) : processor (p != nullptr && ! p->isSuspended() ? p : nullptr)
        {
            if (processor != nullptr)
                processor->suspendProcessing (true);
        }

        ~ProcessingHeldOff()
        {
            if (processor != nullptr)
                processor->suspendProcessing (false);
        }

        ProcessingHeldOff (const ProcessingHeldOff&) = delete;
        ProcessingHeldOff& operator= (const ProcessingHeldOff&) = delete;

    private:
        juce::AudioProcessor* const processor; // null when someone else holds it off already
    };

    bool changedWhileSwitchedOn (Effect* effect, int32_t code, intptr_t value, float opt, juce::AudioProcessor*& processor)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        auto& instance = instances[effect];
        if (code == opcode::setSampleRate)
            instance.set.sampleRate = opt;
        else
            instance.set.blockSize = value;

        if (! instance.switchedOn || instance.set == instance.switchedOnWith)
            return false;

        instance.switchedOnWith = instance.set;
        processor = instance.processor;
        return true;
    }

    std::mutex mutex;
    std::mutex switching;
    std::map<Effect*, Instance> instances;
};

RateAndBlockSize& rateAndBlockSize()
{
    static RateAndBlockSize tracked;
    return tracked;
}

intptr_t dispatch (Effect* effect, int32_t code, int32_t index, intptr_t value, void* ptr, float opt)
{
    if (RateAndBlockSize::handles (code))
        return rateAndBlockSize().dispatch (effect, code, index, value, ptr, opt);
    if (code == opcode::close)
        rateAndBlockSize().forget (effect);

    const auto juce = juceDispatcher.load (std::memory_order_relaxed);

    if (runsAsMessageThread (code, index, value))
        return callAsMessageThread ([&] { return juce (effect, code, index, value, ptr, opt); });

    return juce (effect, code, index, value, ptr, opt);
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
        rateAndBlockSize().adopt (effect, effect->dispatcher);
        effect->dispatcher = dispatch;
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
