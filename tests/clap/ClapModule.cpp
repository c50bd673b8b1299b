/*
 * Opens the plug-in binary named by ORV_CLAP_FILE with dlopen, initialises its clap_entry and
 * fetches the plug-in factory; a failure at either step throws. The destructor undoes these steps
 * in reverse, calling deinit before dlclose.
 */
#include "tests/clap/ClapModule.h"

#include <dlfcn.h>

#include <stdexcept>

ClapModule& ClapModule::instance()
{
    // A function-local static, so the module is opened on the first call and closed at program
    // exit.
    static ClapModule module;
    return module;
}

ClapModule::ClapModule()
    : modulePath (ORV_CLAP_FILE)
{
    handle = dlopen (modulePath.c_str(), RTLD_NOW | RTLD_LOCAL);

    if (handle == nullptr)
        throw std::runtime_error (std::string ("cannot open ") + modulePath + ": " + dlerror());

    pluginEntry = static_cast<const clap_plugin_entry_t*> (dlsym (handle, "clap_entry"));

    if (pluginEntry == nullptr || ! pluginEntry->init (modulePath.c_str()))
        throw std::runtime_error ("clap_entry missing or its init failed");

    pluginFactory = static_cast<const clap_plugin_factory_t*> (pluginEntry->get_factory (CLAP_PLUGIN_FACTORY_ID));
}

ClapModule::~ClapModule()
{
    if (pluginEntry != nullptr)
        pluginEntry->deinit();

    if (handle != nullptr)
        dlclose (handle);
}
