#pragma once

// Coefficients of one section at one gain.
struct EqSvfGainEntry
{
    double g = 0.0, k = 0.0, m0 = 0.0, m1 = 0.0, m2 = 0.0;
};

// A table of one section's coefficients over a gain range in 0.5 dB steps, so a band whose gain moves
// every sample interpolates instead of redesigning.
class IEqSvfGainLUT
{
public:
    virtual ~IEqSvfGainLUT() = default;

    virtual void setSampleRate (float sampleRate) = 0;
    virtual bool isBuilt() const = 0;
    virtual void invalidate() = 0;
    virtual void build (float frequencyHz, float q, int type, float lowestGainDb, float highestGainDb) = 0;
    virtual void lookup (EqSvfGainEntry& out, float gainDb, float offsetDb) const = 0;
};
