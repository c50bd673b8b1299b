#pragma once

// What the CLAP test hosts share: an instance made by the test host, a block of audio buffers, a
// running transport and the streams of the state extension.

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
inline constexpr uint32_t kMaxFrames = 512;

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

// Stereo main input, stereo side-chain and stereo output, filled with reproducible noise.
struct ClapAudioBlock
{
    ClapAudioBlock()
    {
        for (auto* set : { &mainIn, &sideIn, &out })
            for (auto& channel : *set)
                channel.assign (kMaxFrames, 0.0f);

        for (int c = 0; c < 2; ++c)
        {
            mainPointers[c] = mainIn[(size_t) c].data();
            sidePointers[c] = sideIn[(size_t) c].data();
            outPointers[c] = out[(size_t) c].data();
        }

        inputs[0] = { mainPointers, nullptr, 2, 0, 0 };
        inputs[1] = { sidePointers, nullptr, 2, 0, 0 };
        outputs[0] = { outPointers, nullptr, 2, 0, 0 };
    }

    void fillNoise (uint32_t frames)
    {
        for (uint32_t i = 0; i < frames; ++i)
            for (int c = 0; c < 2; ++c)
            {
                mainIn[(size_t) c][i] = 0.25f * nextNoise();
                sideIn[(size_t) c][i] = 0.1f * nextNoise();
                out[(size_t) c][i] = 12345.0f; // whatever was there before must not survive
            }
    }

    float nextNoise()
    {
        seed = seed * 1664525u + 1013904223u;
        return (float) (seed >> 8) / (float) (1u << 24) * 2.0f - 1.0f;
    }

    clap_process_t process (uint32_t frames, const clap_event_transport_t* transport, const ClapInputEvents& in,
                            const ClapOutputEvents& outEvents)
    {
        clap_process_t p {};
        p.steady_time = steadyTime;
        p.frames_count = frames;
        p.transport = transport;
        p.audio_inputs = inputs;
        p.audio_outputs = outputs;
        p.audio_inputs_count = 2;
        p.audio_outputs_count = 1;
        p.in_events = in.get();
        p.out_events = outEvents.get();
        steadyTime += frames;
        return p;
    }

    std::vector<float> mainIn[2], sideIn[2], out[2];
    float* mainPointers[2] {};
    float* sidePointers[2] {};
    float* outPointers[2] {};
    clap_audio_buffer_t inputs[2] {};
    clap_audio_buffer_t outputs[1] {};
    uint32_t seed = 1;
    int64_t steadyTime = 0;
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
