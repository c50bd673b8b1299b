// The VST2 module's entry point: JUCE's, with the close of an instance run on the host's thread.
//
// On Linux JUCE's VST2 wrapper has a message thread of its own that dispatches whenever the host
// is not inside an editor call, and the instance's destructor waits for a lock that only the
// message thread can grant, while that thread may still be painting the instance's open editor.
// A host closing an instance from its GUI thread could so wait for ever, or see the editor
// painted while it goes. The close runs as the editor calls do: the host's thread is JUCE's
// message thread for its duration, and JUCE's own thread waits until it is over.

// JUCE's message-thread helpers for plug-ins need the X window system declarations.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX || JUCE_BSD
 #include <juce_audio_plugin_client/detail/juce_LinuxMessageThread.h>
#endif

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

// JUCE's entry point is built under this name (see plugin/CMakeLists.txt); this file exports the
// one hosts look up.
#undef VSTPluginMain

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

constexpr int32_t effectClose = 1;
constexpr int32_t effectSetSampleRate = 10;
constexpr int32_t effectSetBlockSize = 11;
constexpr int32_t effectMainsChanged = 12;

// Every instance of the module shares JUCE's one dispatcher function.
Dispatcher juceDispatcher = nullptr;

// JUCE's VST2 wrapper only stores a sample rate or block size that the host sets, and hands it to
// the processor at the next switch-on. Hosts may set them after switching the plug-in on (Audacity
// switches on at 44.1 kHz, then sets the project's rate, then processes), which would leave every
// time and frequency of the reverb off by the ratio of the two rates. A new value while switched
// on therefore switches the instance off and on again, on the host's thread that set it, just as
// a host that sets it first would have; VST 2.4 hosts make these calls between blocks.
class RateAndBlockSize
{
public:
    intptr_t dispatch (Effect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt)
    {
        const auto result = juceDispatcher (effect, opcode, index, value, ptr, opt);

        if (opcode == effectMainsChanged)
        {
            const std::lock_guard<std::mutex> lock (mutex);
            auto& instance = instances[effect];
            instance.switchedOn = value != 0;
            instance.switchedOnWith = instance.set;
            return result;
        }

        if (changedWhileSwitchedOn (effect, opcode, value, opt))
        {
            juceDispatcher (effect, effectMainsChanged, 0, 0, nullptr, 0.0f);
            juceDispatcher (effect, effectMainsChanged, 0, 1, nullptr, 0.0f);
        }

        return result;
    }

    static bool handles (int32_t opcode)
    {
        return opcode == effectMainsChanged || opcode == effectSetSampleRate || opcode == effectSetBlockSize;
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
    };

    bool changedWhileSwitchedOn (Effect* effect, int32_t opcode, intptr_t value, float opt)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        auto& instance = instances[effect];
        if (opcode == effectSetSampleRate)
            instance.set.sampleRate = opt;
        else
            instance.set.blockSize = value;

        if (! instance.switchedOn || instance.set == instance.switchedOnWith)
            return false;

        instance.switchedOnWith = instance.set;
        return true;
    }

    std::mutex mutex;
    std::map<Effect*, Instance> instances;
};

RateAndBlockSize& rateAndBlockSize()
{
    static RateAndBlockSize tracked;
    return tracked;
}

intptr_t dispatch (Effect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt)
{
    if (RateAndBlockSize::handles (opcode))
        return rateAndBlockSize().dispatch (effect, opcode, index, value, ptr, opt);
    if (opcode == effectClose)
        rateAndBlockSize().forget (effect);

#if JUCE_LINUX || JUCE_BSD
    if (opcode == effectClose)
    {
        // Declared in this order so the library outlives the loop when this is the last instance.
        const juce::ScopedJuceInitialiser_GUI library;
        const juce::SharedResourcePointer<juce::detail::HostDrivenEventLoop> hostThreadIsMessageThread;
        return juceDispatcher (effect, opcode, index, value, ptr, opt);
    }
#endif

    return juceDispatcher (effect, opcode, index, value, ptr, opt);
}
} // namespace

extern "C" Effect* orvJuceVSTPluginMain (HostCallback);

extern "C" __attribute__ ((visibility ("default"))) Effect* VSTPluginMain (HostCallback host)
{
    auto* effect = orvJuceVSTPluginMain (host);

    if (effect != nullptr && effect->dispatcher != nullptr)
    {
        juceDispatcher = effect->dispatcher;
        effect->dispatcher = dispatch;
    }

    return effect;
}
