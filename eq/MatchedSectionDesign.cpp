/*
 * Designs one state-variable section's coefficients for a response type. The matched designs take
 * impulse-invariant poles from the analog section and fit the numerator so the digital squared
 * magnitude equals the analog one at chosen frequencies. Squared magnitudes are written as B0 phi0
 * + B1 phi1 + B2 phi2, with phi1 = sin^2(w/2), phi0 = 1 - phi1 and phi2 = 4 phi0 phi1.
 * Type-specific thresholds fall back to the prewarped tangent design; those fallbacks write g, k
 * and the mix directly, while matched designs return a normalised biquad that writeBiquad
 * converts.
 */
#include "eq/MatchedSectionDesign.h"

#include "eq/FastMath.h"
#include "eq/StateVariableFilter.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double kPi = 3.141592653589793;
// The largest double below pi, so a clamped corner never sits exactly at Nyquist.
const double kPiBelow = std::nextafter (kPi, 0.0);

constexpr float kTiltLog2PerDb = 0.1660964f;

// Below these fractions of the sample rate the prewarped design is already accurate and the fit
// points would crowd DC.
constexpr float kLowPassMatchedFraction = 0.006f;
constexpr float kHighPassMatchedFraction = 0.04f;
constexpr float kShelfMatchedFraction = 0.16f;

// Narrower notches than this are left to the classic design: the fit points merge with the zero.
constexpr float kMaxMatchedNotchQ = 12.0f;

// Numerator b0 + b1 z^-1 + b2 z^-2 over denominator 1 + a1 z^-1 + a2 z^-2.
struct Biquad
{
    double b0 = 0.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
};

// a1 and a2 are the denominator; A0, A1 and A2 are its squared magnitude in the phi basis: DC
// value squared, Nyquist value squared, and -4 a2.
struct Poles
{
    double a1, a2, A0, A1, A2;

    double squaredDenominator (double phi0, double phi1, double phi2) const noexcept
    {
        return A0 * phi0 + A1 * phi1 + A2 * phi2;
    }
};

struct Phi
{
    double phi0, phi1, phi2;
};

// For example, x = pi/2 gives phi1 = 0.5, phi0 = 0.5 and phi2 = 1. At x = 0 and x = pi, phi2 is 0.
Phi phiAt (double x) noexcept
{
    const double s = std::sin (0.5 * x);
    const double phi1 = s * s;
    const double phi0 = 1.0 - phi1;
    return { phi0, phi1, 4.0 * phi0 * phi1 };
}

// Impulse-invariant poles of an analog section with damping zeta at normalised frequency omega.
Poles polesFor (double zeta, double omega) noexcept
{
    // cos for an underdamped pair, cosh once zeta exceeds 1, so the poles stay real instead of
    // producing a NaN.
    const double c = zeta <= 1.0 ? std::cos (std::sqrt (1.0 - zeta * zeta) * omega)
                                 : std::cosh (std::sqrt (zeta * zeta - 1.0) * omega);
    const double a1 = -2.0 * c * std::exp (-zeta * omega);
    const double a2 = std::exp (-2.0 * zeta * omega);
    const double p = 1.0 + a1 + a2;
    const double m = 1.0 - a1 + a2;
    return { a1, a2, p * p, m * m, -4.0 * a2 };
}

double clampedOmega (double omega, double floor) noexcept
{
    // Values above pi become kPiBelow and values under floor become floor.
    return omega > kPiBelow ? kPiBelow : std::max (omega, floor);
}

double safeSqrt (double x) noexcept { return std::sqrt (std::max (x, 0.0)); }

bool allFinite (std::initializer_list<double> values) noexcept
{
    return std::all_of (values.begin(), values.end(), [] (double v) { return std::isfinite (v); });
}

