#include "engine/GrainAntiAliasFilter.h"

#include <immintrin.h>

namespace
{
// One step of the three sections side by side: lane n runs section n on the sample n steps behind
// lane 0, on the output lane n - 1 made the step before. The lanes' arithmetic is runSpan's scalar
// step, operation for operation; lane 3 runs along on zeros.
struct WideSections
{
    __m256d s1, s2, y;
};

// Each lane's section step, designed from its sample's tangent as setIntegratorCoefficients forms
// it: a2 is also out1 and a3 the direct gain (see runSpan).
struct WideKernel
{
    __m256d a2, a3, out2, next11, next12, in1, next22, in2;
};

[[gnu::target ("avx2"), gnu::always_inline]] inline WideKernel designLanes (__m128 damping, __m128 tangents) noexcept
{
    const __m128 first = _mm_div_ps (_mm_set1_ps (1.0f), _mm_add_ps (_mm_mul_ps (_mm_add_ps (damping, tangents), tangents),
                                                                     _mm_set1_ps (1.0f)));
    const __m256d a1 = _mm256_cvtps_pd (first);
    const __m256d gain = _mm256_cvtps_pd (tangents);
    const __m256d a2 = _mm256_mul_pd (a1, gain);
    const __m256d a3 = _mm256_mul_pd (a2, gain);

    const __m256d one = _mm256_set1_pd (1.0), two = _mm256_set1_pd (2.0);
    return {
        a2,
        a3,
        _mm256_sub_pd (one, a3),
        _mm256_sub_pd (_mm256_mul_pd (two, a1), one),
        _mm256_mul_pd (_mm256_set1_pd (-2.0), a2),
        _mm256_mul_pd (two, a2), // also next21
        _mm256_sub_pd (one, _mm256_mul_pd (two, a3)),
        _mm256_mul_pd (two, a3),
    };
}

template <bool Masked>
[[gnu::target ("avx2"), gnu::always_inline]] inline void wideStep (WideSections& w, const WideKernel& k, double x,
                                                                   __m256d valid) noexcept
{
    // Lane 0 takes the new sample, lane n the output of lane n - 1.
    const __m256d input = _mm256_blend_pd (_mm256_permute4x64_pd (w.y, _MM_SHUFFLE (2, 1, 0, 0)), _mm256_set1_pd (x), 0x1);

    const __m256d fromStates = _mm256_add_pd (_mm256_mul_pd (k.a2, w.s1), _mm256_mul_pd (k.out2, w.s2));
    const __m256d n1 = _mm256_add_pd (_mm256_add_pd (_mm256_mul_pd (k.next11, w.s1), _mm256_mul_pd (k.next12, w.s2)),
                                      _mm256_mul_pd (k.in1, input));
    const __m256d n2 = _mm256_add_pd (_mm256_add_pd (_mm256_mul_pd (k.in1, w.s1), _mm256_mul_pd (k.next22, w.s2)),
                                      _mm256_mul_pd (k.in2, input));
    w.y = _mm256_add_pd (_mm256_mul_pd (k.a3, input), fromStates);

    if constexpr (Masked)
    {
        // Filling or draining: lanes without a sample of the span keep their states.
        w.s1 = _mm256_blendv_pd (w.s1, n1, valid);
        w.s2 = _mm256_blendv_pd (w.s2, n2, valid);
    }
    else
    {
        w.s1 = n1;
        w.s2 = n2;
    }
}

// The three sections' states, as runSpan keeps them, side by side.
[[gnu::target ("avx2"), gnu::always_inline]] inline WideSections sectionsOf (const StateVariableFilter* stages) noexcept
{
    return {
        _mm256_setr_pd (stages[0].ic1[0], stages[1].ic1[0], stages[2].ic1[0], 0.0),
        _mm256_setr_pd (stages[0].ic2[0], stages[1].ic2[0], stages[2].ic2[0], 0.0),
        _mm256_setzero_pd(),
    };
}

[[gnu::target ("avx2"), gnu::always_inline]] inline void keepSections (const WideSections& w, StateVariableFilter* stages) noexcept
{
    alignas (32) double s1[4], s2[4];
    _mm256_store_pd (s1, w.s1);
    _mm256_store_pd (s2, w.s2);

    for (int n = 0; n < 3; ++n)
    {
        stages[n].ic1[0] = s1[n];
        stages[n].ic2[0] = s2[n];
    }
}

// Lane n at step j works on sample j - n, whose tangent is tangents[3 + j - n].
[[gnu::target ("avx2"), gnu::always_inline]] inline __m128 laneTangents (const float* tangents, int j) noexcept
{
    const __m128 v = _mm_loadu_ps (tangents + j);
    return _mm_shuffle_ps (v, v, _MM_SHUFFLE (0, 1, 2, 3));
}

// All ones in the lanes that have a sample of the chunk at step j.
[[gnu::target ("avx2"), gnu::always_inline]] inline __m256d validLanes (int j, int length) noexcept
{
    const auto lane = [j, length] (int n) { return j - n >= 0 && j - n < length ? -1.0 : 0.0; };
    return _mm256_setr_pd (lane (0), lane (1), lane (2), 0.0);
}

// The last section's output, for the sample it finished at step j (from step 2 on, while the
// chunk has that sample).
[[gnu::target ("avx2"), gnu::always_inline]] inline void emitAt (const WideSections& w, float* out, int j) noexcept
{
    out[j - 2] = static_cast<float> (_mm256_cvtsd_f64 (_mm256_permute4x64_pd (w.y, _MM_SHUFFLE (2, 2, 2, 2))));
}

// emitAt at any step: nothing while the sections fill.
[[gnu::target ("avx2"), gnu::always_inline]] inline void emit (const WideSections& w, float* out, int j, int length) noexcept
{
    if (j >= 2 && j - 2 < length)
        emitAt (w, out, j);
}
} // namespace

