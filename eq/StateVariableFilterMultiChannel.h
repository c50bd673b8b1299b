#pragma once

#include "eq/SvfCoefficients.h"

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

/*  A second-order state-variable section with its own integrator states per channel (0 = left or
    mono, 1 = right). Processing is fixed; only the design (`setup`) differs between the classic and
    the matched section types, which are final so a cascade of them runs without virtual calls.

    Runs in double precision on single-precision samples.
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
            // Both channels in one register: the same operations in the same order as
            // processChannelSample, so the result is identical to the bit.
            const __m128d input = _mm_cvtps_pd (_mm_setr_ps (left, right, 0.0f, 0.0f));
            const __m128d s1 = _mm_loadu_pd (ic1);
            const __m128d s2 = _mm_loadu_pd (ic2);
            const __m128d c2 = _mm_set1_pd (a2);
            const __m128d d = _mm_sub_pd (input, s2);
            const __m128d band = _mm_add_pd (_mm_mul_pd (_mm_set1_pd (a1), s1), _mm_mul_pd (c2, d));
            const __m128d low = _mm_add_pd (_mm_add_pd (s2, _mm_mul_pd (c2, s1)), _mm_mul_pd (_mm_set1_pd (a3), d));
            const __m128d two = _mm_set1_pd (2.0);
            _mm_storeu_pd (ic1, _mm_sub_pd (_mm_mul_pd (two, band), s1));
            _mm_storeu_pd (ic2, _mm_sub_pd (_mm_mul_pd (two, low), s2));
            const __m128d y = _mm_add_pd (_mm_add_pd (_mm_mul_pd (_mm_set1_pd (m0), input), _mm_mul_pd (_mm_set1_pd (m1), band)),
                                          _mm_mul_pd (_mm_set1_pd (m2), low));
            left = (float) _mm_cvtsd_f64 (y);
            right = (float) _mm_cvtsd_f64 (_mm_unpackhi_pd (y, y));
            return;
        }
#endif
        processChannelSample (left, 0);
        processChannelSample (right, 1);
    }

    void processChannelSample (float& x, int channel) noexcept
    {
        const double input = x;
        const double d = input - ic2[channel];
        const double band = a1 * ic1[channel] + a2 * d;
        const double low = ic2[channel] + a2 * ic1[channel] + a3 * d;
        ic1[channel] = 2.0 * band - ic1[channel];
        ic2[channel] = 2.0 * low - ic2[channel];
        x = static_cast<float> (m0 * input + m1 * band + m2 * low);
    }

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

    double ic1[NumChannels] {};
    double ic2[NumChannels] {};
};