// Turns a normalised biquad into the section's g, k and output mix. A degenerate denominator (or one
// that a numerical corner case turned non-finite) leaves the previous coefficients in place.
void writeBiquad (SvfCoefficients& s, const Biquad& bq) noexcept
{
    const double p = 1.0 + bq.a1 + bq.a2;
    const double m = 1.0 - bq.a1 + bq.a2;

    // The negated comparisons also reject NaN. p is the denominator at DC and m at Nyquist, and
    // both are square-rooted and divided by below.
    if (! (std::abs (p) >= 1.0e-18) || ! (std::abs (m) >= 1.0e-18))
        return;

    const double rootP = std::sqrt (std::abs (p));
    const double rootM = std::sqrt (std::abs (m));
    const double scale = std::max (rootP * rootM, 1.0e-18);
    const double k = (2.0 - 2.0 * bq.a2) / scale;
    const double g = rootP / std::max (rootM, 1.0e-18);
    // m0 is the Nyquist gain (numerator over denominator at Nyquist) and m0 + m2 the DC gain; m1
    // takes what remains of the numerator.
    const double m0 = (bq.b0 - bq.b1 + bq.b2) / m;
    const double m1 = 2.0 * (bq.b0 - bq.b2) / scale - k * m0;
    const double m2 = (bq.b0 + bq.b1 + bq.b2) / p - m0;

    if (! allFinite ({ k, g, m0, m1, m2 }))
        return;

    s.k = static_cast<float> (k);
    s.g = static_cast<float> (g);
    s.m0 = m0;
    s.m1 = m1;
    s.m2 = m2;
    // The integrator coefficients are refreshed from the g and k just stored.
    s.setIntegratorCoefficients (s.g, s.k);
}

// The prewarped fallback. Its corner is clamped below Nyquist: past it the tangent turns negative
// and the section blows up.
struct Classic
{
    float t;

    explicit Classic (const SvfCoefficients& s, float frequencyHz) noexcept
    {
        // A negative frequency clamps to 0, giving t = 0.
        const float corner = std::clamp (frequencyHz, 0.0f, StateVariableFilter::kMaxCornerFraction * s.matchedSampleRate);
        // t = tan(pi f / fs); for example, f = fs / 4 gives t = 1.
        t = tanPade (3.1415927f * corner * s.matchedInverseSampleRate);
    }

    // Corner-dependent damping correction: keeps the shelf and notch widths close to the analog ones
    // as the corner approaches Nyquist.
    float dampingCorrection() const noexcept
    {
        // c = 1 / sqrt(1 + t^2), which equals cos(pi f / fs), and the correction is c^0.7. At t =
        // 1 that is 0.707^0.7, about 0.785; low corners give about 1.
        const float c = 1.0f / fastPow2 (0.5f * fastLog2 (1.0f + t * t));
        return fastPow2 (0.7f * fastLog2 (c));
    }
};

void writeClassic (SvfCoefficients& s, float g, float k, float m0, float m1, float m2) noexcept
{
    s.k = k;
    s.g = g;
    s.m0 = m0;
    s.m1 = m1;
    s.m2 = m2;
    s.setIntegratorCoefficients (g, k);
}

Biquad matchedBell (SvfCoefficients& s, double omega, double q) noexcept
{
    // The bell overwrites s.amplitude with the full linear gain 10^(dB/20).
    const float gainFactor = linearGainFromDb (s.gainDb);
    s.amplitude = gainFactor;

    const double G = gainFactor;
    const double gg = G * G;
    // Damping 1 / (2 q sqrt(G)). For example, +12 dB (G about 3.98) with q = 1 gives about 0.25.
    const Poles poles = polesFor (1.0 / (2.0 * q * std::sqrt (G)), omega);
    const Phi phi = phiAt (omega);
    const double phi0 = phi.phi0, phi1 = phi.phi1;

    const double r2 = gg * (poles.A1 - poles.A0 - 16.0 * poles.a2 * (phi0 - phi1));
    // B0 = A0 makes the DC gain 1. B1 and B2 follow in closed form from G^2 and the corner's phi
    // values.
    const double b0Sq = poles.A0;
    const double b2Sq = (gg * (poles.A0 * phi0 + poles.A1 * phi1 - 16.0 * poles.a2 * phi0 * phi1) - r2 * phi1 - b0Sq)
                        / (4.0 * phi1 * phi1);
    const double b1Sq = r2 + b0Sq + 4.0 * (phi1 - phi0) * b2Sq;

    const double p = std::abs (1.0 + poles.a1 + poles.a2);
    // The numerator is recovered from B0..B2: b0 + b1 + b2 = sqrt(B0) = p, b0 - b1 + b2 =
    // sqrt(B1), and b0 b2 = -B2 / 4. So w = b0 + b2, and b0 is the larger root of b0^2 - w b0 - B2
    // / 4 = 0.
    const double w = 0.5 * (p + safeSqrt (b1Sq));
    Biquad bq;
    bq.b0 = 0.5 * (w + safeSqrt (w * w + b2Sq));
    bq.b1 = 0.5 * (p - safeSqrt (b1Sq));
    bq.b2 = -b2Sq / (4.0 * bq.b0);
    bq.a1 = poles.a1;
    bq.a2 = poles.a2;
    return bq;
}

