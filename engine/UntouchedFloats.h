#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <new>
#include <utility>

/*  A zero-filled array of floats whose memory is only taken as it is written. The pages come
    straight from the kernel, which backs each one on its first write, so a buffer sized for the
    longest case costs only what the case at hand writes: a grain buffer what the grains write, a
    ring what its span covers.

    Made and released off the audio thread (construction maps, destruction unmaps); reads and
    writes are plain memory accesses. The first write to a page is a minor page fault, the
    kernel's own zero fill, with no allocator call or lock of this process.
*/
class UntouchedFloats
{
public:
    UntouchedFloats() noexcept = default;

    explicit UntouchedFloats (std::size_t count)
    {
        if (count == 0)
            return;

        void* p = ::mmap (nullptr, count * sizeof (float), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            throw std::bad_alloc();

        floats = static_cast<float*> (p);
        count_ = count;
    }

    ~UntouchedFloats() { release(); }

    UntouchedFloats (UntouchedFloats&& other) noexcept
        : floats (std::exchange (other.floats, nullptr)), count_ (std::exchange (other.count_, 0))
    {
    }

    UntouchedFloats& operator= (UntouchedFloats&& other) noexcept
    {
        if (this != &other)
        {
            release();
            floats = std::exchange (other.floats, nullptr);
            count_ = std::exchange (other.count_, 0);
        }
        return *this;
    }

    UntouchedFloats (const UntouchedFloats&) = delete;
    UntouchedFloats& operator= (const UntouchedFloats&) = delete;

    float* data() noexcept { return floats; }
    const float* data() const noexcept { return floats; }
    std::size_t size() const noexcept { return count_; }
    float& operator[] (std::size_t i) noexcept { return floats[i]; }
    const float& operator[] (std::size_t i) const noexcept { return floats[i]; }

private:
    void release() noexcept
    {
        if (floats != nullptr)
            ::munmap (floats, count_ * sizeof (float));
        floats = nullptr;
        count_ = 0;
    }

    float* floats = nullptr;
    std::size_t count_ = 0;
};
