#include "eq/StateVariableFilter.h"

#include "eq/FastMath.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kPi = 3.1415927f;

// The tilt uses the precise exponential: its two gains must mirror each other exactly.
constexpr float kTiltLog2PerDb = 0.1660964f;
} // namespace

void StateVariableFilter::design (SvfCoefficients& s, float frequencyHz, float quality, int responseType) noexcept
{
    const float corner = std::clamp (frequencyHz, 0.0f, kMaxCornerFraction * s.sampleRate);
    const float t = tanPade (kPi * s.inverseSampleRate * corner);
    s.g = t;

    const float a = s.amplitude;
    const float sqrtA = s.sqrtAmplitude;
    float k = s.computeDamping (quality, false);
    float g = t;
    float m0 = 0.0f, m1 = 0.0f, m2 = 0.0f;

    switch (responseType)
    {
        case 0: // bell
            k = s.computeDamping (quality, true);
            m0 = 1.0f;
            m1 = k * (a * a - 1.0f);
            break;
        case 1: // low shelf
            g = t / sqrtA;
            m0 = 1.0f;
            m1 = k * (a - 1.0f);
            m2 = a * a - 1.0f;
            break;
        case 2: // low-pass
            m2 = 1.0f;
            break;
        case 3: // high shelf
            g = t * sqrtA;
            m0 = a * a;
            m1 = k * (1.0f - a) * a;
            m2 = 1.0f - a * a;
            break;
        case 4: // high-pass
            m0 = 1.0f;
            m1 = -k;
            m2 = -1.0f;
            break;
        case 5: // notch
            m0 = 1.0f;
            m1 = -k;
            break;
        case 6: // band-pass
            m1 = k;
            break;
        case 7: // peak: low minus high
            m0 = 1.0f;
            m1 = -k;
            m2 = -2.0f;
            break;
        case 8: // all-pass
            m0 = 1.0f;
            m1 = -2.0f * k;
            break;
        case 9: // tilt: a high shelf of +2 gain, scaled down by the gain, so it pivots around 0 dB
        {
            const float tilt = std::exp2 (s.gainDb * kTiltLog2PerDb);
            const float inverseTilt = std::exp2 (-s.gainDb * kTiltLog2PerDb);
            g = t * std::sqrt (tilt);
            m0 = inverseTilt * (tilt * tilt);
            m1 = inverseTilt * ((1.0f - tilt) * k * tilt);
            m2 = inverseTilt * (1.0f - tilt * tilt);
            break;
        }
        default:
            return;
    }

    s.k = k;
    s.g = g;
    s.m0 = m0;
    s.m1 = m1;
    s.m2 = m2;
    s.setIntegratorCoefficients (g, k);
}