Biquad matchedLowPass (double omega, double q) noexcept
{
    const Poles poles = polesFor (0.5 / q, omega);
    const double wc = clampedOmega (omega, 1.0e-6);
    const double wc2 = wc * wc;

    // Squared magnitude of the analog second-order low pass; the floor avoids division by zero at
    // the corner.
    auto analog = [wc, wc2, q] (double w) {
        const double d = wc2 - w * w;
        const double e = wc * w / q;
        return wc2 * wc2 / std::max (d * d + e * e, 1.0e-300);
    };

    const double b0Sq = poles.A0;
    // B0 = A0 gives unity DC gain, and B1 matches the analog response at Nyquist.
    const double b1Sq = poles.A1 * analog (kPi);

    const double s = std::sin (0.5 * wc);
    const double d = std::max (0.05 * s, 1.0e-5);
    // The first fit point sits at the corner, with sin(w/2) capped at 1 - d/2.
    const double fit1 = 2.0 * std::asin (std::clamp (std::min (s, 1.0 - 0.5 * d), 0.0, 1.0));
    // The second fit point lies below the corner at (1 - 2^-q) wc, for example about 0.39 wc at q
    // = 0.707. It is pulled down if it comes within d of the first in sine terms.
    double x = std::sin (0.5 * std::max ((1.0 - std::exp2 (-q)) * wc, 1.0e-6));

    if (s - x < d)
        x = std::max (s - d, 1.0e-6);

    const double fit2 = 2.0 * std::asin (std::clamp (x, 0.0, 1.0));

    double num = 0.0, den = 0.0;

    // Least squares for B2 alone over the two points: B2 = sum(phi2 r) / sum(phi2^2), where r is
    // the part B0 and B1 leave unexplained.
    for (const double point : { fit1, fit2 })
    {
        const Phi phi = phiAt (point);

        // A point at DC or Nyquist has phi2 of about 0 and carries no information about B2.
        if (std::abs (phi.phi2) < 1.0e-14)
            continue;

        const double r = poles.squaredDenominator (phi.phi0, phi.phi1, phi.phi2) * analog (point)
                         - b0Sq * phi.phi0 - b1Sq * phi.phi1;
        num += phi.phi2 * r;
        den += phi.phi2 * phi.phi2;
    }

    if (! (den > 0.0))
        return {};

    const double b2Sq = num / den;
    const double w = 0.5 * (safeSqrt (b1Sq) + safeSqrt (b0Sq));
    Biquad bq;
    bq.b0 = 0.5 * (w + safeSqrt (w * w + b2Sq));
    bq.b1 = 0.5 * (safeSqrt (b0Sq) - safeSqrt (b1Sq));
    bq.b2 = -b2Sq / (4.0 * std::max (bq.b0, 1.0e-30));
    bq.a1 = poles.a1;
    bq.a2 = poles.a2;
    return bq;
}