template <typename Shadow>
[[gnu::target ("avx2")]] void GrainAntiAliasFilter::runSpanWide3 (const float* input, float* output, int count,
                                                                  Shadow& shadow) noexcept
{
    // Small shadow work runs on a copy of its own, whose address never leaves here: the compiler
    // keeps its state in registers, where through the reference every store to an array would
    // make it reload. A stepper, a kilobyte and more, works in place rather than be copied twice.
    if constexpr (sizeof (Shadow) <= 128)
    {
        Shadow copy = shadow;
        runWideSections (input, output, count, copy);
        shadow = copy;
    }
    else
    {
        runWideSections (input, output, count, shadow);
    }
}

template <typename Shadow>
[[gnu::target ("avx2")]] void GrainAntiAliasFilter::runWideSections (const float* input, float* output, int count,
                                                                     Shadow& shadow) noexcept
{
    const float startCutoff = designedCutoff;
    float designed = designedCutoff;
    const __m128 damping = _mm_setr_ps (this->damping[0], this->damping[1], this->damping[2], 0.0f);

    // Three zeros before a chunk's tangents and four after are what lanes without a sample of the
    // chunk read; only those are cleared.
    constexpr int kChunk = 256;
    alignas (32) float cutoffs[kChunk + kGlideLead];
    alignas (32) float tangents[3 + kChunk + 4];
    tangents[0] = tangents[1] = tangents[2] = 0.0f;

    for (int done = 0; done < count; done += kChunk)
    {
        const int length = std::min (kChunk, count - done);
        const float* in = input + done;
        float* out = output + done;

        WideSections w = sectionsOf (stages);

        const int steps = length + 2;
        int j = 0;

        for (int i = length; i < length + 4; ++i)
            tangents[3 + i] = 0.0f;

        // A glide that has arrived gives every sample of the chunk the same design: made once.
        if (! glide.needsStep (cutoff))
        {
            const float t = tangentFor (designed);
            for (int i = 0; i < length; ++i)
                tangents[3 + i] = t;

            const int fullFrom = std::min (2, length); // from here lanes 0-2 all have a sample

            for (; j < fullFrom; ++j)
            {
                wideStep<true> (w, designLanes (damping, laneTangents (tangents, j)), (double) in[j], validLanes (j, length));
                emit (w, out, j, length);
            }

            const WideKernel kernel = designLanes (damping, _mm_set1_ps (t));

            for (; j < length; ++j)
            {
                wideStep<false> (w, kernel, (double) in[j], _mm256_setzero_pd());
                emitAt (w, out, j);
                shadow.step();
            }
        }
        else
        {
            // The glide runs a stretch ahead of the sections, a step of it with each of theirs: its
            // chain (each step needs the one before) then overlaps theirs. Each stretch's tangents
            // follow in a pass of their own.
            GlideAhead ahead;
            ahead.begin (*this, cutoffs, length);
            ahead.lead (kGlideLead);
            tangentsOf (cutoffs, tangents, 0, std::min (kGlideLead, length));

            for (int stretch = 0; stretch < length; stretch += kGlideLead)
            {
                const int stretchEnd = std::min (stretch + kGlideLead, length);

                ahead.run ([&] (auto stepOf) __attribute__ ((target ("avx2"), always_inline)) {
                    for (; j < stretchEnd; ++j)
                    {
                        ahead.stepWith (stepOf);

                        if (j < 2)
                        {
                            wideStep<true> (w, designLanes (damping, laneTangents (tangents, j)), (double) in[j],
                                            validLanes (j, length));
                            emit (w, out, j, length);
                        }
                        else
                        {
                            wideStep<false> (w, designLanes (damping, laneTangents (tangents, j)), (double) in[j],
                                             _mm256_setzero_pd());
                            emitAt (w, out, j);
                            shadow.step();
                        }
                    }
                });

                tangentsOf (cutoffs, tangents, stretchEnd, std::min (stretchEnd + kGlideLead, length));
            }

            designed = ahead.finish();
        }

        for (; j < steps; ++j)
        {
            wideStep<true> (w, designLanes (damping, laneTangents (tangents, j)), j < length ? (double) in[j] : 0.0,
                            validLanes (j, length));
            emit (w, out, j, length);
        }

        keepSections (w, stages);
    }

    // The sections keep what the last design set, as process() leaves them.
    if (std::bit_cast<std::uint32_t> (designed) != std::bit_cast<std::uint32_t> (startCutoff))
        design (designed);
}

