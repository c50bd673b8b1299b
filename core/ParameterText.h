#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// Value-to-text and text-to-value functions of the processor parameters. All pure: they depend on
// their arguments only. Float parameters receive their value in the parameter's own range.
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

// The pre-delay as the engine sets it for the value: seconds, or with sync on a note value. Typed
// back: a note value the delay offers (with sync on), "OFF", or a time in seconds ("ms" read as
// milliseconds, a decimal comma as a point), which gives the value of that time (or of the nearest
// end of the range). A note value it does not offer, or any with sync off, leaves the value where
// it stands (`standing`).
juce::String delayText (float x, bool sync);
float delayValue (const juce::String& text, bool sync, float standing);

// The grain sync note value of the value. Typed back: a note value it offers gives the value in the
// middle of that note's stretch, another note value leaves the value where it stands; any other
// text is read as the value itself.
juce::String grainSyncTimeText (float x);
float grainSyncTimeValue (const juce::String& text, float standing);
} // namespace orv::ParameterText