Biquad matchedHighPass (double omega, double q) noexcept
{
    const Poles poles = polesFor (0.5 / q, omega);
    const auto [phi0, phi1, phi2] = phiAt (clampedOmega (omega, 1.0e-9));

    Biquad bq;
    // The numerator is b0 (1 - z^-1)^2, with b0 set so the magnitude at the corner equals q, as in
    // the analog high pass; q = 0.707 gives -3 dB.
    bq.b0 = q * safeSqrt (poles.squaredDenominator (phi0, phi1, phi2)) / std::max (4.0 * phi1, 1.0e-12);
    bq.b1 = -2.0 * bq.b0;
    bq.b2 = bq.b0;
    bq.a1 = poles.a1;
    bq.a2 = poles.a2;
    return bq;
}

Biquad matchedBandPass (double omega, double q) noexcept
{
    const Poles poles = polesFor (0.5 / q, omega);
    const Phi phi = phiAt (clampedOmega (omega, 1.0e-9));
    const double phi0 = phi.phi0, phi1 = phi.phi1;

    const double r2 = poles.A1 - poles.A0 - 16.0 * poles.a2 * (phi0 - phi1);
    const double floorPhi1 = std::max (phi1, 1.0e-12);
    // The same closed-form fit as the bell, with unit gain and a floored phi1 for corners near DC.
    const double b2Sq = ((poles.A1 - r2) * phi1 + (poles.A0 - 16.0 * poles.a2 * phi1) * phi0) / (4.0 * floorPhi1 * floorPhi1);
    const double b1Sq = std::max (r2 + 4.0 * (phi1 - phi0) * b2Sq, 0.0);

    Biquad bq;
    // The negative root is taken, so b1 <= 0, and b0 then solves b0 (b0 + b1) = B2 / -4 ...
    // through the same root recovery.
    bq.b1 = -0.5 * std::sqrt (b1Sq);
    bq.b0 = 0.5 * (safeSqrt (bq.b1 * bq.b1 + b2Sq) - bq.b1);
    bq.b2 = -b2Sq / (4.0 * std::max (bq.b0, 1.0e-30));
    bq.a1 = poles.a1;
    bq.a2 = poles.a2;
    return bq;
}

// Solves a 3x3 system by Gauss-Jordan elimination with partial pivoting; false when singular.
bool solve3 (double (&m)[3][4]) noexcept
{
    for (int col = 0; col < 3; ++col)
    {
        int pivot = col;

        for (int row = col + 1; row < 3; ++row)
            if (std::abs (m[row][col]) > std::abs (m[pivot][col]))
                pivot = row;

        // The negated comparison also treats a NaN pivot as singular.
        if (! (std::abs (m[pivot][col]) >= 1.0e-20))
            return false;

        if (pivot != col)
            for (int c = 0; c < 4; ++c)
                std::swap (m[pivot][c], m[col][c]);

        const double inv = 1.0 / m[col][col];

        for (int c = 0; c < 4; ++c)
            m[col][c] *= inv;

        for (int row = 0; row < 3; ++row)
        {
            if (row == col)
                continue;

            const double factor = m[row][col];

            for (int c = 0; c < 4; ++c)
                m[row][c] -= factor * m[col][c];
        }
    }

    return true;
}

