#include "PresetWalkHold.h"

#include <chrono>
#include <thread>

namespace
{
std::atomic<bool> armed { false };
std::atomic<bool> reachedOnce { false };
} // namespace

namespace presetwalkhold
{
void arm (bool on)
{
    if (on)
        reachedOnce = false;
    armed = on;
}

bool reached()
{
    return reachedOnce.load();
}
} // namespace presetwalkhold

// Found by the plug-in's weak reference: in a module the test program loads, through the program's
// exported symbols (see the tests' CMakeLists.txt); in a test linked with the plug-in's libraries,
// directly.
extern "C" __attribute__ ((visibility ("default"))) void orvPresetWalkEntered (int (*stopRequested) (void*), void* context)
{
    if (! armed.load())
        return;
    reachedOnce = true;
    const auto start = std::chrono::steady_clock::now();
    while (stopRequested (context) == 0 && std::chrono::steady_clock::now() - start < std::chrono::minutes (2))
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
}
