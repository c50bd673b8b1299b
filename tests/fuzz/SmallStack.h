#pragma once

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>

#include <pthread.h>

// Runs each input's parse on a thread with a small stack, as some hosts give their threads: a
// document nested past the reader's bound would have to be hundreds of kilobytes deep to run the
// fuzzing process's main thread out of stack, far beyond the inputs libFuzzer tries, but here a
// few thousand levels are enough. One thread serves the whole run.
class SmallStack
{
public:
    static constexpr size_t kStackBytes = 128 * 1024;

    static void run (const std::function<void()>& work)
    {
        static auto* thread = new SmallStack();
        thread->call (work);
    }

private:
    SmallStack()
    {
        pthread_attr_t attributes;
        pthread_attr_init (&attributes);
        if (pthread_attr_setstacksize (&attributes, kStackBytes) != 0
            || pthread_create (&id, &attributes, &SmallStack::loop, this) != 0)
        {
            std::fprintf (stderr, "cannot start the small-stack thread\n");
            std::abort();
        }
        pthread_attr_destroy (&attributes);
    }

    void call (const std::function<void()>& work)
    {
        std::unique_lock<std::mutex> lock (mutex);
        pending = &work;
        changed.notify_all();
        changed.wait (lock, [this] { return pending == nullptr; });
    }

    static void* loop (void* self)
    {
        auto& s = *static_cast<SmallStack*> (self);
        std::unique_lock<std::mutex> lock (s.mutex);
        for (;;)
        {
            s.changed.wait (lock, [&s] { return s.pending != nullptr; });
            (*s.pending)();
            s.pending = nullptr;
            s.changed.notify_all();
        }
        return nullptr;
    }

    pthread_t id {};
    std::mutex mutex;
    std::condition_variable changed;
    const std::function<void()>* pending = nullptr;
};
