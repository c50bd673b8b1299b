#pragma once

#include <clap/entry.h>
#include <clap/plugin-factory.h>

#include <string>

// The built ORV-Nimbra.clap, opened once for the whole test run and closed at its end.
class ClapModule
{
public:
    static ClapModule& instance();

    const clap_plugin_entry_t* entry() const noexcept { return pluginEntry; }
    const clap_plugin_factory_t* factory() const noexcept { return pluginFactory; }
    const std::string& path() const noexcept { return modulePath; }

    ~ClapModule();

private:
    ClapModule();

    std::string modulePath;
    void* handle = nullptr;
    const clap_plugin_entry_t* pluginEntry = nullptr;
    const clap_plugin_factory_t* pluginFactory = nullptr;
};
