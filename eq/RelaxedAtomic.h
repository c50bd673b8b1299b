#pragma once

#include <atomic>

// A band field that the message thread writes and the audio thread reads without a lock. Relaxed order
// is enough: each field only has to read as some value that was written to it, and the audio side
// synchronises on the band's dirty flag, not on the fields. Copying copies the value, so records built
// from these fields stay copyable.
template <typename T>
class RelaxedAtomic
{
public:
    RelaxedAtomic() noexcept = default;
    RelaxedAtomic (T initial) noexcept : value (initial) {}
    RelaxedAtomic (const RelaxedAtomic& other) noexcept : value (other.load()) {}

    RelaxedAtomic& operator= (const RelaxedAtomic& other) noexcept
    {
        store (other.load());
        return *this;
    }

    RelaxedAtomic& operator= (T newValue) noexcept
    {
        store (newValue);
        return *this;
    }

    operator T() const noexcept { return load(); }

    T load() const noexcept { return value.load (std::memory_order_relaxed); }
    void store (T newValue) noexcept { value.store (newValue, std::memory_order_relaxed); }

private:
    std::atomic<T> value {};
    static_assert (std::atomic<T>::is_always_lock_free);
};
