#pragma once

#include <complex>

/*  Coefficients of one second-order state-variable section (Simper's trapezoidal SVF), shared by the
    classic and the matched set-ups. The output is m0 * input + m1 * band + m2 * low; a1..a3 are the
    integrator coefficients derived from the prewarped gain g and the damping k.

    Processing runs on the same section rewritten as a state-space step (see `Kernel`): the output is
    direct * input plus a part that only needs the states, so in a cascade each stage adds one
    multiply and one add to the path from the input to the output instead of five dependent steps.
    Every writer of a1..a3 or m0..m2 refreshes the kernel (setIntegratorCoefficients does it).

    The owner writes amplitude, sqrtAmplitude and gainDb (the stage gain) before a set-up; the defaults
    are a 1000 Hz Butterworth low-pass at 44.1 kHz.
*/
class SvfCoefficients
{
public:
    static constexpr float kDefaultSampleRate = 44100.0f;
    static constexpr float kDefaultInverseSampleRate = 2.2675737e-5f;

    SvfCoefficients() noexcept { refreshKernel(); }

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
        refreshKernel();
    }

    /*  The step the processing runs, from a1..a3 and m0..m2:
            y   = direct x + out1 s1 + out2 s2
            s1' = next11 s1 + next12 s2 + in1 x      (s1' = 2 band - s1)
            s2' = next21 s1 + next22 s2 + in2 x      (s2' = 2 low - s2)
        Each value is stored twice, once per lane of a two-channel register. */
    struct Kernel
    {
        alignas (16) double direct[2], out1[2], out2[2];
        alignas (16) double next11[2], next12[2], in1[2];
        alignas (16) double next21[2], next22[2], in2[2];
    };

    void refreshKernel() noexcept
    {
        const auto pair = [] (double (&slot)[2], double v) { slot[0] = slot[1] = v; };
        pair (kernel.direct, m0 + m1 * a2 + m2 * a3);
        pair (kernel.out1, m1 * a1 + m2 * a2);
        pair (kernel.out2, m2 * (1.0 - a3) - m1 * a2);
        pair (kernel.next11, 2.0 * a1 - 1.0);
        pair (kernel.next12, -2.0 * a2);
        pair (kernel.in1, 2.0 * a2);
        pair (kernel.next21, 2.0 * a2);
        pair (kernel.next22, 1.0 - 2.0 * a3);
        pair (kernel.in2, 2.0 * a3);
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

    Kernel kernel;
};
