#pragma once

#include "eq/CpuFeatures.h"
#include "eq/EqParameterSmoother.h"
#include "eq/EqSetting.h"
#include "eq/FastMath.h"
#include "eq/StateVariableFilter.h"
#include "engine/RaisedRunPlanner.h"

#include <algorithm>
#include <bit>
#include <cstdint>

#include <immintrin.h>

/*  A raised grain's anti-alias low-pass: a Butterworth cascade (slope 2, Q 0.8) whose cutoff
    glides to each new grain's from the one before. It renders what the EQ's simple band filter
    renders for that one band, sample for sample: the same glide, the same section design and the
    same section steps (lane 0 of the stereo step, which the mono step equals to the bit), the same
    fade-in on its first grain. What it leaves out is the general band's bookkeeping, which cost
    far more than the filter itself: raised grains redesign the sections on every sample of their
    glide, and at high densities thousands of grains a second do.

    Allocation-free; the voice drives it from the audio thread.
*/
class GrainAntiAliasFilter
{
public:
    static constexpr float kQuality = 0.8f;
    static constexpr int kSlope = 2;
    static constexpr float kInitialCutoffHz = 100.0f;

    GrainAntiAliasFilter() noexcept
    {
        EqSetting band;
        band.setType (EqSetting::lowPass);
        band.setSlope (kSlope);
        band.setQ (kQuality);
        stageCount = std::min (band.getStageCount(), EqSetting::kMaxStages);
        band.computeStageQ (stageQ, kQuality);
        for (int i = 0; i < stageCount; ++i)
            damping[i] = 1.0f / stageQ[i];
    }

    /** Re-rates the sections and restarts the glide from 0, as the band filter does. */
    void setSampleRate (float rate) noexcept
    {
        for (auto& stage : stages)
            stage.setSampleRate (rate);
        glide.setSampleRate (rate);
        fadeIncrement = kFadeRatePerSecond / rate;
        designValid = false;
        hasCarry = false; // the glide's steps change with the rate
    }

    /** A new grain: the glide restarts from the cutoff last asked for and the sections fall silent. */
    void restart() noexcept
    {
        glide.restartFrom (cutoff);
        for (auto& stage : stages)
            stage.clearState();
    }

    /** Where the glide heads from now on. */
    void setCutoff (float hz) noexcept { cutoff = hz; }
    float getCutoff() const noexcept { return cutoff; }

    float process (float x) noexcept
    {
        // The band filter resets itself once it has designed its first sample; on its second
        // sample it fades in from silence.
        if (glide.advance (cutoff)
            && (! designValid || std::bit_cast<std::uint32_t> (glide.current) != std::bit_cast<std::uint32_t> (designedCutoff)))
            design (glide.current);

        if (! initialised)
        {
            restart();
            initialised = true;
        }
        else if (! fadedIn)
        {
            fadedIn = true;
            fadeGain = 0.0f;
            for (auto& stage : stages)
                stage.clearState();
        }

        fadeGain = std::min (fadeGain + fadeIncrement, 1.0f);
        double y = fadeGain < 1.0f ? (double) x * (double) fadeGain : (double) x;

        for (int i = 0; i < stageCount; ++i)
            y = stages[i].processDouble (y, 0);

        return static_cast<float> (y);
    }

    /** process() on `count` samples of `input` into `output` (the two may be the same). Once the
        voice's fade-in is over this runs the glide, the design and the sections as passes over the
        span (see runSpan): the same operations in the same order as process(), so the same samples
        to the bit, without storing the whole section set-up on every sample of a glide. */
    void processSpan (const float* input, float* output, int count) noexcept
    {
        NoShadowWork none;
        processSpan (input, output, count, none);
    }

    /** processSpan, taking a step of `shadow` with each sample where the sections run side by side
        (the wide build): work with a chain of its own that then overlaps the sections' chain. It
        may take fewer steps than `count`, or none; the caller finishes what is left. */
    template <typename Shadow>
    void processSpan (const float* input, float* output, int count, Shadow& shadow) noexcept
    {
        const int i = fadeIn (input, output, count);

        if (i == count || glidesThroughSilence (input + i, output + i, count - i))
            return;

        runSections (input + i, output + i, count - i, shadow);
    }

    class Stepper;

