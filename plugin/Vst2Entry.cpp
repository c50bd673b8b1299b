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

// Every instance of the module shares JUCE's one dispatcher function.
Dispatcher juceDispatcher = nullptr;

intptr_t dispatch (Effect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt)
{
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
