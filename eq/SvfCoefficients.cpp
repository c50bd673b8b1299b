/*
 * Evaluates a section's response from its running integrator coefficients and mix: it recovers g
 * and g·k from a1 and a2, builds the numerator and denominator at z = e^(−jw), and divides them
 * with Smith's method.
 */
#include "eq/SvfCoefficients.h"

#include <cmath>
#include <limits>

namespace
{
// Smith's complex division: no overflow for the large denominators of sections near Nyquist.
std::complex<double> divide (std::complex<double> n, std::complex<double> d) noexcept
{
    const double a = n.real(), b = n.imag(), c = d.real(), e = d.imag();

    // Scaling by the larger part of the denominator keeps the ratio r within ±1.
    if (std::abs (c) >= std::abs (e))
    {
        const double r = e / c;
        const double den = c + e * r;
        return { (a + b * r) / den, (b - a * r) / den };
    }

    const double r = c / e;
    const double den = c * r + e;
    return { (a * r + b) / den, (b * r - a) / den };
}
} // namespace

std::complex<double> SvfCoefficients::getFrequencyResponse (double frequencyHz) const noexcept
{
    // a2 = a1·g, so a2 / a1 gives g back; 1/a1 = (k + g)·g + 1, so the next line yields g·k.
    const double gain = a2 / a1;
    const double gk = (1.0 / a1 - 1.0) - gain * gain;
    const double gg = gain * gain;
    const double w = 2.0 * 3.141592653589793 * static_cast<double> (inverseSampleRate) * frequencyHz;
    const std::complex<double> z = std::polar (1.0, -w);
    const std::complex<double> z2 = z * z;

    const std::complex<double> d = (1.0 + gk + gg) + (2.0 * gg - 2.0) * z + (1.0 - gk + gg) * z2;

    // A non-finite denominator returns NaN in both parts.
    if (! std::isfinite (d.real()) || ! std::isfinite (d.imag()))
        return { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN() };

    const std::complex<double> onePlusZ = 1.0 + z;
    const std::complex<double> n = gg * m2 * onePlusZ * onePlusZ + gain * m1 * (1.0 - z2);
    return m0 + divide (n, d);
}