    /** Sets `stepper` up to run processSpan on this span a sample at a time, as shadow work for
        another filter's span (see processSpan): the two filters' section chains then run side by
        side. Only for spans of the wide build of at most kStepperSpan samples; for any other
        span, or what is left of one, this runs processSpan here and leaves `stepper` done. */
    void prepareStepper (const float* input, float* output, int count, Stepper& stepper) noexcept;

    static constexpr int kStepperSpan = 256;

private:
    // The samples of the first grain's fade-in, sample by sample: how many.
    int fadeIn (const float* input, float* output, int count) noexcept
    {
        int i = 0;

        for (; i < count && ! (initialised && fadedIn && fadeGain >= 1.0f); ++i)
            output[i] = process (input[i]);

        return i;
    }

    template <typename Shadow>
    void runSections (const float* input, float* output, int count, Shadow& shadow) noexcept
    {
        switch (stageCount)
        {
            case 1: runSpan<1> (input, output, count, shadow); break;
            case 2: runSpan<2> (input, output, count, shadow); break;
            case 3: runSpan<3> (input, output, count, shadow); break;
            default:
                for (int i = 0; i < count; ++i)
                    output[i] = process (input[i]);
                break;
        }
    }

    /*  A span in three passes, each a loop without a chain through memory: the glide, sample by
        sample (each step needs the one before); the section design for every sample, which has no
        chain at all and runs several samples at once; then the sections on the stored coefficients.
        The design of a low-pass (m0 = m1 = 0, m2 = 1) is a1..a3 alone: the kernel's direct, out1
        and out2 come out as a3, a2 and 1 - a3 exactly, the rest as the kernel forms them. */
    template <int Stages, typename Shadow>
    void runSpan (const float* input, float* output, int count, [[maybe_unused]] Shadow& shadow) noexcept
    {
        // Only after a design: the sections then hold exactly the design of `designedCutoff`.
        if (! designValid)
        {
            for (int i = 0; i < count; ++i)
                output[i] = process (input[i]);
            return;
        }

        if constexpr (Stages == 3)
        {
            if (CpuFeatures::useFusedKernels())
            {
                runSpanWide3 (input, output, count, shadow);
                return;
            }
        }

        constexpr int kChunk = 64;
        alignas (16) float cutoffs[kChunk];
        alignas (16) float tangents[kChunk];
        alignas (16) double direct[Stages][kChunk], out2[Stages][kChunk], next11[Stages][kChunk], in1[Stages][kChunk],
            next12[Stages][kChunk], next22[Stages][kChunk], in2[Stages][kChunk];

        const float startCutoff = designedCutoff;
        float designed = designedCutoff;

        double s1[Stages], s2[Stages];
        for (int n = 0; n < Stages; ++n)
        {
            s1[n] = stages[n].ic1[0];
            s2[n] = stages[n].ic2[0];
        }

        for (int done = 0; done < count; done += kChunk)
        {
            const int length = std::min (kChunk, count - done);

            // 1. The cutoff in force at each sample.
            glideInto (cutoffs, length, designed);

            // 2. Its design, as design() and setIntegratorCoefficients() form it.
            for (int i = 0; i < length; ++i)
                tangents[i] = tangentFor (cutoffs[i]);

            for (int n = 0; n < Stages; ++n)
            {
                const float d = damping[n];

                for (int i = 0; i < length; ++i)
                {
                    const float gain = tangents[i];
                    const double a1 = 1.0f / ((d + gain) * gain + 1.0f);
                    const double a2 = a1 * gain;
                    const double a3 = a2 * gain;
                    direct[n][i] = a3;
                    out2[n][i] = 1.0 - a3;
                    next11[n][i] = 2.0 * a1 - 1.0;
                    in1[n][i] = 2.0 * a2;       // also next21; out1 is a2 = in1 / 2, exactly
                    next12[n][i] = -2.0 * a2;
                    next22[n][i] = 1.0 - 2.0 * a3;
                    in2[n][i] = 2.0 * a3;
                }
            }

            // 3. The sections, in double from stage to stage.
            for (int i = 0; i < length; ++i)
            {
                double x = (double) input[done + i];

                for (int n = 0; n < Stages; ++n)
                {
                    const double twoA2 = in1[n][i];
                    const double fromStates = (0.5 * twoA2) * s1[n] + out2[n][i] * s2[n];
                    const double next1 = (next11[n][i] * s1[n] + next12[n][i] * s2[n]) + twoA2 * x;
                    const double next2 = (twoA2 * s1[n] + next22[n][i] * s2[n]) + in2[n][i] * x;
                    s1[n] = next1;
                    s2[n] = next2;
                    x = direct[n][i] * x + fromStates;
                }

                output[done + i] = static_cast<float> (x);
            }
        }

        for (int n = 0; n < Stages; ++n)
        {
            stages[n].ic1[0] = s1[n];
            stages[n].ic2[0] = s2[n];
        }

        // The sections keep what the last design set, as process() leaves them.
        if (std::bit_cast<std::uint32_t> (designed) != std::bit_cast<std::uint32_t> (startCutoff))
            design (designed);
    }

