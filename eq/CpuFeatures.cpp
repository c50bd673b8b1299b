/*
 * Checks once, during static initialisation, whether the processor runs AVX2 and FMA, and holds
 * the relaxed switch that lets tests turn the fused filter build off.
 */
#include "eq/CpuFeatures.h"

namespace
{
bool detect() noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    // This runs during static initialisation, before the CPU feature data may be filled in, so it
    // must be set up before the checks below.
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
#else
    // Any processor other than x86 always takes the baseline build.
    return false;
#endif
}
} // namespace

namespace CpuFeatures::detail
{
const bool avx2AndFma = detect();
std::atomic<bool> fusedAllowed { true };
} // namespace CpuFeatures::detail
