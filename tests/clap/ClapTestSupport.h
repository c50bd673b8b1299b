#pragma once

// What the CLAP test hosts share: an instance made by the test host, a block of audio buffers, a
// running transport and the streams of the state extension.

#include "tests/clap/ClapEvents.h"
#include "tests/clap/ClapModule.h"
#include "tests/clap/ClapTestHost.h"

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

// A plug-in instance, created and initialised by a test host, destroyed with the scope.
struct ClapInstance
{
    explicit ClapInstance (ClapTestHost& h) : host (h)
    {
        plugin = ClapModule::instance().factory()->create_plugin (ClapModule::instance().factory(), host.get(), kPluginId);

        if (plugin != nullptr && ! plugin->init (plugin))
        {
            plugin->destroy (plugin);
            plugin = nullptr;
        }
    }

    ~ClapInstance()
    {
        if (plugin != nullptr)
            plugin->destroy (plugin);
    }

    template <typename Extension>
    const Extension* extension (const char* id) const
    {
        return static_cast<const Extension*> (plugin->get_extension (plugin, id));
    }

    const clap_plugin_params_t* params() const { return extension<clap_plugin_params_t> (CLAP_EXT_PARAMS); }

    // Parameters are found by their display name, as a user would look for them.
    clap_param_info_t parameter (const std::string& name) const
    {
        auto* p = params();

        for (uint32_t i = 0; i < p->count (plugin); ++i)
        {
            clap_param_info_t info {};

            if (p->get_info (plugin, i, &info) && name == info.name)
                return info;
        }

        ADD_FAILURE() << "no parameter named " << name;
        return {};
    }

    double value (clap_id id) const
    {
        double v = -1.0;
        EXPECT_TRUE (params()->get_value (plugin, id, &v));
        return v;
    }

    std::string text (clap_id id, double v) const
    {
        char display[256] {};
        EXPECT_TRUE (params()->value_to_text (plugin, id, v, display, sizeof (display)));
        return display;
    }

    ClapTestHost& host;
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
    clap_event_transport_t t {};
    t.flags = CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_HAS_BEATS_TIMELINE | CLAP_TRANSPORT_HAS_SECONDS_TIMELINE
              | CLAP_TRANSPORT_HAS_TIME_SIGNATURE | CLAP_TRANSPORT_IS_PLAYING;
    t.song_pos_beats = (clap_beattime) std::llround (beats * (double) CLAP_BEATTIME_FACTOR);
    t.song_pos_seconds = (clap_sectime) std::llround (seconds * (double) CLAP_SECTIME_FACTOR);
    t.tempo = 120.0;
    t.bar_start = (clap_beattime) std::llround (std::floor (beats / 4.0) * 4.0 * (double) CLAP_BEATTIME_FACTOR);
    t.bar_number = (int32_t) std::floor (beats / 4.0);
    t.tsig_num = 4;
    t.tsig_denom = 4;
    return t;
}

// Streams of the state extension that move at most a few hundred bytes per call, as real
// hosts' streams may.
struct ClapOutStream
{
    ClapOutStream()
    {
        stream.ctx = this;
        stream.write = [] (const clap_ostream_t* s, const void* data, uint64_t size) -> int64_t
        {
            auto& bytes = static_cast<ClapOutStream*> (s->ctx)->bytes;
            const auto n = std::min<uint64_t> (size, 300);
            bytes.insert (bytes.end(), static_cast<const char*> (data), static_cast<const char*> (data) + n);
            return (int64_t) n;
        };
    }

    std::vector<char> bytes;
    clap_ostream_t stream {};
};

struct ClapInStream
{
    explicit ClapInStream (std::vector<char> data, bool fail = false) : bytes (std::move (data)), failing (fail)
    {
        stream.ctx = this;
        stream.read = [] (const clap_istream_t* s, void* buffer, uint64_t size) -> int64_t
        {
            auto& self = *static_cast<ClapInStream*> (s->ctx);

            if (self.failing)
                return -1;

            const auto n = std::min<uint64_t> ({ size, 777, (uint64_t) (self.bytes.size() - self.position) });
            std::memcpy (buffer, self.bytes.data() + self.position, n);
            self.position += n;
            return (int64_t) n;
        };
    }

    std::vector<char> bytes;
    size_t position = 0;
    bool failing;
    clap_istream_t stream {};
};

inline std::vector<char> saveState (const ClapInstance& instance)
{
    ClapOutStream out;
    EXPECT_TRUE (instance.extension<clap_plugin_state_t> (CLAP_EXT_STATE)->save (instance.plugin, &out.stream));
    return out.bytes;
}