    // Silence in and silent sections (a frozen reverb's grains, the quiet between notes) give
    // silence out and leave the sections silent: only the glide moves on, and the design follows
    // it as the sections would. Returns false, having done nothing, for any other span.
    bool glidesThroughSilence (const float* input, float* output, int count) noexcept
    {
        if (! designValid || count <= 0)
            return false;

        for (int n = 0; n < stageCount; ++n)
            if (stages[n].ic1[0] != 0.0 || stages[n].ic2[0] != 0.0)
                return false;

        for (int i = 0; i < count; ++i)
            if (input[i] != 0.0f)
                return false;

        // The section steps on zeros give zeros (of either sign, which no sum downstream keeps).
        for (int i = 0; i < count; ++i)
            output[i] = 0.0f;

        const float startCutoff = designedCutoff;
        float designed = designedCutoff;
        float cutoffs[64];

        for (int done = 0; done < count; done += 64)
            glideInto (cutoffs, std::min (64, count - done), designed);

        if (std::bit_cast<std::uint32_t> (designed) != std::bit_cast<std::uint32_t> (startCutoff))
            design (designed);

        return true;
    }

    // runSpan<3> for processors with AVX2: the three sections side by side in one register, each
    // a sample behind the one before it, designed where they run. Built without FMA: each lane
    // rounds exactly as runSpan's scalar steps do.
    template <typename Shadow>
    void runSpanWide3 (const float* input, float* output, int count, Shadow& shadow) noexcept;
    template <typename Shadow>
    void runWideSections (const float* input, float* output, int count, Shadow& shadow) noexcept;

    // How far the wide build's glide runs ahead of its sections, in samples.
    static constexpr int kGlideLead = 32;

    // The glide over a chunk of the wide build, a step at a time, writing each sample's cutoff as
    // glideInto would: the first step as advance() takes it, then the direction's own form of the
    // step until the glide arrives. It runs on for kGlideLead samples past the chunk, and finish()
    // leaves those with the filter (see carriedCutoffs): the next chunk, where it goes on from the
    // same glide, starts from them instead of leading the sections with a glide of its own. The
    // cutoffs it writes to hold the chunk's samples and kGlideLead more.
    class GlideAhead
    {
    public:
        void begin (GrainAntiAliasFilter& owner, float* cutoffsOut, int count) noexcept
        {
            filter = &owner;
            steps = owner.glide;
            target = owner.cutoff;
            cutoffs = cutoffsOut;
            chunkLength = count;
            length = count + kGlideLead;
            next = 0;

            // A glide is a function of where it stands and where it heads: the last chunk's run-on
            // is this chunk's start when the glide has not moved since and heads the same way.
            if (owner.carriesOn())
            {
                std::copy (owner.carriedCutoffs, owner.carriedCutoffs + kGlideLead, cutoffs);
                steps.current = cutoffs[kGlideLead - 1];
                next = kGlideLead;
                down = target <= steps.current;
            }
        }

        // The first `count` samples (at least the first one, which may be a restart's step).
        [[gnu::target ("avx2")]] void lead (int count) noexcept
        {
            if (next == 0)
            {
                steps.advance (target);
                cutoffs[next++] = steps.current;
                down = target <= steps.current;
            }

            glideUpTo (count);
        }

