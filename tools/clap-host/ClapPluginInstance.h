#pragma once

#include "tools/clap-host/ClapModule.h"

#include <clap/ext/params.h>
#include <clap/ext/state.h>
#include <clap/host.h>
#include <clap/plugin.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One plug-in made by a module's factory and initialised; destroyed with this object (deactivated
// first when it was activated through this object). Use on the thread the host calls its main
// thread; start/stop processing and process() belong to the audio thread.
class ClapPluginInstance
{
public:
    // get() is null when the factory refuses the id or the plug-in's init fails.
    ClapPluginInstance (const ClapModule& module, const clap_host_t* host, const char* pluginId);
    ~ClapPluginInstance();

    ClapPluginInstance (const ClapPluginInstance&) = delete;
    ClapPluginInstance& operator= (const ClapPluginInstance&) = delete;

    const clap_plugin_t* get() const noexcept { return plugin; }
    explicit operator bool() const noexcept { return plugin != nullptr; }

    template <typename Extension>
    const Extension* extension (const char* id) const
    {
        return static_cast<const Extension*> (plugin->get_extension (plugin, id));
    }

    const clap_plugin_params_t* params() const { return extension<clap_plugin_params_t> (CLAP_EXT_PARAMS); }
    const clap_plugin_state_t* state() const { return extension<clap_plugin_state_t> (CLAP_EXT_STATE); }

    // Every parameter the plug-in lists, in its order; empty without the params extension.
    std::vector<clap_param_info_t> parameters() const;

    // A parameter found by its name, or by "module/name" as a host shows it in a tree.
    std::optional<clap_param_info_t> findParameter (std::string_view name) const;

    std::optional<double> value (clap_id id) const;
    std::optional<std::string> text (clap_id id, double value) const;

    bool activate (double sampleRate, uint32_t minFrames, uint32_t maxFrames);
    void deactivate();
    bool isActive() const noexcept { return active; }
    bool startProcessing();
    void stopProcessing();
    bool isProcessing() const noexcept { return processing; }

    // The plug-in's state chunk through the state extension; nothing when it has none or fails.
    std::optional<std::vector<char>> saveState() const;
    bool loadState (std::vector<char> chunk);

private:
    const clap_plugin_t* plugin = nullptr;
    bool active = false, processing = false;
};
