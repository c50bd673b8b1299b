#pragma once

#include <bit>
#include <cstdint>

/*  A grain envelope shape. `init` shapes it for one grain of `length` samples with a fade of
    `fade` samples (a shape may ignore the fade); `getValue` is the gain at a sample index of
    that grain. The editor's window preview draws through this interface; the voices reach the
    concrete shapes directly through GrainWindowBank, so the per-sample walk makes no virtual call.
*/
class IOrvGrainWindow
{
public:
    virtual float getValue (std::int32_t index) const noexcept = 0;
    virtual void init (std::int32_t length, std::int32_t fade) noexcept = 0;

protected:
    ~IOrvGrainWindow() = default;

    /** `whenTrue` where `condition` holds, else `whenFalse`, as bit masks: a loop of these the
        compiler runs several indices at a time, where it leaves a select of two computed values
        as a branch. */
    static float select (bool condition, float whenTrue, float whenFalse) noexcept
    {
        const std::uint32_t mask = 0u - (std::uint32_t) condition;
        return std::bit_cast<float> ((std::bit_cast<std::uint32_t> (whenTrue) & mask)
                                     | (std::bit_cast<std::uint32_t> (whenFalse) & ~mask));
    }
};
