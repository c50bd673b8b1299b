/*
 * Loads a .clap library, resolves clap_entry, checks its version and initialises it with the
 * file's path. Every failure closes the library before throwing, because a destructor does not run
 * after a constructor throws. The destructor undoes the steps in reverse order.
 */
#include "tools/clap-host/ClapModule.h"

#include <dlfcn.h>

#include <stdexcept>
#include <utility>

ClapModule::ClapModule (std::string path)
    : modulePath (std::move (path))
{
    // RTLD_NOW makes any unresolved symbol fail here rather than at a later call; RTLD_LOCAL keeps
    // the plug-in's symbols out of later symbol lookups.
    handle = dlopen (modulePath.c_str(), RTLD_NOW | RTLD_LOCAL);

    if (handle == nullptr)
        throw std::runtime_error ("cannot open " + modulePath + ": " + dlerror());

    pluginEntry = static_cast<const clap_plugin_entry_t*> (dlsym (handle, "clap_entry"));

    if (pluginEntry == nullptr || ! clap_version_is_compatible (pluginEntry->clap_version))
    {
        dlclose (handle);
        throw std::runtime_error (modulePath + " has no clap_entry this host understands");
    }

    if (! pluginEntry->init (modulePath.c_str()))
    {
        dlclose (handle);
        throw std::runtime_error ("the clap_entry of " + modulePath + " failed to initialise");
    }

    entryInitialised = true;
    // The factory may be null; firstDescriptor and ClapPluginInstance both check for that.
    pluginFactory = static_cast<const clap_plugin_factory_t*> (pluginEntry->get_factory (CLAP_PLUGIN_FACTORY_ID));
}

ClapModule::~ClapModule()
{
    // deinit is called only when init succeeded.
    if (entryInitialised)
        pluginEntry->deinit();

    if (handle != nullptr)
        dlclose (handle);
}

const clap_plugin_descriptor_t* ClapModule::firstDescriptor() const noexcept
{
    if (pluginFactory == nullptr || pluginFactory->get_plugin_count (pluginFactory) == 0)
        return nullptr;

    return pluginFactory->get_plugin_descriptor (pluginFactory, 0);
}
