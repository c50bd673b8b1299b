// The CLAP entry point: one factory offering this plug-in, every instance an OrvClapPlugin around
// the processor of createPluginFilter(). The identity comes from the plug-in target's settings, so
// the CLAP build names itself exactly as the VST3 and VST2 builds do.

#include "plugin/clap/OrvClapPlugin.h"

#include <clap/entry.h>
#include <clap/plugin-factory.h>
#include <clap/plugin-features.h>

#include <cstring>

namespace
{
constexpr const char* kPluginId = "com.orv-bilm-audio-line.orv-nimbra";

const char* const kFeatures[] { CLAP_PLUGIN_FEATURE_AUDIO_EFFECT, CLAP_PLUGIN_FEATURE_REVERB, nullptr };

const clap_plugin_descriptor_t kDescriptor {
    CLAP_VERSION_INIT,
    kPluginId,
    JucePlugin_Name,
    JucePlugin_Manufacturer,
    JucePlugin_ManufacturerWebsite,
    "",
    "",
    JucePlugin_VersionString,
    JucePlugin_Desc,
    const_cast<const char**> (kFeatures),
};

const clap_plugin_factory_t kFactory {
    [] (const clap_plugin_factory_t*) -> uint32_t { return 1; },
    [] (const clap_plugin_factory_t*, uint32_t index) -> const clap_plugin_descriptor_t*
    { return index == 0 ? &kDescriptor : nullptr; },
    [] (const clap_plugin_factory_t*, const clap_host_t* host, const char* pluginId) -> const clap_plugin_t*
    {
        if (host == nullptr || pluginId == nullptr || std::strcmp (pluginId, kPluginId) != 0
            || ! clap_version_is_compatible (host->clap_version))
            return nullptr;

        try
        {
            return (new OrvClapPlugin (*host, kDescriptor))->getClapPlugin();
        }
        catch (...)
        {
            return nullptr;
        }
    },
};

bool entryInit (const char*) { return true; }

void entryDeinit() {}

const void* entryGetFactory (const char* factoryId)
{
    return factoryId != nullptr && std::strcmp (factoryId, CLAP_PLUGIN_FACTORY_ID) == 0 ? &kFactory : nullptr;
}
} // namespace

extern "C" const clap_plugin_entry_t clap_entry { CLAP_VERSION_INIT, entryInit, entryDeinit, entryGetFactory };
