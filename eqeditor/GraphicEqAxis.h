#pragma once

#include "eq/FastMath.h"

#include <juce_core/juce_core.h>

/*  The curve view's axes. x runs over MIDI notes 0 to 140 (about 8.2 Hz to 26.4 kHz); the fast log
    and power approximations keep the mapping cheap enough to run for every pixel column, and the view
    and the mouse code use the same pair, so a handle lands exactly where a click on it maps back. */
namespace GraphicEqAxis
{
constexpr float kNotesAcross = 140.0f;
constexpr float kOneOver440Hz = 0.0022727272f;

inline float noteOfFrequency (float frequencyHz) noexcept
{
    return 12.0f * fastLog2 (frequencyHz * kOneOver440Hz) + 69.0f;
}

inline float xOfFrequency (float frequencyHz, float width) noexcept
{
    if (frequencyHz <= 0.0f)
        return 0.0f;
    const double x = (double) width * (double) noteOfFrequency (frequencyHz) / 140.0;
    return (float) juce::jlimit (0.0, (double) width, x);
}

inline float frequencyOfX (float x, float width) noexcept
{
    return 440.0f * fastPow2 (x * 11.666639f / width - 5.749986f);
}

// y of a level in dB, with 0 dB at halfHeight and +range at the top.
inline float yOfDecibels (float decibels, float halfHeight, float range) noexcept
{
    return halfHeight - halfHeight * decibels / range;
}

// "<Hz> Hz <note> +<deviation>": the frequency under the pointer, its nearest note and how far off.
juce::String readoutText (float frequencyHz);
} // namespace GraphicEqAxis