        // Calls body with the step of the glide's direction.
        template <typename Body>
        [[gnu::target ("avx2"), gnu::always_inline]] void run (Body&& body) noexcept
        {
            const float t = target;
            if (down)
                body ([t] (const EqParameterSmoother& s) { return s.stepDown (t); });
            else
                body ([t] (const EqParameterSmoother& s) { return s.stepUp (t); });
        }

        // The next sample's cutoff, given the step of the glide's direction; nothing once all are made.
        template <typename StepOf>
        void stepWith (StepOf stepOf) noexcept
        {
            if (next < length)
                takeStep (stepOf);
        }

        [[gnu::target ("avx2"), gnu::always_inline]] void step() noexcept
        {
            run ([this] (auto stepOf) { stepWith (stepOf); });
        }

        // Hands the glide back to the filter as it stands at the chunk's last sample, with the
        // run-on past it, and returns that sample's cutoff.
        [[gnu::target ("avx2")]] float finish() noexcept
        {
            glideUpTo (length);

            const float last = cutoffs[chunkLength - 1];
            filter->glide = steps;
            filter->glide.current = last;

            std::copy (cutoffs + chunkLength, cutoffs + length, filter->carriedCutoffs);
            filter->carriedFrom = last;
            filter->carriedTarget = target;
            filter->hasCarry = true;
            return last;
        }

    private:
        // The cutoffs up to sample `end`, in a loop that keeps the glide in registers (through the
        // members, each step would wait on the store of the one before).
        [[gnu::target ("avx2")]] void glideUpTo (int end) noexcept
        {
            auto local = *this;
            const int last = std::min (end, length);
            local.run ([&local, last] (auto stepOf) {
                while (local.next < last)
                    local.takeStep (stepOf);
            });
            steps = local.steps;
            next = local.next;
        }

        template <typename StepOf>
        void takeStep (StepOf stepOf) noexcept
        {
            if (steps.current != target)
                steps.current = stepOf (steps);

            cutoffs[next++] = steps.current;
        }

        GrainAntiAliasFilter* filter = nullptr;
        EqParameterSmoother steps { kFrequencyStepHz };
        float target = 0.0f;
        float* cutoffs = nullptr;
        int chunkLength = 0;
        int length = 0;
        int next = 0;
        bool down = true;
    };

    // Whether the glide stands where the last wide chunk left it, past its restart and heading to
    // the same cutoff: its run-on is then what this chunk's glide would make.
    bool carriesOn() const noexcept
    {
        return hasCarry && ! glide.restart
               && std::bit_cast<std::uint32_t> (glide.current) == std::bit_cast<std::uint32_t> (carriedFrom)
               && std::bit_cast<std::uint32_t> (cutoff) == std::bit_cast<std::uint32_t> (carriedTarget);
    }

    // The tangents of samples `from` to `to` of a chunk's cutoffs, after the three that lead
    // `tangents`.
    void tangentsOf (const float* cutoffs, float* tangents, int from, int to) const noexcept
    {
        for (int i = from; i < to; ++i)
            tangents[3 + i] = tangentFor (cutoffs[i]);
    }

    // The cutoff in force at each of `count` samples, from the glide; true when all of them are
    // the first one's.
    bool glideInto (float* cutoffs, int count, float& designed) noexcept
    {
        auto steps = glide;
        const float target = cutoff;
        int i = 0;

        // The first step may be a restart's; after it the glide heads one way until it arrives (its
        // step stops at the target), so the rest take that direction's form of the step.
        if (count > 0 && steps.advance (target))
        {
            designed = follow (designed, steps.current);
            cutoffs[i++] = designed;
        }

        const std::uint32_t first = std::bit_cast<std::uint32_t> (designed);
        std::uint32_t differences = 0;

        const auto glideOn = [&] (auto stepOf)
        {
            for (; i < count && steps.current != target; ++i)
            {
                steps.current = stepOf (steps);
                designed = follow (designed, steps.current);
                cutoffs[i] = designed;
                differences |= std::bit_cast<std::uint32_t> (designed) ^ first;
            }
        };

        if (target <= steps.current)
            glideOn ([target] (const EqParameterSmoother& s) { return s.stepDown (target); });
        else
            glideOn ([target] (const EqParameterSmoother& s) { return s.stepUp (target); });

        // Arrived: nothing moves any more.
        for (; i < count; ++i)
            cutoffs[i] = designed;

        glide = steps;
        return differences == 0;
    }