// The notch keeps its zeros on the unit circle at the corner and fits the poles instead.
Biquad matchedNotch (double omega, double q) noexcept
{
    const double wc = clampedOmega (omega, 1.0e-6);
    const double wc2 = wc * wc;
    const double cosWc = std::cos (wc);
    // Zeros fixed at e^(+-j wc) give the numerator 1 - 2 cos(wc) z^-1 + z^-2. n0, n1 and n2 are
    // its squared-magnitude coefficients: (2 - 2c)^2, (2 + 2c)^2 and -4.
    const double n0 = (2.0 - 2.0 * cosWc) * (2.0 - 2.0 * cosWc);
    const double n1 = (2.0 + 2.0 * cosWc) * (2.0 + 2.0 * cosWc);
    const double n2 = -4.0;

    auto analog = [wc, wc2, q] (double w) {
        const double d = wc2 - w * w;
        const double e = wc * w / q;
        const double den = d * d + e * e;
        return std::max (den == 0.0 ? 0.0 : d * d / den, 1.0e-30);
    };

    // The fit points are fit2 below the corner and fit3 = wc^2 / fit2, its mirror above. When the
    // mirror passes pi, fit3 falls back to the midpoint of fit2 and wc; with q <= 0, fit3 is 0.75
    // wc.
    const double fit2 = (1.0 - std::exp2 (-q)) * wc;
    double fit3 = fit2 <= 0.0 ? 0.75 * wc : wc2 / fit2;

    if (fit2 > 0.0 && fit3 > kPi)
        fit3 = 0.5 * (fit2 + wc);

    // Row 0 fixes A0 = n0, making the DC gain 1. Each other row requires A(phi) = N(phi) / analog
    // at its point.
    double system[3][4] = { { 1.0, 0.0, 0.0, n0 } };

    int row = 1;

    for (const double point : { fit2, fit3 })
    {
        const Phi phi = phiAt (point);
        system[row][0] = phi.phi0;
        system[row][1] = phi.phi1;
        system[row][2] = phi.phi2;
        system[row][3] = (n0 * phi.phi0 + n1 * phi.phi1 + n2 * phi.phi2) / analog (point);
        ++row;
    }

    if (! solve3 (system))
        return {};

    const double aSq0 = system[0][3], aSq1 = system[1][3], aSq2 = system[2][3];
    const double w = 0.5 * (safeSqrt (aSq0) + safeSqrt (aSq1));
    const double e = safeSqrt (w * w + aSq2) + w;

    Biquad bq;
    // Same root recovery as the numerators, with e = 2 a0, followed by division by a0, so the
    // result has a0 = 1: a2 = -A2 / e^2.
    bq.a1 = (safeSqrt (aSq0) - safeSqrt (aSq1)) / e;
    bq.a2 = (2.0 / e) * aSq2 / (-4.0 * std::max (0.5 * e, 1.0e-30));

    const double dc = 1.0 + bq.a1 + bq.a2;
    // The numerator is scaled so its DC value equals the denominator's, giving unity DC gain.
    const double n = dc != 0.0 ? dc / (2.0 - 2.0 * cosWc) : 1.0;
    bq.b0 = n;
    bq.b1 = -2.0 * cosWc * n;
    bq.b2 = n;
    return bq;
}

Biquad matchedShelf (SvfCoefficients& s, float frequencyHz, double q, bool isLowShelf) noexcept
{
    const float gainFactor = linearGainFromDb (s.gainDb);
    s.amplitude = gainFactor;

    const double fs = s.matchedSampleRate;
    const double f = frequencyHz;
    const double nearNyquist = 0.4999995 * fs;
    // The corner is clamped just under Nyquist and above 0 before it becomes a normalised
    // frequency.
    const double omega = 2.0 * kPi * (f > nearNyquist ? nearNyquist : std::max (f, 1.0e-6)) / fs;

    const double G = gainFactor;
    const double floorGain = isLowShelf ? std::max (G, 1.0e-30) : std::max (G, 1.0e-9);
    // The low shelf is designed with ratio 1/G and the high shelf with G. The numerator is then
    // scaled by sqrt(G), and everything is divided by den0 so the leading denominator coefficient
    // becomes 1.
    const auto shelf = isLowShelf ? designMatchedShelf (omega, 1.0 / std::max (G, 1.0e-30), std::max (q, 1.0e-30))
                                  : designMatchedShelf (omega, std::max (G, 1.0e-9), std::max (q, 1.0e-6));

    const double norm = std::abs (shelf.den0) < 1.0e-30 ? 1.0 : 1.0 / shelf.den0;
    const double level = std::sqrt (floorGain);

    Biquad bq;
    bq.a1 = shelf.den1 * norm;
    bq.a2 = shelf.den2 * norm;
    bq.b0 = shelf.num0 * norm * level;
    bq.b1 = shelf.num1 * norm * level;
    bq.b2 = shelf.num2 * norm * level;
    return bq;
}

