#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// Value-to-text and text-to-value functions of the processor parameters. All pure: they depend on
// their argument only. Float parameters receive their value in the parameter's own range.
namespace orv::ParameterText
{
juce::String percentText (float x);
float percentValue (const juce::String& text);

// Wet and dry show the level of the gain (20^x - 1) / 19 in dB; typed text reads back as dB.
juce::String decibelText (float x);
float decibelValue (const juce::String& text);

float plainValue (const juce::String& text);

juce::String windowText (float x);
juce::String stepCountText (int n);

// The grain delay time factor: x0.10 at 0, x1.00 at 0.5, x4.00 at 1.
juce::String timeFactorText (float x);
float timeFactorValue (const juce::String& text);

juce::String colourPercentText (float x);
float colourPercentValue (const juce::String& text);

juce::String semitoneText (float x);
juce::String integerText (int n);
int integerValue (const juce::String& text);

juce::String bitsText (float x);
float bitsValue (const juce::String& text);

// "OFF" at 1 (no reduction), otherwise the target rate in Hz of a 48 kHz scale.
juce::String sampleRateText (float x);
float sampleRateValue (const juce::String& text);
} // namespace orv::ParameterText
