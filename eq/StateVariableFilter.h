#pragma once

#include "eq/StateVariableFilterMultiChannel.h"

// The classic section: bilinear design prewarped with the Pade tangent. Used by the reverb's own EQs
// and by the edge and correction filters of the advanced band filter.
class StateVariableFilter final : public StateVariableFilterMultiChannel<2>
{
public:
    void setup (float frequencyHz, float quality, int responseType) override
    {
        design (*this, frequencyHz, quality, responseType);
    }

    // The corner stays a hair below Nyquist: the single-precision Pade tangent of exactly pi/2 can land
    // past its pole and come out negative, which would make the section unstable.
    static constexpr float kMaxCornerFraction = 0.4999f;

    static void design (SvfCoefficients& section, float frequencyHz, float quality, int responseType) noexcept;
};
