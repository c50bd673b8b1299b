#include "core/ModuleWorker.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include <dlfcn.h>

namespace orv::moduleworker
{
namespace
{
// Marks the module as never to be unloaded. Asked of the dynamic loader by an address inside the
// module, so it works for whichever format's library this is (in a program that links the code,
// the program itself is found, which stays anyway).
void keepModuleLoaded()
{
    Dl_info info {};
    if (::dladdr (reinterpret_cast<void*> (&keepModuleLoaded), &info) != 0 && info.dli_fname != nullptr)
        ::dlopen (info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

struct Worker
{
    // One thread's own record: whether its loop has returned. A stop waits for its own thread
    // only; threads of earlier stops that the system still holds are none of its business.
    struct Run
    {
        bool returned = false;
    };

    std::mutex lock;
    std::condition_variable wake;  // a job came, or a stop
    std::condition_variable ended; // a thread's loop returned
    std::deque<std::pair<const void*, Job>> queue;
    std::thread thread;            // the thread of the current epoch, while one runs
    std::shared_ptr<Run> run;      // that thread's record
    std::atomic<int> epoch { 0 };  // every stop starts a new one; a thread serves its own only
    int live = 0;                  // threads whose loop has not returned, a stuck one included
    int running = 0;               // jobs started and not returned
    int uses = 0;

    void start()
    {
        ++live;
        run = std::make_shared<Run>();
        thread = std::thread ([this, mine = epoch.load(), record = run] { loop (mine, *record); });
    }

    void loop (int mine, Run& record)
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
        record.returned = true;
        --live;
        ended.notify_all();
    }

    // Ends the current thread, if one runs: called with the lock held, which the wait lets go.
    bool stopCurrent (std::unique_lock<std::mutex>& guard)
    {
        queue.clear();
        if (! thread.joinable())
            return true;

        ++epoch;
        wake.notify_all();
        auto stopping = std::move (thread);
        const auto record = std::move (run);
        // A job posted meanwhile (by a processor made while this one waits) starts a thread of the
        // new epoch, which this stop neither waits for nor disturbs.
        if (ended.wait_for (guard, std::chrono::milliseconds (kStopBoundMs), [&record] { return record->returned; }))
        {
            guard.unlock();
            stopping.join(); // its loop has returned: this is only the thread's own end
            return true;
        }

        keepModuleLoaded();
        stopping.detach();
        return false;
    }
};

// Made once and never destroyed: a thread that outlived its bound may still use it.
Worker& worker()
{
    static auto* w = new Worker();
    return *w;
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
        w.start();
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
    return w.stopCurrent (guard);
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
    // Decided under the same lock as the stop itself: a processor made on another thread between
    // the two keeps the thread and its jobs.
    auto& w = worker();
    std::unique_lock<std::mutex> guard (w.lock);
    if (--w.uses == 0)
        w.stopCurrent (guard);
}
} // namespace orv::moduleworker
