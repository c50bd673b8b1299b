#pragma once

#include "eq/SvfCoefficients.h"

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
