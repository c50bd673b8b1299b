#pragma once

#include <atomic>

/*  What the processor offers beyond the x86-64 baseline the build targets, checked once at load.

    The hot filter loops have a second build for processors with AVX2 and FMA (fused multiply-add
    halves the arithmetic a filter stage issues); they pick it at run time through
    useFusedKernels(). Tests switch it off to run the baseline build on the same machine.
*/
namespace CpuFeatures
{
namespace detail
{
// False until the library's static initialisation has run, which only means the baseline build.
extern const bool avx2AndFma;
extern std::atomic<bool> fusedAllowed;
} // namespace detail

/** True when the processor runs AVX2 and FMA instructions. */
inline bool hasAvx2AndFma() noexcept { return detail::avx2AndFma; }

/** Whether the filter loops take their fused build: hasAvx2AndFma() unless switched off. */
inline bool useFusedKernels() noexcept
{
    return detail::avx2AndFma && detail::fusedAllowed.load (std::memory_order_relaxed);
}

/** Switches the fused build off (or back on, where the processor has it). For tests. */
inline void allowFusedKernels (bool allowed) noexcept { detail::fusedAllowed.store (allowed, std::memory_order_relaxed); }
} // namespace CpuFeatures
