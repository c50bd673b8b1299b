#pragma once

#include <clap/entry.h>
#include <clap/plugin-factory.h>

#include <string>

// A .clap file opened as a host opens it: loaded, its entry initialised with the file's path and
// its plug-in factory fetched. The entry is deinitialised and the file closed on destruction, so
// every instance made from it must be gone by then.
class ClapModule
{
public:
    // Throws std::runtime_error when the file cannot be loaded or offers no usable entry.
    explicit ClapModule (std::string path);
    ~ClapModule();

    ClapModule (const ClapModule&) = delete;
    ClapModule& operator= (const ClapModule&) = delete;

    const clap_plugin_entry_t* entry() const noexcept { return pluginEntry; }
    const clap_plugin_factory_t* factory() const noexcept { return pluginFactory; }
    const std::string& path() const noexcept { return modulePath; }

    // The descriptor of the first plug-in the factory offers, or null.
    const clap_plugin_descriptor_t* firstDescriptor() const noexcept;

private:
    std::string modulePath;
    void* handle = nullptr;
    const clap_plugin_entry_t* pluginEntry = nullptr;
    bool entryInitialised = false;
    const clap_plugin_factory_t* pluginFactory = nullptr;
};
