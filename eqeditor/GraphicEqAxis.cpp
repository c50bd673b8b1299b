/*
 * Builds the pointer readout, capping the frequency at 20 kHz.
 */
#include "eqeditor/GraphicEqAxis.h"

#include "core/OrvConstants.h"

#include <cmath>

juce::String GraphicEqAxis::readoutText (float frequencyHz)
{
    const float f = std::min (frequencyHz, 20000.0f);
    const float n = 12.0f * fastLog2 (f * kOneOver440Hz);
    // n counts semitones from 440 Hz, and flooring 69.5 + n gives the nearest MIDI note, clamped
    // to 0 .. 127.
    const int note = juce::jlimit (0, 127, (int) std::floor (69.5f + n));
    const float deviation = (float) note - 69.0f - n;
    return juce::String ((int) f) + " Hz " + orv::noteNames()[note] + " " + (deviation >= 0.0f ? "+" : "")
           + juce::String (deviation, 2);
}
