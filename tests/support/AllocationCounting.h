#pragma once

/*  Allocation counting for a test program that adds AllocationCounting.cpp to its sources: the
    global operator new and delete, and the C library's malloc family underneath them (JUCE's heap
    blocks call malloc directly), are replaced by versions that count, and then hand the work to the
    C library's own allocator. The replacements serve every module the program loads too. Only
    calls on the thread that opened a counting window are counted, so whatever other threads do
    (the message thread's timers, the test framework) does not disturb the count.

    Under AddressSanitizer or ThreadSanitizer the sanitizer owns the allocator: nothing is replaced,
    and ORV_COUNTS_ALLOCATIONS is 0.
*/
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    #define ORV_COUNTS_ALLOCATIONS 0
#elif defined(__has_feature)
    #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
        #define ORV_COUNTS_ALLOCATIONS 0
    #endif
#endif
#ifndef ORV_COUNTS_ALLOCATIONS
    #define ORV_COUNTS_ALLOCATIONS 1
#endif

namespace orvtest
{
// Counts what the calling thread allocates and frees between construction and stop().
class AllocationWindow
{
public:
    AllocationWindow();
    ~AllocationWindow();

    void stop();

    long allocated() const;
    long freed() const;

    AllocationWindow (const AllocationWindow&) = delete;
    AllocationWindow& operator= (const AllocationWindow&) = delete;
};
} // namespace orvtest
