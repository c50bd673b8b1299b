/*
 * Two tests drive the CLAP module through host behaviour a stress run needs. In the first, each
 * run picks a new rate and activates. An audio thread then processes randomised blocks while the
 * main thread saves and loads state. The main thread joins that thread and deactivates before the
 * next run. The two threads share only the atomic flags `failed` and `audioDone`. The block and
 * sample counters, and `failure`, are written by the audio thread and read only after its join.
 * The second test creates, processes one block with and destroys a hundred instances.
 */
#include "ClapTestSupport.h"

#include <atomic>
#include <iostream>
#include <random>
#include <thread>

// What the VST3 and VST2 go through in tests/host/StressTest.cpp, as a CLAP host does it: every
// parameter automated every block, block sizes from 1 to 4096, the rate changed between runs
// (deactivate, activate), blocks the host skips as its bypass, the side-chain port connected or
// not, the state saved and loaded on the main thread while the audio thread processes, and a
// hundred instances made and destroyed.
namespace
{
// The largest size equals kStressMaxFrames, so the fixed buffers and the activate call cover every
// size drawn here.
constexpr uint32_t kStressBlockSizes[] = { 1, 2, 3, 7, 64, 511, 4096 };
constexpr double kStressRates[] = { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 };
constexpr uint32_t kStressMaxFrames = 4096;
constexpr int kStressRuns = 24;
constexpr int kStressBlocksPerRun = 300;
// A sample counts as a failure if it is non-finite or its magnitude exceeds this bound.
constexpr float kStressBound = 1.0e5f; // see tests/host/StressTest.cpp

// Stereo main, side-chain and output storage of kStressMaxFrames each. The pointer arrays aim into
// this object's own vectors, which are never resized after construction, so the object is built
// where it is used.
struct StressBuffers
{
    StressBuffers()
    {
        for (int c = 0; c < 2; ++c)
        {
            main[c].assign (kStressMaxFrames, 0.0f);
            side[c].assign (kStressMaxFrames, 0.0f);
            out[c].assign (kStressMaxFrames, 0.0f);
            mainPointers[c] = main[c].data();
            sidePointers[c] = side[c].data();
            outPointers[c] = out[c].data();
        }
        // The fields are channel data, no 64-bit data, two channels, zero latency and a zero
        // constant mask. Only the count set in clap_process_t decides whether inputs[1] is seen.
        inputs[0] = { mainPointers, nullptr, 2, 0, 0 };
        inputs[1] = { sidePointers, nullptr, 2, 0, 0 };
        outputs[0] = { outPointers, nullptr, 2, 0, 0 };
    }

    std::vector<float> main[2], side[2], out[2];
    float* mainPointers[2] {};
    float* sidePointers[2] {};
    float* outPointers[2] {};
    clap_audio_buffer_t inputs[2] {};
    clap_audio_buffer_t outputs[1] {};
};
} // namespace