    // The design follows the glide to every value it takes (the same bits kept as they are).
    static float follow (float designed, float current) noexcept
    {
        return std::bit_cast<std::uint32_t> (current) != std::bit_cast<std::uint32_t> (designed) ? current : designed;
    }

    static constexpr float kFadeRatePerSecond = 100.0f;
    static constexpr float kFrequencyStepHz = 0.1f;
    static constexpr float kPi = 3.1415927f;

    // The prewarped gain of a corner at `frequencyHz`, kept a hair below Nyquist.
    float tangentFor (float frequencyHz) const noexcept
    {
        const auto& first = stages[0];
        const float corner = std::clamp (frequencyHz, 0.0f, StateVariableFilter::kMaxCornerFraction * first.sampleRate);
        return tanPade (kPi * first.inverseSampleRate * corner);
    }

    // The classic low-pass section design, with the tangent shared by the stages (they share the
    // rate and the corner).
    void design (float frequencyHz) noexcept
    {
        designedCutoff = frequencyHz;
        designValid = true;

        const float t = tangentFor (frequencyHz);

        for (int i = 0; i < stageCount; ++i)
        {
            auto& stage = stages[i];
            stage.frequency = frequencyHz;
            stage.q = stageQ[i];
            stage.type = 2;
            stage.k = damping[i];
            stage.g = t;
            stage.m0 = 0.0f;
            stage.m1 = 0.0f;
            stage.m2 = 1.0f;
            stage.setIntegratorCoefficients (t, damping[i]);
        }
    }

    StateVariableFilter stages[EqSetting::kMaxStages];
    float stageQ[EqSetting::kMaxStages] {};
    float damping[EqSetting::kMaxStages] {};
    int stageCount = 1;
    EqParameterSmoother glide { kFrequencyStepHz };
    float cutoff = kInitialCutoffHz;
    float designedCutoff = 0.0f;
    bool designValid = false;
    bool initialised = false;
    bool fadedIn = false;
    float fadeGain = 1.0f;
    float fadeIncrement = 1.0f;

    // The glide's run-on past the last wide chunk (see GlideAhead), from `carriedFrom` toward
    // `carriedTarget`.
    float carriedCutoffs[kGlideLead] {};
    float carriedFrom = 0.0f;
    float carriedTarget = 0.0f;
    bool hasCarry = false;
};

/*  One filter's span of the wide build, a sample at a time (see GrainAntiAliasFilter::
    prepareStepper): runSpanWide3's steps for a span of at most kStepperSpan samples, with the
    glide and the tangents worked out when it is set up. Once its last step is taken, the filter
    holds what processSpan would have left it.
*/
class GrainAntiAliasFilter::Stepper
{
public:
    bool isDone() const noexcept { return next >= steps; }

    /** One step; nothing once done. Only for code built for AVX2 (the filter's own). */
    [[gnu::target ("avx2")]] inline void step() noexcept;

    /** Takes the steps not taken yet. Call only while not done: it is built for AVX2, which a
        stepper that was set up implies, and a done one may come from a processor without it. */
    [[gnu::target ("avx2")]] void finish() noexcept;

private:
    friend class GrainAntiAliasFilter;

    [[gnu::target ("avx2")]] void begin (GrainAntiAliasFilter& owner, const float* input, float* output, int count) noexcept;
    [[gnu::target ("avx2")]] void end() noexcept;

    GrainAntiAliasFilter* filter = nullptr;
    const float* in = nullptr;
    float* out = nullptr;
    int length = 0;
    int steps = 0;
    int next = 0;
    bool settled = false;
    float startCutoff = 0.0f;
    float designed = 0.0f;

    // Set by begin(), and read only after it: a stepper is made for every carried span, and
    // clearing them first would cost a kilobyte of stores each time.
    __m256d s1, s2, y;
    GlideAhead ahead;
    int nextStretch = 0;
    __m128 damping;
    // With a settled glide, the one design of the span: a2, a3, out2, next11, next12, in1, next22, in2.
    __m256d kernel[8];
    alignas (32) float tangents[3 + kStepperSpan + 4];
    alignas (32) float cutoffs[kStepperSpan + kGlideLead];
};
