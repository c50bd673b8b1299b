#pragma once

// One EQ band's filter. The user EQ runs its bands through this interface per sample; the graphic EQ
// asks it for the band's curve. Implemented by EqFilterSimple<T> and EqFilterAdvanced.
class EqFilterBase
{
public:
    virtual ~EqFilterBase() = default;

    virtual void processSample (float& sample) = 0;
    virtual void processStereoSample (float& left, float& right) = 0;
    virtual void processBlock (float* samples, int numSamples) = 0;

    // A null right channel filters the left one as mono.
    virtual void processBlockStereo (float* left, float* right, int numSamples) = 0;

    // Per-sample dynamic gain offsets in dB for the next block of a dynamic band; not owned.
    virtual void setExternalBuffer (const float* offsetsDb) = 0;

    virtual void reset() = 0;
    virtual void setSampleRate (float sampleRate) = 0;

    // The band's response in dB at a frequency, as 6 * log2 of the magnitude (the curve's own scale).
    virtual float getMagnitudeForFrequency (float frequencyHz) const = 0;

    // Redesigns at the band's frequency and Q for the given gain, without running audio.
    virtual void updateCoefficients (float gainDb) = 0;
};