bool shelfIsMatched (float gainDb, float frequencyHz, float sampleRate) noexcept
{
    const float y = std::max (std::abs (gainDb), 0.0f);
    // For example, at 48 kHz and 0 dB (widening 1) the matched form starts at 7680 Hz. At 12 dB,
    // widening is about 1.395, so it starts near 5506 Hz.
    const float widening = ((-4.68678555e-6f * y + 0.00087962963f) * y + 0.0230185185f) * y + 1.0f;
    return kShelfMatchedFraction * sampleRate <= widening * frequencyHz;
}

bool hasValidCorner (double fs, double f, double q) noexcept
{
    // An empty Biquad results otherwise; see the low-pass case.
    return fs > 0.0 && f > 0.0 && q > 0.0;
}
} // namespace

MatchedSectionDesign::ShelfCoefficients designMatchedShelf (double omega, double ratio, double quality) noexcept
{
    // r = min(ratio, 1/ratio) <= 1. The poles are those of an analog section with corner r^(1/4)
    // omega and quality `quality`.
    const double r = ratio > 1.0 ? 1.0 / ratio : ratio;
    const double s = std::sqrt (r);
    const double zeta = std::sqrt (s) / (2.0 * quality);

    const double c = zeta <= std::sqrt (s) ? std::cos (std::sqrt (s - zeta * zeta) * omega)
                                           : std::cosh (std::sqrt (zeta * zeta - s) * omega);
    const double a1 = -2.0 * c * std::exp (-omega * zeta);
    const double a2 = std::exp (-2.0 * omega * zeta);
    const double A0 = (1.0 + a1 + a2) * (1.0 + a1 + a2);
    const double A1 = (1.0 - a1 + a2) * (1.0 - a1 + a2);
    const double A2 = -4.0 * a2;

    // The frequencies where the analog shelf is steepest make the best fit points.
    double lowFit = 0.5 * omega;
    double highFit = omega;
    {
        const double qq = quality * quality;
        const double qa = (2.0 * qq - 1.0) * s;
        const double qb = -2.0 * qq * omega * omega * (1.0 + r);
        const double qc = (2.0 * qq - 1.0) * s * omega * omega * omega * omega;
        const double disc = qb * qb - 4.0 * qa * qc;

        // Without two real non-negative roots, the fit points stay at 0.5 omega and omega. When
        // both roots reach pi, pi/2 and pi are used.
        if (qa != 0.0 && disc > 0.0)
        {
            const double root = std::sqrt (disc);
            const double x1 = (-qb - root) / (2.0 * qa);
            const double x2 = (-qb + root) / (2.0 * qa);

            if (x1 >= 0.0 && x2 >= 0.0)
            {
                const double lo = std::sqrt (std::min (x1, x2));
                const double hi = std::sqrt (std::max (x1, x2));

                if (lo >= kPi && hi >= kPi)
                {
                    lowFit = 0.5 * kPi;
                    highFit = kPi;
                }
                else
                {
                    lowFit = lo;
                    highFit = std::min (hi, kPi);
                }
            }
        }
    }

    // Upper fit points, tried in order until one gives a realisable numerator.
    double candidates[6] {};
    int numCandidates = 0;
    // Candidates are highFit (capped below pi), then highFit clamped into [0.85 pi, 0.999999 pi],
    // then 0.92, 0.96, 0.985 and 0.995 pi. Each is skipped when within 1e-6 of the previous; for
    // example, highFit = 0.5 pi gives all six.
    candidates[numCandidates++] = std::min (highFit, 0.999999 * kPi);

    if (const double clamped = std::clamp (highFit, 0.85 * kPi, 0.999999 * kPi); std::abs (clamped - candidates[0]) > 1.0e-6)
        candidates[numCandidates++] = clamped;

    for (const double fraction : { 0.92, 0.96, 0.985, 0.995 })
        if (std::abs (fraction * kPi - candidates[numCandidates - 1]) > 1.0e-6)
            candidates[numCandidates++] = fraction * kPi;

    const double rFloor = std::max (r, 1.0e-30);
    const double sq = std::sqrt (rFloor);
    const double u = std::pow (std::pow (rFloor, 0.25) * omega / std::max (quality, 1.0e-30), 2.0);
    const double w2 = omega * omega;

    // Analog squared magnitude: 1/r at DC and r at high frequencies. For example, r = 0.25 gives 4
    // and 0.25, that is amplitudes 2 and 0.5.
    auto analog = [=] (double w) {
        const double ww = w * w;
        const double n = (w2 - sq * ww) * (w2 - sq * ww) + u * ww;
        const double d = (sq * w2 - ww) * (sq * w2 - ww) + u * ww;
        return n / d;
    };

    // B0 = A0 / r matches the analog DC value 1/r.
    const double b0Sq = A0 / rFloor;
    const Phi lo = phiAt (lowFit);
    const double tLo = (A0 * lo.phi0 + A1 * lo.phi1 + A2 * lo.phi2) * analog (lowFit);

    double b1Sq = 0.0, b2Sq = 0.0;
    bool found = false;

    for (int i = 0; i < numCandidates; ++i)
    {
        const double candidate = candidates[i];
        const Phi hi = phiAt (candidate);
        const double tHi = (A0 * hi.phi0 + A1 * hi.phi1 + A2 * hi.phi2) * analog (candidate);
        // B1 and B2 are solved by Cramer's rule from the two fit points, with B0 fixed. A zero
        // determinant yields non-finite values that fail the test below, because comparisons with
        // NaN are false.
        const double rLo = tLo - lo.phi0 * b0Sq;
        const double rHi = tHi - hi.phi0 * b0Sq;
        const double det = lo.phi1 * hi.phi2 - lo.phi2 * hi.phi1;
        b1Sq = (rLo * hi.phi2 - lo.phi2 * rHi) / det;
        b2Sq = (lo.phi1 * rHi - rLo * hi.phi1) / det;

        const double w = 0.5 * (safeSqrt (b1Sq) + safeSqrt (b0Sq));

        // Accepted only when the root recovery is real: B0 and B1 positive and w^2 + B2 > 0.
        if (b0Sq > 0.0 && b1Sq > 0.0 && w * w + b2Sq > 0.0)
        {
            found = true;
            break;
        }
    }

    double numeratorDc = b0Sq;

    if (! found)
    {
        if (! std::isfinite (b1Sq))
            b1Sq = 0.0;

        if (! std::isfinite (b2Sq))
            b2Sq = 0.0;

        numeratorDc = std::max (numeratorDc, 1.0e-30);
        b1Sq = std::max (b1Sq, 1.0e-30);
        const double sumRoots = std::sqrt (numeratorDc) + std::sqrt (b1Sq);
        // limit equals -w^2, so lifting B2 just above it keeps sqrt(w^2 + B2) real.
        const double limit = -sumRoots * sumRoots / 4.0;

        if (b2Sq < limit)
            b2Sq = limit + (numeratorDc + b1Sq) * 1.0e-12;
    }

    const double w = 0.5 * (safeSqrt (b1Sq) + safeSqrt (numeratorDc));
    const double b0 = 0.5 * (safeSqrt (w * w + b2Sq) + w);
    const double b1 = 0.5 * (safeSqrt (numeratorDc) - safeSqrt (b1Sq));
    const double b2 = -b2Sq / (4.0 * b0);

    // The design always has ratio r <= 1. For a ratio above 1, the two returns swap the fitted
    // polynomial and the pole polynomial, which inverts the response from r to 1/r.
    if (ratio <= 1.0)
        return { 1.0, a1, a2, b0, b1, b2 };

    return { b0, b1, b2, 1.0, a1, a2 };
}

