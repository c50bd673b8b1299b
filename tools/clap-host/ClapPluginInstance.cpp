/*
 * Owns one plug-in made by a module's factory and tracks the active and processing states, so
 * calls follow CLAP's order: activate before start_processing, stop_processing before deactivate,
 * and both undone before destroy. The parameter and state helpers look up the extension on every
 * call and give empty results when it is missing or a call fails.
 */
#include "tools/clap-host/ClapPluginInstance.h"

#include "tools/clap-host/ClapStreams.h"

#include <utility>

ClapPluginInstance::ClapPluginInstance (const ClapModule& module, const clap_host_t* host, const char* pluginId)
{
    auto* factory = module.factory();

    // Without a factory the plug-in stays null, so operator bool reports false.
    if (factory == nullptr)
        return;

    plugin = factory->create_plugin (factory, host, pluginId);

    if (plugin != nullptr && ! plugin->init (plugin))
    {
        // A plug-in whose init failed is destroyed here and the pointer cleared, so the destructor
        // never calls into it.
        plugin->destroy (plugin);
        plugin = nullptr;
    }
}

ClapPluginInstance::~ClapPluginInstance()
{
    if (plugin == nullptr)
        return;

    // Both calls do nothing when their flag is already false, so destruction works from any state.
    stopProcessing();
    deactivate();
    plugin->destroy (plugin);
}

std::vector<clap_param_info_t> ClapPluginInstance::parameters() const
{
    std::vector<clap_param_info_t> list;
    auto* p = params();

    if (p == nullptr)
        return list;

    const auto count = p->count (plugin);
    list.reserve (count);

    for (uint32_t i = 0; i < count; ++i)
    {
        clap_param_info_t info {};

        // An entry whose get_info fails is skipped, so list positions can differ from the
        // plug-in's indices.
        if (p->get_info (plugin, i, &info))
            list.push_back (info);
    }

    return list;
}

std::optional<clap_param_info_t> ClapPluginInstance::findParameter (std::string_view name) const
{
    for (const auto& info : parameters())
    {
        const std::string_view module (info.module);

        // The plain name is checked first, and the first parameter in list order that matches is
        // returned. With module "Reverb/Early" and name "Size", "Reverb/Early/Size" matches: its
        // length 17 equals 12 + 1 + 4, the prefix equals the module, and a slash follows it.
        if (name == info.name
            || (! module.empty() && name.size() == module.size() + 1 + std::string_view (info.name).size()
                && name.substr (0, module.size()) == module && name[module.size()] == '/'
                && name.substr (module.size() + 1) == info.name))
            return info;
    }

    return std::nullopt;
}

std::optional<double> ClapPluginInstance::value (clap_id id) const
{
    auto* p = params();
    double v = 0.0;

    if (p == nullptr || ! p->get_value (plugin, id, &v))
        return std::nullopt;

    return v;
}

std::optional<std::string> ClapPluginInstance::text (clap_id id, double v) const
{
    auto* p = params();
    // The buffer is zeroed and its size passed to the plug-in, which bounds the text it writes.
    char display[256] {};

    if (p == nullptr || ! p->value_to_text (plugin, id, v, display, sizeof (display)))
        return std::nullopt;

    return std::string (display);
}

bool ClapPluginInstance::activate (double sampleRate, uint32_t minFrames, uint32_t maxFrames)
{
    // Activating again first deactivates, which also stops processing, so the new rate and frame
    // limits take effect.
    if (active)
        deactivate();

    active = plugin->activate (plugin, sampleRate, minFrames, maxFrames);
    return active;
}

void ClapPluginInstance::deactivate()
{
    if (! active)
        return;

    stopProcessing();
    plugin->deactivate (plugin);
    active = false;
}

bool ClapPluginInstance::startProcessing()
{
    // Starts only when active and not already processing; a second call returns true without
    // calling start_processing again.
    if (! processing && active)
        processing = plugin->start_processing (plugin);

    return processing;
}

void ClapPluginInstance::stopProcessing()
{
    if (! processing)
        return;

    plugin->stop_processing (plugin);
    processing = false;
}

std::optional<std::vector<char>> ClapPluginInstance::saveState() const
{
    auto* s = state();
    ClapMemoryOutStream out;

    if (s == nullptr || ! s->save (plugin, &out.stream))
        return std::nullopt;

    return std::move (out.bytes);
}

bool ClapPluginInstance::loadState (std::vector<char> chunk)
{
    auto* s = state();
    ClapMemoryInStream in (std::move (chunk));
    // Returns false when the plug-in has no state extension; the stream owns the chunk for the
    // length of the call.
    return s != nullptr && s->load (plugin, &in.stream);
}
