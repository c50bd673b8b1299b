#pragma once

#include "eq/SvfCoefficients.h"

#if defined(__SSE2__)
 #include <emmintrin.h>

/** A stereo sample as the pair the sections' stereo steps take (lane 0 left, lane 1 right, in
    double), and the pair rounded back into the two samples. */
inline __m128d stereoPairOf (float left, float right) noexcept
{
    return _mm_cvtps_pd (_mm_setr_ps (left, right, 0.0f, 0.0f));
}

inline void storeStereoPair (__m128d pair, float& left, float& right) noexcept
{
    const __m128 y = _mm_cvtpd_ps (pair);
    left = _mm_cvtss_f32 (y);
    right = _mm_cvtss_f32 (_mm_shuffle_ps (y, y, _MM_SHUFFLE (1, 1, 1, 1)));
}
#endif

/*  A second-order state-variable section with its own integrator states per channel (0 = left or
    mono, 1 = right). Processing is fixed; only the design (`setup`) differs between the classic and
    the matched section types, which are final so a cascade of them runs without virtual calls.

    Runs in double precision on single-precision samples; a cascade can keep its signal in double
    from stage to stage (processDouble). EqFilterSimple's stereo path runs the same equations laid
    out across stages (SvfStereoCascade), holding the states while it does.
*/
template <int NumChannels>
class StateVariableFilterMultiChannel : public SvfCoefficients
{
public:
    virtual ~StateVariableFilterMultiChannel() = default;

    // The owner stores frequency, q and type (and the gain fields) before calling this.
    virtual void setup (float frequencyHz, float quality, int responseType) = 0;

    void processSample (float& x) noexcept { processChannelSample (x, 0); }

    void processStereoSample (float& left, float& right) noexcept
    {
#if defined(__SSE2__)
        if constexpr (NumChannels == 2)
        {
            storeStereoPair (processPair (stereoPairOf (left, right)), left, right);
            return;
        }
#endif
        processChannelSample (left, 0);
        processChannelSample (right, 1);
    }

    void processChannelSample (float& x, int channel) noexcept
    {
        x = static_cast<float> (processDouble (x, channel));
    }

    /*  One step of one channel with the sample in double, so a cascade can hand its signal from
        stage to stage without rounding it to single precision in between. */
    double processDouble (double x, int channel) noexcept
    {
        const auto& c = this->kernel;
        const double s1 = ic1[channel], s2 = ic2[channel];
        const double fromStates = c.out1[0] * s1 + c.out2[0] * s2;
        ic1[channel] = (c.next11[0] * s1 + c.next12[0] * s2) + c.in1[0] * x;
        ic2[channel] = (c.next21[0] * s1 + c.next22[0] * s2) + c.in2[0] * x;
        return c.direct[0] * x + fromStates;
    }

#if defined(__SSE2__)
    /*  processDouble on both channels at once (lane 0 left, lane 1 right): the same operations in
        the same order, so stereo and mono runs of a channel agree to the bit. */
    __m128d processPair (__m128d x) noexcept requires (NumChannels == 2)
    {
        const auto& c = this->kernel;
        const __m128d s1 = _mm_load_pd (ic1);
        const __m128d s2 = _mm_load_pd (ic2);
        const __m128d fromStates = _mm_add_pd (_mm_mul_pd (_mm_load_pd (c.out1), s1), _mm_mul_pd (_mm_load_pd (c.out2), s2));
        _mm_store_pd (ic1, _mm_add_pd (_mm_add_pd (_mm_mul_pd (_mm_load_pd (c.next11), s1), _mm_mul_pd (_mm_load_pd (c.next12), s2)),
                                       _mm_mul_pd (_mm_load_pd (c.in1), x)));
        _mm_store_pd (ic2, _mm_add_pd (_mm_add_pd (_mm_mul_pd (_mm_load_pd (c.next21), s1), _mm_mul_pd (_mm_load_pd (c.next22), s2)),
                                       _mm_mul_pd (_mm_load_pd (c.in2), x)));
        return _mm_add_pd (_mm_mul_pd (_mm_load_pd (c.direct), x), fromStates);
    }
#endif

    void clearState() noexcept
    {
        for (int c = 0; c < NumChannels; ++c)
            ic1[c] = ic2[c] = 0.0;
    }

    // Sets both rate pairs and redesigns with the stored frequency, Q and type.
    void setSampleRate (float rate)
    {
        setSampleRates (rate);
        setup (frequency, q, type);
    }

    alignas (16) double ic1[NumChannels] {};
    alignas (16) double ic2[NumChannels] {};
};