void MatchedSectionDesign::design (SvfCoefficients& s, float frequencyHz, float quality, int responseType) noexcept
{
    const double fs = s.matchedSampleRate;
    const double f = frequencyHz;
    const double q = quality;
    // For example, f = 1000 Hz at fs = 48000 gives omega of about 0.131 rad.
    const double omega = 2.0 * kPi * f / fs;

    switch (responseType)
    {
        case 0:
            writeBiquad (s, matchedBell (s, omega, q));
            return;

        case 1:
        case 3:
        {
            const bool isLowShelf = responseType == 1;

            if (shelfIsMatched (s.gainDb, frequencyHz, s.matchedSampleRate))
            {
                writeBiquad (s, matchedShelf (s, frequencyHz, q, isLowShelf));
                return;
            }

            // Below the shelfIsMatched threshold, the prewarped shelf is used with the
            // corner-dependent damping correction.
            const Classic classic (s, frequencyHz);
            const float k = 1.0f / (classic.dampingCorrection() * quality);
            const float a = s.amplitude;

            // Here A is whatever s.amplitude the caller left in place. The low shelf divides t by
            // sqrt(A), and the high shelf multiplies it.
            if (isLowShelf)
                writeClassic (s, classic.t / s.sqrtAmplitude, k, 1.0f, k * (a - 1.0f), a * a - 1.0f);
            else
                writeClassic (s, classic.t * s.sqrtAmplitude, k, a * a, k * (1.0f - a) * a, 1.0f - a * a);

            return;
        }

        case 2:
            // Below 0.006 fs (288 Hz at 48 kHz) the classic low pass is used. The high pass
            // switches at 0.04 fs (1920 Hz) and the shelves at 0.16 fs (7680 Hz).
            if (frequencyHz < kLowPassMatchedFraction * s.matchedSampleRate)
            {
                const Classic classic (s, frequencyHz);
                const float k = 1.0f / quality;
                writeClassic (s, classic.t, k, 0.0f, 0.0f, 1.0f);
                return;
            }

            // An empty Biquad has a1 = a2 = 0, so writeBiquad accepts it and stores g 1, k 2 and a
            // zero output mix.
            writeBiquad (s, hasValidCorner (fs, f, q) ? matchedLowPass (omega, q) : Biquad {});
            return;

        case 4:
            if (frequencyHz < kHighPassMatchedFraction * s.matchedSampleRate)
            {
                const Classic classic (s, frequencyHz);
                const float k = 1.0f / quality;
                writeClassic (s, classic.t, k, 1.0f, -k, -1.0f);
                return;
            }

            writeBiquad (s, hasValidCorner (fs, f, q) ? matchedHighPass (omega, q) : Biquad {});
            return;

        case 5:
            if (quality > kMaxMatchedNotchQ)
            {
                const Classic classic (s, frequencyHz);
                const float k = 1.0f / (classic.dampingCorrection() * quality);
                writeClassic (s, classic.t, k, 1.0f, -k, 0.0f);
                return;
            }

            writeBiquad (s, hasValidCorner (fs, f, q) ? matchedNotch (omega, q) : Biquad {});
            return;

        case 6:
            writeBiquad (s, hasValidCorner (fs, f, q) ? matchedBandPass (omega, q) : Biquad {});
            return;

        // No matched form for the peak and the all-pass: the prewarped ones keep these types from
        // running on whatever an earlier type left behind.
        case 7:
        {
            const Classic classic (s, frequencyHz);
            const float k = 1.0f / quality;
            writeClassic (s, classic.t, k, 1.0f, -k, -2.0f);
            return;
        }

        case 8:
        {
            const Classic classic (s, frequencyHz);
            const float k = 1.0f / quality;
            writeClassic (s, classic.t, k, 1.0f, -2.0f * k, 0.0f);
            return;
        }

        case 9:
        {
            const Classic classic (s, frequencyHz);
            const float k = 1.0f / quality;
            // tilt and inverseTilt are reciprocals. At 0 dB both are 1, giving a mix of 1, 0 and
            // 0, so the input passes unchanged.
            const float tilt = std::exp2 (s.gainDb * kTiltLog2PerDb);
            const float inverseTilt = std::exp2 (-s.gainDb * kTiltLog2PerDb);
            writeClassic (s,
                          classic.t * std::sqrt (tilt),
                          k,
                          inverseTilt * (tilt * tilt),
                          inverseTilt * ((1.0f - tilt) * k * tilt),
                          inverseTilt * (1.0f - tilt * tilt));
            return;
        }

        default:
            // An unknown type passes its input unchanged rather than keep a stale response.
            s.m0 = 1.0;
            s.m1 = 0.0;
            s.m2 = 0.0;
            return;
    }
}
