#pragma once

#include "eq/CpuFeatures.h"

#include <emmintrin.h>

#include <cstdint>

/*  The per-sample stereo run of a cascade of up to eight state-variable sections, laid out for
    SIMD: every quantity of every stage sits in its own array, [stage][channel], so two stages of
    both channels fill one 256-bit register.

    Stage i turns its input u_i into u_(i+1) = direct_i u_i + f_i, where f_i = out1 s1 + out2 s2
    comes from its states alone. So every stage input is u_i = reach_i x + carried_i, with reach_i
    the product of the direct gains before stage i and carried_i what the states before it add.
    After each sample the carried parts for the next one are worked out from the new states (a
    chain from stage to stage, but one that needs no input); when the next input arrives, every
    stage input and the output are one multiply-add away from it, and all states move on at once.

    The sections keep designing their coefficients (the kernel of SvfCoefficients); follow() copies
    them in when the owner's design generation or the stage count changes. While the cascade runs,
    it holds the states: release() hands them back to the section objects before anything else
    runs them, and forget() drops them once the sections were cleared.

    The arithmetic has two builds, picked per call: SSE2 (the x86-64 baseline) and, where the
    processor has them, AVX2 with FMA (CpuFeatures::useFusedKernels).
*/
class SvfStereoCascade
{
public:
    static constexpr int kMaxStages = 8;

    /** Makes the cascade run the first n stages as designed now; cheap when nothing changed. */
    template <typename Stage>
    void follow (Stage* stages, int n, std::uint32_t generation) noexcept
    {
        if (holdsStates && n == stageCount && generation == coefficientGeneration)
            return;

        adopt (stages, n, generation);
    }

    /** Writes the held states back into the section objects and stops holding them. */
    template <typename Stage>
    void release (Stage* stages) noexcept
    {
        if (! holdsStates)
            return;

        for (int i = 0; i < stageCount; ++i)
        {
            for (int c = 0; c < 2; ++c)
            {
                stages[i].ic1[c] = s1[i][c];
                stages[i].ic2[c] = s2[i][c];
            }
        }

        holdsStates = false;
    }

    /** Drops the held states (the section objects were cleared). */
    void forget() noexcept { holdsStates = false; }

    /** One input pair (lane 0 left, lane 1 right) through the cascade; follow() first. */
    __m128d process (__m128d x) noexcept
    {
        return CpuFeatures::useFusedKernels() ? processFused (x) : processBaseline (x);
    }

private:
    // Kept out of line: it runs only when something changed, and follow() stays small enough to
    // inline into the sample loop.
    template <typename Stage>
    [[gnu::noinline]] void adopt (Stage* stages, int n, std::uint32_t generation) noexcept
    {
        release (stages);

        stageCount = n < 0 ? 0 : (n > kMaxStages ? kMaxStages : n);
        coefficientGeneration = generation;

        double product = 1.0;

        for (int i = 0; i < kMaxStages; ++i)
        {
            // Unused stages stay silent: zero coefficients keep their states and parts at zero.
            const bool used = i < stageCount;
            const auto& k = stages[i].kernel;

            for (int c = 0; c < 2; ++c)
            {
                feedback1[i][c] = used ? k.next11[0] : 0.0;
                twoA2[i][c] = used ? k.in1[0] : 0.0;
                twoA3[i][c] = used ? k.in2[0] : 0.0;
                out1[i][c] = used ? k.out1[0] : 0.0;
                out2[i][c] = used ? k.out2[0] : 0.0;
                direct[i][c] = used ? k.direct[0] : 0.0;
                reach[i][c] = product;
                s1[i][c] = used ? stages[i].ic1[c] : 0.0;
                s2[i][c] = used ? stages[i].ic2[c] : 0.0;
            }

            if (used)
                product *= k.direct[0];
        }

        for (int i = kMaxStages; i < kMaxStages + 2; ++i)
            reach[i][0] = reach[i][1] = product;

        holdsStates = true;
        prepareFromStates();
    }

    // The carried chain from the states as they are.
    void prepareFromStates() noexcept;

    __m128d processBaseline (__m128d x) noexcept;
    __m128d processFused (__m128d x) noexcept;

    /*  The step in the form the arrays keep (v = u - s2):
            s1' = feedback1 s1 + twoA2 v                 (2 a1 - 1, 2 a2)
            s2' = s2 + twoA2 s1 + twoA3 v                (2 a3)
            f'  = out1 s1' + out2 s2'
        Rows of two lanes (left, right), coefficients repeated in both so they load ready to use;
        two rows make one 256-bit load, so every array is 32-byte aligned and those read in pairs
        have a spare row past the last stage. */
    alignas (32) double feedback1[kMaxStages][2] {};
    alignas (32) double twoA2[kMaxStages][2] {};
    alignas (32) double twoA3[kMaxStages][2] {};
    alignas (32) double out1[kMaxStages][2] {};
    alignas (32) double out2[kMaxStages][2] {};
    alignas (32) double direct[kMaxStages][2] {};
    alignas (32) double reach[kMaxStages + 2][2] {};
    alignas (32) double s1[kMaxStages][2] {};
    alignas (32) double s2[kMaxStages][2] {};
    alignas (32) double carried[kMaxStages + 2][2] {};

    int stageCount = 0;
    std::uint32_t coefficientGeneration = 0;
    bool holdsStates = false;
};
