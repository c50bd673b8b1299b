#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// What the renderer plays when given no input: short, dry and varied enough to hear a reverb's
// onset, its colour on noise and on tones, and then its tail in silence.
class TestSignal
{
public:
    static constexpr double activeSeconds = 2.0;
    static constexpr double silenceSeconds = 4.0;
    static constexpr double totalSeconds = activeSeconds + silenceSeconds;

    // The sounding part only, stereo, activeSeconds long; the same seed gives the same samples.
    static juce::AudioBuffer<float> generate (double sampleRate, juce::int64 seed);
};
