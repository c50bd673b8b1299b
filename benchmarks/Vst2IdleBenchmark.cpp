// What a loaded VST2 costs while nothing happens: a host of this program's own (the VST 2.4 binary
// interface, no framework) loads the module, makes three instances, switches them on and feeds
// them silence from an audio thread at real-time pace, opens no editor, and reads every thread of
// the process from /proc over a span of wall time: how often it went to sleep (voluntary context
// switches, so its wake-ups) and its share of one core. The host's own two threads (this one, which
// only sleeps, and the audio thread) are left out of the sums.
//
// It also times the calls that wait for the plug-in's message thread, so that a change to that
// thread can show that no call waits longer (median and worst of the repetitions):
//   message    from the return of effSetChunk until the host hears of it through
//              audioMasterUpdateDisplay, which the message thread sends: how soon a message posted
//              during the call is dispatched (0 when it came before the call returned)
//   edit idle  effEditIdle with no editor open: the message thread stopped, its messages dispatched
//              on the host's thread, the message thread started again
//   close      effClose of a fourth instance while the three stay
//
//   build/benchmarks/orv_vst2_idle_benchmark [seconds, default 10] [module, default the built one]
#include "tests/vst2/Vst24.h"

#include <dirent.h>
#include <dlfcn.h>
#include <unistd.h>
#include <sys/syscall.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

struct ThreadFigures
{
    std::string name;
    double cpuSeconds = 0.0;
    long long wakeups = 0;
};

