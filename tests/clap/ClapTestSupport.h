#pragma once

// What the CLAP test hosts share: an instance made by the test host, a block of audio buffers, a
// running transport and the streams of the state extension.

#include "tools/clap-host/ClapAudioBlock.h"
#include "tools/clap-host/ClapEvents.h"
#include "tools/clap-host/ClapHost.h"
#include "tools/clap-host/ClapModule.h"
#include "tools/clap-host/ClapPluginInstance.h"
#include "tools/clap-host/ClapStreams.h"
#include "tools/clap-host/ClapTransport.h"

#include <clap/ext/params.h>
#include <clap/ext/state.h>
#include <clap/process.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

inline constexpr const char* kPluginId = "com.orv-bilm-audio-line.orv-nimbra";
inline constexpr uint32_t kMaxFrames = ClapAudioBlock::capacity;

// The module under test (ORV_CLAP_FILE), opened once for the whole run and closed at its end.
inline ClapModule& testModule()
{
    static ClapModule module (ORV_CLAP_FILE);
    return module;
}

// A plug-in instance, created and initialised by a test host, destroyed with the scope.
struct ClapInstance
{
    explicit ClapInstance (ClapHost& h, const ClapModule& module = testModule())
        : host (h), instance (module, h.get(), kPluginId), plugin (instance.get())
    {
    }

    template <typename Extension>
    const Extension* extension (const char* id) const
    {
        return instance.extension<Extension> (id);
    }

    const clap_plugin_params_t* params() const { return instance.params(); }

    // Parameters are found by their display name, as a user would look for them.
    clap_param_info_t parameter (const std::string& name) const
    {
        if (auto info = instance.findParameter (name))
            return *info;

        ADD_FAILURE() << "no parameter named " << name;
        return {};
    }

    double value (clap_id id) const
    {
        const auto v = instance.value (id);
        EXPECT_TRUE (v.has_value());
        return v.value_or (-1.0);
    }

    std::string text (clap_id id, double v) const
    {
        const auto display = instance.text (id, v);
        EXPECT_TRUE (display.has_value());
        return display.value_or (std::string());
    }

    ClapHost& host;
    ClapPluginInstance instance;
    const clap_plugin_t* plugin = nullptr;
};

inline clap_event_transport_t playingTransport (double beats, double seconds)
{
    ClapTimeline timeline;
    timeline.beats = beats;
    timeline.seconds = seconds;
    timeline.barStartBeats = std::floor (beats / 4.0) * 4.0;
    timeline.barNumber = (int64_t) std::floor (beats / 4.0);
    return makeClapTransport (timeline);
}

// Streams of the state extension that move at most a few hundred bytes per call, as real
// hosts' streams may.
struct ClapOutStream : ClapMemoryOutStream
{
    ClapOutStream() : ClapMemoryOutStream (300) {}
};

struct ClapInStream : ClapMemoryInStream
{
    explicit ClapInStream (std::vector<char> data, bool fail = false) : ClapMemoryInStream (std::move (data), 777, fail) {}
};

inline std::vector<char> saveState (const ClapInstance& instance)
{
    ClapOutStream out;
    EXPECT_TRUE (instance.extension<clap_plugin_state_t> (CLAP_EXT_STATE)->save (instance.plugin, &out.stream));
    return out.bytes;
}