//==============================================================================
void GrainAntiAliasFilter::prepareStepper (const float* input, float* output, int count, Stepper& stepper) noexcept
{
    stepper.filter = nullptr;
    stepper.steps = stepper.next = 0;

    const int i = fadeIn (input, output, count);

    if (i == count || glidesThroughSilence (input + i, output + i, count - i))
        return;

    if (stageCount == 3 && designValid && CpuFeatures::useFusedKernels() && count - i <= kStepperSpan)
    {
        stepper.begin (*this, input + i, output + i, count - i);
        return;
    }

    NoShadowWork none;
    runSections (input + i, output + i, count - i, none);
}

// runSpanWide3's set-up of a chunk, for the one chunk of a stepper's span.
[[gnu::target ("avx2")]] void GrainAntiAliasFilter::Stepper::begin (GrainAntiAliasFilter& owner, const float* input,
                                                                    float* output, int count) noexcept
{
    filter = &owner;
    in = input;
    out = output;
    length = count;
    steps = count + 2;
    next = 0;
    startCutoff = designed = owner.designedCutoff;
    damping = _mm_setr_ps (owner.damping[0], owner.damping[1], owner.damping[2], 0.0f);

    for (int i = 0; i < 3; ++i)
        tangents[i] = 0.0f;
    for (int i = count; i < count + 4; ++i)
        tangents[3 + i] = 0.0f;

    // As runWideSections: an arrived glide gives the span one design; a moving one runs a stretch
    // ahead of the steps, a step of it with each of theirs.
    settled = ! owner.glide.needsStep (owner.cutoff);

    if (settled)
    {
        const float t = owner.tangentFor (designed);
        for (int i = 0; i < count; ++i)
            tangents[3 + i] = t;
    }
    else
    {
        ahead.begin (owner, cutoffs, count);
        ahead.lead (kGlideLead);
        nextStretch = std::min (kGlideLead, count);
        owner.tangentsOf (cutoffs, tangents, 0, nextStretch);
    }

    const WideSections w = sectionsOf (owner.stages);
    s1 = w.s1;
    s2 = w.s2;
    y = w.y;

    const WideKernel k = designLanes (damping, _mm_set1_ps (tangents[3]));
    kernel[0] = k.a2;
    kernel[1] = k.a3;
    kernel[2] = k.out2;
    kernel[3] = k.next11;
    kernel[4] = k.next12;
    kernel[5] = k.in1;
    kernel[6] = k.next22;
    kernel[7] = k.in2;
}

[[gnu::target ("avx2")]] inline void GrainAntiAliasFilter::Stepper::step() noexcept
{
    if (next >= steps)
        return;

    const int j = next;
    WideSections w { s1, s2, y };

    if (! settled)
        ahead.step();

    // As runSpanWide3: lanes that have no sample of the span keep their states while it fills and
    // drains; in between, a settled span runs on its one design.
    if (j < 2 || j >= length)
        wideStep<true> (w, designLanes (damping, laneTangents (tangents, j)), j < length ? (double) in[j] : 0.0,
                        validLanes (j, length));
    else if (settled)
        wideStep<false> (w, { kernel[0], kernel[1], kernel[2], kernel[3], kernel[4], kernel[5], kernel[6], kernel[7] },
                         (double) in[j], _mm256_setzero_pd());
    else
        wideStep<false> (w, designLanes (damping, laneTangents (tangents, j)), (double) in[j], _mm256_setzero_pd());

    emit (w, out, j, length);
    s1 = w.s1;
    s2 = w.s2;
    y = w.y;

    if (! settled && j + 1 == nextStretch)
    {
        filter->tangentsOf (cutoffs, tangents, nextStretch, std::min (nextStretch + kGlideLead, length));
        nextStretch = std::min (nextStretch + kGlideLead, length);
    }

    if (++next == steps)
        end();
}

[[gnu::target ("avx2")]] void GrainAntiAliasFilter::Stepper::end() noexcept
{
    if (! settled)
        designed = ahead.finish();

    keepSections ({ s1, s2, y }, filter->stages);

    // The sections keep what the last design set, as process() leaves them.
    if (std::bit_cast<std::uint32_t> (designed) != std::bit_cast<std::uint32_t> (startCutoff))
        filter->design (designed);
}

[[gnu::target ("avx2")]] void GrainAntiAliasFilter::Stepper::finish() noexcept
{
    while (next < steps)
        step();
}

// The planner rides along in registers; a stepper is too large to copy (see runSpanWide3).
static_assert (sizeof (RaisedRunPlanner) <= 128 && sizeof (GrainAntiAliasFilter::Stepper) > 128);

template void GrainAntiAliasFilter::runSpanWide3 (const float*, float*, int, NoShadowWork&) noexcept;
template void GrainAntiAliasFilter::runSpanWide3 (const float*, float*, int, RaisedRunPlanner&) noexcept;
template void GrainAntiAliasFilter::runSpanWide3 (const float*, float*, int, GrainAntiAliasFilter::Stepper&) noexcept;
