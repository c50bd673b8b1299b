#pragma once

#include "eq/EqSetting.h"

#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

// Shared reference computations for the EQ tests: analog prototypes, sine measurement, noise.
namespace eqtest
{
constexpr double kPi = 3.141592653589793;

inline double toDb (double magnitude) { return 20.0 * std::log10 (magnitude); }

// The filters report dB as 6 * log2 |H|; this turns such a reading into 20 * log10 |H|.
inline double curveToDb (double curveValue) { return curveValue * 20.0 * std::log10 (2.0) / 6.0; }

/*  Analog prototypes of the section types (0 bell, 1 low shelf, 2 low-pass, 3 high shelf, 4 high-pass,
    5 notch, 6 band-pass, 7 peak, 8 all-pass, 9 tilt), normalised to a corner of 1 rad/s. `a` is the
    stage amplitude (10^(gain/40)); the tilt takes its own linear gain t = 10^(gain/20).
*/
inline std::complex<double> analogPrototype (int type, double omega, double q, double a, double tilt = 1.0)
{
    const std::complex<double> s (0.0, omega);
    const std::complex<double> s2 = s * s;
    const std::complex<double> den = s2 + s / q + 1.0;

    switch (type)
    {
        case 0: return (s2 + s * (a / q) + 1.0) / (s2 + s / (a * q) + 1.0);
        case 1: return a * (s2 + s * (std::sqrt (a) / q) + a) / (a * s2 + s * (std::sqrt (a) / q) + 1.0);
        case 2: return 1.0 / den;
        case 3: return a * (a * s2 + s * (std::sqrt (a) / q) + 1.0) / (s2 + s * (std::sqrt (a) / q) + a);
        case 4: return s2 / den;
        case 5: return (s2 + 1.0) / den;
        case 6: return (s / q) / den;
        case 7: return (1.0 - s2) / den;
        case 8: return (s2 - s / q + 1.0) / den;
        case 9:
        {
            const double st = std::sqrt (tilt);
            return (tilt * s2 + s * (st / q) + 1.0) / (s2 + s * (st / q) + tilt);
        }
        default: return 1.0;
    }
}

// Frequency in the analog domain that the bilinear transform maps onto frequencyHz, relative to the corner.
inline double warpedRatio (double frequencyHz, double cornerHz, double sampleRate)
{
    return std::tan (kPi * frequencyHz / sampleRate) / std::tan (kPi * cornerHz / sampleRate);
}

/*  Gain of a sine through a per-sample process: runs `settle` samples, then fits a*sin + b*cos to
    `measure` output samples by least squares and returns |(a, b)|.
*/
template <typename Process>
double measureSineGain (Process&& process, double frequencyHz, double sampleRate, int settle, int measure)
{
    const double w = 2.0 * kPi * frequencyHz / sampleRate;

    for (int n = 0; n < settle; ++n)
    {
        auto x = static_cast<float> (std::sin (w * n));
        process (x);
    }

    double ss = 0.0, cc = 0.0, sc = 0.0, ys = 0.0, yc = 0.0;

    for (int n = settle; n < settle + measure; ++n)
    {
        const double sn = std::sin (w * n), cn = std::cos (w * n);
        auto x = static_cast<float> (sn);
        process (x);
        ss += sn * sn;
        cc += cn * cn;
        sc += sn * cn;
        ys += x * sn;
        yc += x * cn;
    }

    const double det = ss * cc - sc * sc;
    const double a = (ys * cc - yc * sc) / det;
    const double b = (yc * ss - ys * sc) / det;
    return std::hypot (a, b);
}

// Deterministic white noise in [-1, 1).
class Noise
{
public:
    explicit Noise (uint32_t seed = 12345u) : state (seed) {}

    float next()
    {
        state = state * 1664525u + 1013904223u;
        return static_cast<float> (static_cast<int32_t> (state)) * 4.656613e-10f;
    }

private:
    uint32_t state;
};

// Largest pole radius of a section, from its running coefficients (g and g*k recovered from a1, a2).
inline double poleRadius (double a1, double a2)
{
    const double g = a2 / a1;
    const double gk = (1.0 / a1 - 1.0) - g * g;
    const double d0 = 1.0 + gk + g * g, d1 = 2.0 * g * g - 2.0, d2 = 1.0 - gk + g * g;
    const std::complex<double> disc = std::sqrt (std::complex<double> (d1 * d1 - 4.0 * d0 * d2, 0.0));
    const std::complex<double> r1 = (-d1 + disc) / (2.0 * d0);
    const std::complex<double> r2 = (-d1 - disc) / (2.0 * d0);
    return std::max (std::abs (r1), std::abs (r2));
}

// Sets a band's fields directly, switched on and marked changed, as a filter test wants it.
inline void configure (EqSetting& band, int type, int slope, float frequency, float q, float gain)
{
    band.type = type;
    band.slope = slope;
    band.frequency = frequency;
    band.q = q;
    band.gain = gain;
    band.on = true;
    band.enabled = true;
    band.markDirty();
}
} // namespace eqtest
