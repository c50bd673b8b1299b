#pragma once

#include <juce_core/juce_core.h>

// Names of the host parameters of the EQ bands: "Eq" + two-digit band number + key.
namespace EqParameterKeys
{
inline constexpr int kNumParameterBands = 10;
inline constexpr int kNumParametersPerBand = 23;

// The Q range's skew puts Q 1.0 at the middle of the control travel.
inline constexpr float qSkew = 0.18665241f;
inline constexpr float frequencySkew = 0.18133037f;

inline const juce::String type { "BandType" };
inline const juce::String q { "BandQ" };
inline const juce::String gain { "BandGain" };
inline const juce::String frequency { "BandFrequency" };
inline const juce::String octave { "BandOctave" };
inline const juce::String mode { "BandMode" };
inline const juce::String on { "BandOn" };
inline const juce::String enabled { "BandEnabled" };
inline const juce::String dynamicEnabled { "BandDynamicEnabled" };
inline const juce::String dynamicAutoThreshold { "BandDynamicAutoThreshold" };
inline const juce::String dynamicSideChain { "BandDynamicSideChain" };
inline const juce::String dynamicRange { "BandDynamicRange" };
inline const juce::String dynamicThreshold { "BandDynamicThreshold" };
inline const juce::String dynamicAttack { "BandDynamicAttack" };
inline const juce::String dynamicRelease { "BandDynamicRelease" };
} // namespace EqParameterKeys

// "Eq" followed by the band index, at least two digits: Eq00, Eq09, Eq10.
inline juce::String makeBandPrefix (int bandIndex)
{
    return "Eq" + juce::String (bandIndex).paddedLeft ('0', 2);
}
