/*
 * Counts heap calls made on one thread during a window. When ORV_COUNTS_ALLOCATIONS is set,
 * malloc, calloc, realloc, free and every global operator new and delete are replaced. Each one
 * notes the call and forwards to the C library's __libc_ entry points. A call counts only while
 * the window's flag is set and the caller is the thread recorded by AllocationWindow's
 * constructor. stop and the destructor clear the flag, and the counters stay readable until the
 * next window resets them. Without counting, the window is an inert stub reporting zero.
 */
#include "AllocationCounting.h"

#include <pthread.h>

#include <atomic>
#include <cstdlib>
#include <new>

#if ORV_COUNTS_ALLOCATIONS
// The C library's own allocator entry points, reached directly because calling malloc here would
// re-enter the replacements.
extern "C"
{
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void* __libc_memalign (std::size_t, std::size_t);
    void __libc_free (void*);
}

namespace
{
std::atomic<bool> counting { false };
std::atomic<pthread_t> countedThread {};
std::atomic<long> allocations { 0 };
std::atomic<long> releases { 0 };

// The flag comes first: before main the thread may not even be set up to answer pthread_self.
bool onCountedThread() noexcept
{
    // The relaxed load keeps the common case, no window open, to one cheap check.
    return counting.load (std::memory_order_relaxed) && pthread_equal (pthread_self(), countedThread.load()) != 0;
}

void noteAllocation() noexcept
{
    if (onCountedThread())
        allocations.fetch_add (1, std::memory_order_relaxed);
}

void noteRelease (void* p) noexcept
{
    if (p != nullptr && onCountedThread())
        releases.fetch_add (1, std::memory_order_relaxed);
}

void* allocateOrThrow (std::size_t size)
{
    noteAllocation();
    // A zero-size request becomes 1 byte, so new still returns a distinct non-null pointer.
    if (void* p = __libc_malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAlignedOrThrow (std::size_t size, std::align_val_t alignment)
{
    noteAllocation();
    if (void* p = __libc_memalign ((std::size_t) alignment, size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void release (void* p) noexcept
{
    // Null is never counted, so deleting a null pointer leaves freed() unchanged.
    noteRelease (p);
    __libc_free (p);
}

} // namespace

namespace orvtest
{
AllocationWindow::AllocationWindow()
{
    // Counters and thread are set before the flag, so no call is counted against the previous
    // window's thread.
    allocations = 0;
    releases = 0;
    countedThread = pthread_self();
    counting = true;
}

AllocationWindow::~AllocationWindow() { counting = false; }

// Stopping keeps the counts, so a test reads them after the measured call without its own checks
// adding to them.
void AllocationWindow::stop() { counting = false; }

long AllocationWindow::allocated() const { return allocations.load(); }
long AllocationWindow::freed() const { return releases.load(); }
} // namespace orvtest

extern "C"
{
    void* malloc (std::size_t size) noexcept
    {
        noteAllocation();
        return __libc_malloc (size);
    }

    void* calloc (std::size_t count, std::size_t size) noexcept
    {
        noteAllocation();
        return __libc_calloc (count, size);
    }

    void* realloc (void* p, std::size_t size) noexcept
    {
        // Counted as one allocation whatever p is.
        noteAllocation();
        return __libc_realloc (p, size);
    }

    void free (void* p) noexcept { release (p); }
}

void* operator new (std::size_t size) { return allocateOrThrow (size); }
void* operator new[] (std::size_t size) { return allocateOrThrow (size); }
void* operator new (std::size_t size, std::align_val_t a) { return allocateAlignedOrThrow (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAlignedOrThrow (size, a); }

// The nothrow forms return null on failure instead of throwing.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    noteAllocation();
    return __libc_malloc (size == 0 ? 1 : size);
}

void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    noteAllocation();
    return __libc_malloc (size == 0 ? 1 : size);
}

// Every delete form ends in release; size and alignment arguments are ignored.
void operator delete (void* p) noexcept { release (p); }
void operator delete[] (void* p) noexcept { release (p); }
void operator delete (void* p, std::size_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t) noexcept { release (p); }
void operator delete (void* p, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { release (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { release (p); }
#else
namespace orvtest
{
// Without counting, the window does nothing and reports zero allocations and releases.
AllocationWindow::AllocationWindow() = default;
AllocationWindow::~AllocationWindow() = default;
void AllocationWindow::stop() {}
long AllocationWindow::allocated() const { return 0; }
long AllocationWindow::freed() const { return 0; }
} // namespace orvtest
#endif