TEST (OrvClapStress, KeepsOutputFiniteUnderRandomHostBehaviour)
{
    ClapHost host;
    ClapInstance instance (host);
    ASSERT_NE (instance.plugin, nullptr);
    auto* plugin = instance.plugin;
    const auto parameters = instance.instance.parameters();
    ASSERT_GT (parameters.size(), 200u);

    // A fixed seed makes every run of the test draw the same rates, side-chain pattern and per-run
    // seeds, so a failure reproduces.
    std::mt19937 random (0x5eed13);

    int64_t blocks = 0, skipped = 0, parameterChanges = 0, samples = 0;
    int rateChanges = 0, stateRoundTrips = 0;
    std::atomic<bool> failed { false };
    std::string failure;
    std::vector<char> earlierState;
    double rate = 0.0;

    for (int run = 0; run < kStressRuns && ! failed; ++run)
    {
        // The draw repeats until it differs from the last rate. The first run starts from 0.0,
        // which the table never holds, so its first draw stands; 24 runs count 23 rate changes.
        double newRate = rate;
        while (newRate == rate)
            newRate = kStressRates[random() % std::size (kStressRates)];
        if (rate > 0.0)
            ++rateChanges;
        rate = newRate;

        ASSERT_TRUE (plugin->activate (plugin, rate, 1, kStressMaxFrames));
        const bool sideChainConnected = run % 2 == 0;
        // Drawn on the main thread so the audio thread seeds a generator of its own; the two
        // threads never share one std::mt19937.
        const auto seed = random();

        std::atomic<bool> audioDone { false };
        // Everything but the seed is captured by reference, which holds only because audio.join()
        // runs before these locals leave the loop body.
        std::thread audio ([&, seed] {
            std::mt19937 r (seed);
            const auto u = [&r] { return std::uniform_real_distribution<double> (0.0, 1.0) (r); };
            StressBuffers buffers;
            ClapInputEvents in;
            ClapOutputEvents out;
            // Room for one value event per parameter plus a possible note.
            in.reserve (parameters.size() + 4);
            ClapTimeline timeline;
            bool hostBypass = false;
            plugin->start_processing (plugin);

            for (int b = 0; b < kStressBlocksPerRun && ! failed; ++b)
            {
                const uint32_t frames = kStressBlockSizes[r() % std::size (kStressBlockSizes)];
                // A CLAP host bypasses a plug-in by not calling it; the tail picks up afterwards.
                if (r() % (hostBypass ? 8 : 24) == 0)
                    hostBypass = ! hostBypass;
                if (hostBypass)
                {
                    ++skipped;
                    continue;
                }

                in.clear();
                out.values.clear();
                for (const auto& p : parameters)
                {
                    // A uniform value across the range. A stepped parameter is rounded, e.g. a 0
                    // to 3 range with a draw of 0.6 gives 1.8 and then 2.
                    double v = p.min_value + u() * (p.max_value - p.min_value);
                    if ((p.flags & CLAP_PARAM_IS_STEPPED) != 0)
                        v = std::round (v);
                    // The offset modulo frames keeps every event inside the block; a 1-frame block
                    // puts all of them at 0.
                    in.addParamValue ((uint32_t) (r() % frames), p.id, v);
                    ++parameterChanges;
                }
                if (r() % 4 == 0)
                    in.addNote ((uint32_t) (r() % frames), CLAP_EVENT_NOTE_ON, 0, (int16_t) (r() % 128), u());

                // One block in eight is at full scale, the rest at 0.3.
                const float level = r() % 8 == 0 ? 1.0f : 0.3f;
                for (int c = 0; c < 2; ++c)
                    for (uint32_t i = 0; i < frames; ++i)
                    {
                        buffers.main[c][i] = level * (float) (u() * 2.0 - 1.0);
                        buffers.side[c][i] = (float) (u() - 0.5);
                    }

                if (r() % 16 == 0)
                    timeline.playing = ! timeline.playing;
                timeline.tempoBpm = r() % 32 == 0 ? 20.0 + u() * 280.0 : timeline.tempoBpm;
                // Built before the advance, so the transport describes the block's first sample.
                // For example, 4096 frames at 48000 Hz and 120 bpm add 0.0853 s and 0.171 beats.
                const auto transport = makeClapTransport (timeline);
                timeline.beats += frames / rate * timeline.tempoBpm / 60.0;
                timeline.seconds += frames / rate;

                clap_process_t block {};
                block.steady_time = samples;
                block.frames_count = frames;
                block.transport = &transport;
                block.audio_inputs = buffers.inputs;
                // A count of 1 hides inputs[1], so odd runs process with the side-chain
                // disconnected.
                block.audio_inputs_count = sideChainConnected ? 2 : 1;
                block.audio_outputs = buffers.outputs;
                block.audio_outputs_count = 1;
                block.in_events = in.get();
                block.out_events = out.get();
                plugin->process (plugin, &block);
                ++blocks;
                samples += frames;

                for (int c = 0; c < 2; ++c)
                    for (uint32_t i = 0; i < frames; ++i)
                    {
                        const float s = buffers.out[c][i];
                        // Only the first bad sample wins the exchange, so `failure` is written
                        // once; later bad samples still set nothing.
                        if ((! std::isfinite (s) || std::abs (s) > kStressBound) && ! failed.exchange (true))
                            failure = "run " + std::to_string (run) + " at " + std::to_string (rate) + " Hz, block "
                                      + std::to_string (b) + " of " + std::to_string (frames) + ": " + std::to_string (s);
                    }
            }
            plugin->stop_processing (plugin);
            audioDone = true;
        });

        // The main thread saves and loads the state meanwhile, and runs the host's main loop.
        while (! audioDone)
        {
            // Odd round trips load a state captured on an earlier round trip instead of the fresh
            // one. `earlierState` is refreshed every seventh round trip and carries over between
            // runs. A failed save breaks the loop, and the join then waits for the audio thread to
            // finish its blocks.
            auto state = instance.instance.saveState();
            EXPECT_TRUE (state.has_value());
            if (! state.has_value())
                break;
            const bool useEarlier = stateRoundTrips % 2 == 1 && ! earlierState.empty();
            EXPECT_TRUE (instance.instance.loadState (useEarlier ? earlierState : *state));
            if (stateRoundTrips % 7 == 0)
                earlierState = *state;
            ++stateRoundTrips;
            host.runMainThreadWork (plugin);
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
        audio.join();
        // Deactivated only after the join, so the plug-in is never deactivated while it processes.
        plugin->deactivate (plugin);
        host.runMainThreadWork (plugin);
    }

    std::cout << "[stress CLAP] blocks " << blocks << " (skipped by the host " << skipped << "), samples " << samples
              << ", parameter changes " << parameterChanges << ", rate changes " << rateChanges << ", state round trips "
              << stateRoundTrips << std::endl;
    EXPECT_FALSE (failed) << failure;
}

TEST (OrvClapStress, CreatesAndDestroysAHundredInstances)
{
    ClapHost host;
    // Shared by all hundred instances. Only the main input is refilled, with 0.25 for 256 frames;
    // the side-chain stays at its constructed zeros.
    StressBuffers buffers;
    ClapInputEvents in;
    ClapOutputEvents out;

    for (int i = 0; i < 100; ++i)
    {
        ClapInstance instance (host);
        ASSERT_NE (instance.plugin, nullptr) << "instance " << i;
        auto* plugin = instance.plugin;
        ASSERT_TRUE (plugin->activate (plugin, 48000.0, 1, kStressMaxFrames));
        plugin->start_processing (plugin);

        for (int c = 0; c < 2; ++c)
            std::fill (buffers.main[c].begin(), buffers.main[c].begin() + 256, 0.25f);
        clap_process_t block {};
        block.frames_count = 256;
        block.audio_inputs = buffers.inputs;
        // Both inputs are connected, with no transport and no events, and steady_time is left at
        // its zero.
        block.audio_inputs_count = 2;
        block.audio_outputs = buffers.outputs;
        block.audio_outputs_count = 1;
        block.in_events = in.get();
        block.out_events = out.get();
        plugin->process (plugin, &block);
        for (int c = 0; c < 2; ++c)
            for (int s = 0; s < 256; ++s)
                ASSERT_TRUE (std::isfinite (buffers.out[c][(size_t) s])) << "instance " << i;

        plugin->stop_processing (plugin);
        plugin->deactivate (plugin);
        // Serves host work the instance queued before it is destroyed at the end of the iteration.
        host.runMainThreadWork (plugin);
    }
}
