#pragma once

#include <complex>

/*  Coefficients of one second-order state-variable section (Simper's trapezoidal SVF), shared by the
    classic and the matched set-ups. The output is m0 * input + m1 * band + m2 * low; a1..a3 are the
    integrator coefficients derived from the prewarped gain g and the damping k.

    The owner writes amplitude, sqrtAmplitude and gainDb (the stage gain) before a set-up; the defaults
    are a 1000 Hz Butterworth low-pass at 44.1 kHz.
*/
class SvfCoefficients
{
public:
    static constexpr float kDefaultSampleRate = 44100.0f;
    static constexpr float kDefaultInverseSampleRate = 2.2675737e-5f;

    float computeDamping (float quality, bool withAmplitude) const noexcept
    {
        return withAmplitude ? 1.0f / (quality * amplitude) : 1.0f / quality;
    }

    // a1 in single precision like the designs that feed it; the products stay in double.
    void setIntegratorCoefficients (float gain, float damping) noexcept
    {
        const float first = 1.0f / ((damping + gain) * gain + 1.0f);
        a1 = first;
        a2 = a1 * gain;
        a3 = a2 * gain;
    }

    void refreshCoefficients() noexcept { setIntegratorCoefficients (g, k); }

    // Writes both rate pairs; the section is not redesigned here.
    void setSampleRates (float rate) noexcept
    {
        sampleRate = rate;
        inverseSampleRate = 1.0f / rate;
        matchedSampleRate = rate;
        matchedInverseSampleRate = inverseSampleRate;
    }

    // Response of the running coefficients (a1..a3 and the mix), NaN when the denominator is not finite.
    std::complex<double> getFrequencyResponse (double frequencyHz) const noexcept;

    float frequency = 1000.0f;
    float q = 0.70710677f;
    int type = 2;
    float sampleRate = kDefaultSampleRate;
    float inverseSampleRate = kDefaultInverseSampleRate;
    double a1 = 0.9041521549224854;
    double a2 = 0.06451911168648117;
    double a3 = 0.004603999172207368;
    double m0 = 0.0;
    double m1 = 0.0;
    double m2 = 1.0;
    float amplitude = 1.0f;
    float sqrtAmplitude = 1.0f;
    float gainDb = 0.0f;
    float matchedSampleRate = kDefaultSampleRate;
    float matchedInverseSampleRate = kDefaultInverseSampleRate;
    float k = 1.4142135f;
    float g = 0.07135869f;
};
