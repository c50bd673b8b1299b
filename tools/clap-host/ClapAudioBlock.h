/*
 * Provides one reusable CLAP process block: stereo main and side-chain inputs plus a stereo
 * output, each with 512 frames of owned storage. The constructor points the CLAP buffer
 * descriptors at that storage once. Later fills rewrite samples in place without reallocating, so
 * those pointers stay valid. The noise comes from a seeded generator, so every fresh block gives
 * the same sequence. process() builds the clap_process_t for one call and advances the steady
 * time.
 */
#pragma once

#include "tools/clap-host/ClapEvents.h"

#include <clap/process.h>

#include <algorithm>
#include <cstdint>
#include <vector>

// Stereo main input, stereo side-chain and stereo output, filled with reproducible noise or silence.
struct ClapAudioBlock
{
    // Upper bound on frames for every fill and process call; larger counts would write past the
    // buffers.
    static constexpr uint32_t capacity = 512;

    ClapAudioBlock()
    {
        for (auto* set : { &mainIn, &sideIn, &out })
            for (auto& channel : *set)
                channel.assign (capacity, 0.0f);

        for (int c = 0; c < 2; ++c)
        {
            mainPointers[c] = mainIn[(size_t) c].data();
            sidePointers[c] = sideIn[(size_t) c].data();
            outPointers[c] = out[(size_t) c].data();
        }

        // Two channels of 32-bit data, no 64-bit data, zero latency and no constant-channel flags.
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
                // This write runs only in fillNoise; fillSilence leaves the outputs alone.
                out[(size_t) c][i] = 12345.0f; // whatever was there before must not survive
            }
    }

    void fillSilence (uint32_t frames)
    {
        for (auto* set : { &mainIn, &sideIn })
            for (auto& channel : *set)
                std::fill (channel.begin(), channel.begin() + frames, 0.0f);
    }

    float nextNoise()
    {
        // Linear congruential step; the top 24 bits are scaled to [-1, 1). For example, seed 1
        // becomes 1015568748, shifted right by 8 gives 3967065, and that maps to about -0.527.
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
        // Each call stamps the current time and then advances it, so 256-frame blocks get 0, 256,
        // 512 and so on.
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
