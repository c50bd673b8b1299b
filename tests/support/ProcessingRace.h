#pragma once

// A host whose audio thread processes block after block while another of its threads changes the
// instance's settings, as hosts may: nothing in the plug-in formats keeps the two apart.

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <thread>
#include <vector>

// A sample a reverb fed with quiet noise may give out: finite and far from a blow-up.
inline bool isSaneSample (float sample)
{
    return std::isfinite (sample) && std::abs (sample) <= 100.0f;
}

// How many samples of a block's channels are not.
inline int insaneSamples (const std::vector<std::vector<float>>& channels)
{
    int count = 0;
    for (const auto& channel : channels)
        for (const float sample : channel)
            count += isSaneSample (sample) ? 0 : 1;
    return count;
}

// Runs `processBlock` on a thread of its own, over and over, and, once it has been through a few
// blocks, `changeOnce (i)` for i from 0 to `changes` - 1 on the calling thread, 2 ms apart. Gives
// how many blocks the audio thread had processed by the last change (fewer than 4: it never got
// going, and nothing was changed).
inline int processWhileChanging (const std::function<void()>& processBlock, const std::function<void (int)>& changeOnce, int changes)
{
    std::atomic<bool> done { false };
    std::atomic<int> blocks { 0 };
    std::thread audio ([&]
                       {
                           while (! done)
                           {
                               processBlock();
                               ++blocks;
                           }
                       });

    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds (20);
    while (blocks < 4 && std::chrono::steady_clock::now() < bound)
        std::this_thread::yield();
    for (int i = 0; i < changes && blocks >= 4; ++i)
    {
        changeOnce (i);
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    const int blocksDuringChanges = blocks;
    done = true;
    audio.join();
    return blocksDuringChanges;
}
