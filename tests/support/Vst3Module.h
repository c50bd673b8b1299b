#pragma once

// The built VST3 as a DAW loads it, with no JUCE on the host's side: the module opened once and
// kept for the process (JUCE keeps process-wide state that outlives an instance), and the audio
// component made through the module's factory. The including test defines ORV_VST3_PATH, the
// bundle's folder, and brings in the interfaces' IIDs (INIT_CLASS_IID with funknown.cpp) once.

#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"

#include <dlfcn.h>

#include <cstring>
#include <filesystem>
#include <string>

namespace orvtest
{
inline std::string vst3ModuleFile()
{
    const std::filesystem::path bundle (ORV_VST3_PATH);
    return (bundle / "Contents" / "x86_64-linux" / (bundle.stem().string() + ".so")).string();
}

inline void* loadedVst3Module()
{
    static void* module = [] {
        void* m = dlopen (vst3ModuleFile().c_str(), RTLD_NOW | RTLD_LOCAL);
        if (m != nullptr)
            if (auto entry = reinterpret_cast<bool (*) (void*)> (dlsym (m, "ModuleEntry")))
                entry (m);
        return m;
    }();
    return module;
}

/** A new audio component of the module, not yet initialised, or nullptr. */
inline Steinberg::Vst::IComponent* createVst3Component()
{
    using namespace Steinberg;
    void* module = loadedVst3Module();
    auto getFactory = module != nullptr ? reinterpret_cast<IPluginFactory* (*) ()> (dlsym (module, "GetPluginFactory")) : nullptr;
    auto* factory = getFactory != nullptr ? getFactory() : nullptr;
    for (int32 i = 0; factory != nullptr && i < factory->countClasses(); ++i)
    {
        PClassInfo info {};
        if (factory->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
        {
            Vst::IComponent* component = nullptr;
            factory->createInstance (info.cid, Vst::IComponent::iid, (void**) &component);
            return component;
        }
    }
    return nullptr;
}

/** An audio component of the module, initialised with no host context, and its processing
    interface; at the end it is switched off and let go, as a host does. processor is nullptr
    when the component could not be made or initialised. */
struct Vst3Instance
{
    Vst3Instance()
    {
        component = createVst3Component();
        if (component == nullptr || component->initialize (nullptr) != Steinberg::kResultOk)
            return;
        component->queryInterface (Steinberg::Vst::IAudioProcessor::iid, (void**) &processor);
    }

    ~Vst3Instance()
    {
        if (processor != nullptr)
        {
            processor->setProcessing (false);
            component->setActive (false);
            processor->release();
        }
        if (component != nullptr)
        {
            component->terminate();
            component->release();
        }
    }

    Vst3Instance (const Vst3Instance&) = delete;
    Vst3Instance& operator= (const Vst3Instance&) = delete;

    Steinberg::Vst::IComponent* component = nullptr;
    Steinberg::Vst::IAudioProcessor* processor = nullptr;
};
} // namespace orvtest
