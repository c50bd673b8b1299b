#include "eq/SvfStereoCascade.h"

#include <immintrin.h>

namespace
{
inline __m128d load (const double (&row)[2]) noexcept { return _mm_load_pd (row); }
inline void store (double (&row)[2], __m128d v) noexcept { _mm_store_pd (row, v); }
inline __m128d multiplyAdd (__m128d a, __m128d b, __m128d c) noexcept { return _mm_add_pd (_mm_mul_pd (a, b), c); }

// Two rows: one stage's pair of values and the next stage's.
[[gnu::target ("avx2,fma")]] inline __m256d rows (const double (&row)[2]) noexcept { return _mm256_load_pd (row); }
} // namespace

void SvfStereoCascade::prepareFromStates() noexcept
{
    const int n = stageCount;
    __m128d g = _mm_setzero_pd();

    for (int i = 0; i < n; ++i)
    {
        store (carried[i], g);
        const __m128d f = _mm_add_pd (_mm_mul_pd (load (out1[i]), load (s1[i])), _mm_mul_pd (load (out2[i]), load (s2[i])));
        g = multiplyAdd (load (direct[i]), g, f);
    }

    store (carried[n], g);
}

/*  Each stage's carried part for the next sample is written right after its own input was read
    for this one, so one pass does both; the output was read before the pass. */
__m128d SvfStereoCascade::processBaseline (__m128d x) noexcept
{
    // A local count: the stores below may alias the member as far as the compiler knows.
    const int n = stageCount;
    const __m128d y = multiplyAdd (load (reach[n]), x, load (carried[n]));
    __m128d g = _mm_setzero_pd();

    for (int i = 0; i < n; ++i)
    {
        const __m128d a = load (s1[i]);
        const __m128d b = load (s2[i]);
        const __m128d v = _mm_sub_pd (multiplyAdd (load (reach[i]), x, load (carried[i])), b);
        const __m128d k2 = load (twoA2[i]);
        const __m128d nextA = _mm_add_pd (_mm_mul_pd (load (feedback1[i]), a), _mm_mul_pd (k2, v));
        const __m128d nextB = _mm_add_pd (_mm_add_pd (b, _mm_mul_pd (k2, a)), _mm_mul_pd (load (twoA3[i]), v));
        store (s1[i], nextA);
        store (s2[i], nextB);

        store (carried[i], g);
        g = multiplyAdd (load (direct[i]), g, _mm_add_pd (_mm_mul_pd (load (out1[i]), nextA), _mm_mul_pd (load (out2[i]), nextB)));
    }

    store (carried[n], g);
    return y;
}

// Two stages (both channels) per 256-bit register. The unused stage of an odd count has zero
// coefficients: its states and part stay zero, and its slot in `carried` receives the output's part
// (the row the output reads) before the chain moves on from it with zero.
[[gnu::target ("avx2,fma")]] __m128d SvfStereoCascade::processFused (__m128d x) noexcept
{
    const int n = stageCount;
    const __m128d y = _mm_fmadd_pd (load (reach[n]), x, load (carried[n]));
    const __m256d input = _mm256_insertf128_pd (_mm256_castpd128_pd256 (x), x, 1);
    __m128d g = _mm_setzero_pd();
    int i = 0;

    for (; i < n; i += 2)
    {
        const __m256d a = _mm256_load_pd (s1[i]);
        const __m256d b = _mm256_load_pd (s2[i]);
        const __m256d v = _mm256_sub_pd (_mm256_fmadd_pd (rows (reach[i]), input, _mm256_load_pd (carried[i])), b);
        const __m256d k2 = rows (twoA2[i]);
        const __m256d nextA = _mm256_fmadd_pd (rows (feedback1[i]), a, _mm256_mul_pd (k2, v));
        const __m256d nextB = _mm256_fmadd_pd (rows (twoA3[i]), v, _mm256_fmadd_pd (k2, a, b));
        _mm256_store_pd (s1[i], nextA);
        _mm256_store_pd (s2[i], nextB);

        // The parts stay in registers: storing them whole and reading back halves would stall.
        const __m256d f = _mm256_fmadd_pd (rows (out1[i]), nextA, _mm256_mul_pd (rows (out2[i]), nextB));
        store (carried[i], g);
        g = _mm_fmadd_pd (load (direct[i]), g, _mm256_castpd256_pd128 (f));
        store (carried[i + 1], g);
        g = _mm_fmadd_pd (load (direct[i + 1]), g, _mm256_extractf128_pd (f, 1));
    }

    store (carried[i], g);
    return y;
}
