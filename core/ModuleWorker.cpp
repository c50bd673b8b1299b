#include "core/ModuleWorker.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include <dlfcn.h>

namespace orv::moduleworker
{
namespace
{
struct Worker
{
    std::mutex lock;
    std::condition_variable wake;  // a job came, or a stop
    std::condition_variable ended; // a thread's loop returned
    std::deque<std::pair<const void*, Job>> queue;
    std::thread thread;            // the thread of the current epoch, while one runs
    std::atomic<int> epoch { 0 };  // every stop starts a new one; a thread serves its own only
    int live = 0;                  // threads whose loop has not returned, a stuck one included
    int running = 0;               // jobs started and not returned
    int uses = 0;

    void loop (int mine)
    {
        const StopCheck stopRequested = [this, mine] { return epoch.load() != mine; };
        std::unique_lock<std::mutex> guard (lock);
        for (;;)
        {
            wake.wait (guard, [&] { return stopRequested() || ! queue.empty(); });
            if (stopRequested())
                break;
            auto job = std::move (queue.front().second);
            queue.pop_front();
            ++running;
            guard.unlock();
            job (stopRequested);
            job = nullptr; // what the job holds goes here, on this thread, before it can end
            guard.lock();
            --running;
        }
        --live;
        ended.notify_all();
    }
};

// Made once and never destroyed: a thread that outlived its bound may still use it.
Worker& worker()
{
    static auto* w = new Worker();
    return *w;
}

// Marks the module as never to be unloaded. Asked of the dynamic loader by an address inside the
// module, so it works for whichever format's library this is (in a program that links the code,
// the program itself is found, which stays anyway).
void keepModuleLoaded()
{
    Dl_info info {};
    if (::dladdr (reinterpret_cast<void*> (&keepModuleLoaded), &info) != 0 && info.dli_fname != nullptr)
        ::dlopen (info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

// The library's unload ends the thread if the last processor has not (a host that never made one
// but used the code otherwise, or a program that links it).
struct EndAtUnload
{
    ~EndAtUnload() { stop(); }
} endAtUnload;
} // namespace

void post (const void* owner, Job job)
{
    auto& w = worker();
    const std::lock_guard<std::mutex> guard (w.lock);
    for (auto it = w.queue.begin(); it != w.queue.end();)
        it = it->first == owner ? w.queue.erase (it) : std::next (it);
    w.queue.emplace_back (owner, std::move (job));
    if (! w.thread.joinable())
    {
        ++w.live;
        w.thread = std::thread ([&w, mine = w.epoch.load()] { w.loop (mine); });
    }
    w.wake.notify_all();
}

void cancel (const void* owner)
{
    auto& w = worker();
    const std::lock_guard<std::mutex> guard (w.lock);
    for (auto it = w.queue.begin(); it != w.queue.end();)
        it = it->first == owner ? w.queue.erase (it) : std::next (it);
}

bool stop()
{
    auto& w = worker();
    std::unique_lock<std::mutex> guard (w.lock);
    w.queue.clear();
    if (! w.thread.joinable() && w.live == 0)
        return true;

    ++w.epoch;
    w.wake.notify_all();
    auto thread = std::move (w.thread);
    if (w.ended.wait_for (guard, std::chrono::milliseconds (kStopBoundMs), [&w] { return w.live == 0; }))
    {
        guard.unlock();
        if (thread.joinable())
            thread.join(); // its loop has returned: this is only the thread's own end
        return true;
    }

    keepModuleLoaded();
    if (thread.joinable())
        thread.detach();
    return false;
}

bool isRunning()
{
    auto& w = worker();
    const std::lock_guard<std::mutex> guard (w.lock);
    return w.live > 0;
}

bool isIdle()
{
    auto& w = worker();
    const std::lock_guard<std::mutex> guard (w.lock);
    return w.running == 0 && w.queue.empty();
}

Use::Use()
{
    auto& w = worker();
    const std::lock_guard<std::mutex> guard (w.lock);
    ++w.uses;
}

Use::~Use()
{
    auto& w = worker();
    {
        const std::lock_guard<std::mutex> guard (w.lock);
        if (--w.uses > 0)
            return;
    }
    stop();
}
} // namespace orv::moduleworker