std::string readFile (const std::string& path)
{
    std::ifstream in (path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::map<int, ThreadFigures> threadFigures()
{
    std::map<int, ThreadFigures> result;
    auto* dir = opendir ("/proc/self/task");
    if (dir == nullptr)
        return result;

    while (auto* entry = readdir (dir))
    {
        const int tid = std::atoi (entry->d_name);
        if (tid <= 0)
            continue;

        const auto task = "/proc/self/task/" + std::string (entry->d_name);
        ThreadFigures t;
        t.name = readFile (task + "/comm");
        t.name.erase (std::remove (t.name.begin(), t.name.end(), '\n'), t.name.end());
        t.cpuSeconds = std::atof (readFile (task + "/schedstat").c_str()) * 1e-9;
        std::istringstream status (readFile (task + "/status"));
        for (std::string line; std::getline (status, line);)
            if (line.rfind ("voluntary_ctxt_switches:", 0) == 0)
                t.wakeups = std::atoll (line.c_str() + line.find (':') + 1);
        result[tid] = t;
    }

    closedir (dir);
    return result;
}

int currentTid()
{
    return (int) syscall (SYS_gettid);
}

long long nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds> (Clock::now().time_since_epoch()).count();
}

std::atomic<int> displayUpdates { 0 };
std::atomic<long long> lastUpdateNs { 0 };

intptr_t hostCallback (vst24::AEffect*, int32_t opcode, int32_t, intptr_t, void*, float)
{
    switch (opcode)
    {
        case vst24::host::version: return 2400;
        case vst24::host::updateDisplay:
            lastUpdateNs = nowNs();
            ++displayUpdates;
            return 1;
        case vst24::host::getSampleRate: return 48000;
        case vst24::host::getBlockSize: return 512;
        default: return 0;
    }
}

constexpr int blockSize = 512;
constexpr double sampleRate = 48000.0;

struct Instance
{
    explicit Instance (vst24::EntryPoint entry) : effect (entry (hostCallback))
    {
        if (effect == nullptr)
            return;
        call (vst24::effect::open);
        call (vst24::effect::setSampleRate, 0, 0, nullptr, (float) sampleRate);
        call (vst24::effect::setBlockSize, 0, blockSize);
        call (vst24::effect::mainsChanged, 0, 1);
        call (vst24::effect::startProcess);
    }

    void close()
    {
        call (vst24::effect::stopProcess);
        call (vst24::effect::mainsChanged, 0, 0);
        call (vst24::effect::close);
        effect = nullptr;
    }

    intptr_t call (int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0.0f)
    {
        return effect->dispatcher (effect, opcode, index, value, ptr, opt);
    }

    vst24::AEffect* effect;
};

// Silence through every instance at the pace a sound card would ask for.
class AudioFeed
{
public:
    explicit AudioFeed (std::vector<Instance>& instances)
        : thread ([this, &instances]
                  {
                      tid = currentTid();
                      std::vector<std::vector<float>> channels (8, std::vector<float> (blockSize, 0.0f));
                      std::vector<float*> in, out;
                      for (int c = 0; c < 4; ++c)
                          in.push_back (channels[(size_t) c].data());
                      for (int c = 4; c < 8; ++c)
                          out.push_back (channels[(size_t) c].data());
                      const auto period = std::chrono::microseconds ((long long) (1.0e6 * blockSize / sampleRate));
                      auto next = Clock::now();
                      while (running)
                      {
                          for (auto& instance : instances)
                          {
                              for (int c = 0; c < 4; ++c)
                                  std::fill (channels[(size_t) c].begin(), channels[(size_t) c].end(), 0.0f);
                              instance.effect->processReplacing (instance.effect, in.data(), out.data(), blockSize);
                          }
                          next += period;
                          std::this_thread::sleep_until (next);
                      }
                  })
    {
        while (tid == 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    ~AudioFeed()
    {
        running = false;
        thread.join();
    }

    std::atomic<int> tid { 0 };

private:
    std::atomic<bool> running { true };
    std::thread thread;
};

struct Spread
{
    double medianMs = 0.0, worstMs = 0.0;
};

Spread spread (std::vector<double> ms)
{
    if (ms.empty())
        return {};
    std::sort (ms.begin(), ms.end());
    return { ms[ms.size() / 2], ms.back() };
}
} // namespace

int main (int argc, char** argv)
{
    const int seconds = argc > 1 ? std::max (1, std::atoi (argv[1])) : 10;
    const std::string path = argc > 2 ? argv[2] : ORV_VST2_PATH;

    // Settings and presets of a fresh user, removed again at the end.
    char home[] = "/tmp/orv-vst2-idle-XXXXXX";
    if (mkdtemp (home) == nullptr)
        return 1;
    setenv ("HOME", home, 1);
    unsetenv ("XDG_CONFIG_HOME");

    auto* module = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr)
    {
        std::fprintf (stderr, "cannot open %s: %s\n", path.c_str(), dlerror());
        return 1;
    }
    const auto entry = reinterpret_cast<vst24::EntryPoint> (dlsym (module, "VSTPluginMain"));
    if (entry == nullptr)
        return 1;

    std::vector<Instance> instances;
    for (int i = 0; i < 3; ++i)
    {
        instances.emplace_back (entry);
        if (instances.back().effect == nullptr)
            return 1;
    }

    {
        AudioFeed feed (instances);
        std::this_thread::sleep_for (std::chrono::seconds (2));

        const auto before = threadFigures();
        const auto start = Clock::now();
        std::this_thread::sleep_for (std::chrono::seconds (seconds));
        const auto wall = std::chrono::duration<double> (Clock::now() - start).count();
        const auto after = threadFigures();

        std::printf ("%s\nthree instances switched on, silence, no editor; %d s\n", path.c_str(), seconds);
        std::printf ("%-6s %-34s %12s %14s\n", "tid", "thread", "wake-ups/s", "% of a core");
        double wakeups = 0.0, share = 0.0;
        for (const auto& [tid, t] : after)
        {
            if (tid == (int) getpid() || tid == feed.tid)
                continue;
            const auto it = before.find (tid);
            const auto w = (double) (t.wakeups - (it != before.end() ? it->second.wakeups : 0)) / wall;
            const auto s = 100.0 * (t.cpuSeconds - (it != before.end() ? it->second.cpuSeconds : 0.0)) / wall;
            wakeups += w;
            share += s;
            std::printf ("%-6d %-34s %12.1f %14.3f\n", tid, t.name.c_str(), w, s);
        }
        std::printf ("%-41s %12.1f %14.3f\n", "the plug-in's threads", wakeups, share);

        // A state chunk of the first instance, set again and again.
        void* data = nullptr;
        const auto size = instances[0].call (vst24::effect::getChunk, 0, 0, &data);
        const std::vector<char> chunk ((const char*) data, (const char*) data + std::max<intptr_t> (size, 0));
        std::vector<double> message, idle, close;
        for (int i = 0; i < 50 && ! chunk.empty(); ++i)
        {
            auto copy = chunk;
            const auto count = displayUpdates.load();
            instances[0].call (vst24::effect::setChunk, 0, (intptr_t) copy.size(), copy.data());
            const auto t0 = nowNs();
            const auto deadline = Clock::now() + std::chrono::seconds (2);
            while (displayUpdates.load() == count && Clock::now() < deadline)
                std::this_thread::yield();
            if (displayUpdates.load() != count)
                message.push_back (std::max (0.0, (double) (lastUpdateNs.load() - t0) * 1e-6));
            std::this_thread::sleep_for (std::chrono::milliseconds (30));
        }
        for (int i = 0; i < 50; ++i)
        {
            const auto t0 = Clock::now();
            instances[(size_t) i % instances.size()].call (vst24::effect::editIdle);
            idle.push_back (std::chrono::duration<double, std::milli> (Clock::now() - t0).count());
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
        for (int i = 0; i < 10; ++i)
        {
            Instance fourth (entry);
            std::this_thread::sleep_for (std::chrono::milliseconds (100));
            const auto t0 = Clock::now();
            fourth.close();
            close.push_back (std::chrono::duration<double, std::milli> (Clock::now() - t0).count());
        }

        const auto m = spread (message), e = spread (idle), c = spread (close);
        std::printf ("\ncall                 median ms   worst ms   (repetitions)\n");
        std::printf ("message              %9.3f  %9.3f   (%zu)\n", m.medianMs, m.worstMs, message.size());
        std::printf ("edit idle            %9.3f  %9.3f   (%zu)\n", e.medianMs, e.worstMs, idle.size());
        std::printf ("close                %9.3f  %9.3f   (%zu)\n", c.medianMs, c.worstMs, close.size());
    }

    for (auto& instance : instances)
        instance.close();

    std::system ((std::string ("rm -rf '") + home + "'").c_str());
    return 0;
}
