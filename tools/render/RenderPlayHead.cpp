/*
 * Turns the sample position set by the renderer into transport info at the fixed tempo in 4/4,
 * counting bars from zero.
 */
#include "tools/render/RenderPlayHead.h"

#include <cmath>

RenderPlayHead::RenderPlayHead (double sampleRateToUse, double bpmToUse)
    : sampleRate (sampleRateToUse), bpm (bpmToUse)
{
}

juce::Optional<juce::AudioPlayHead::PositionInfo> RenderPlayHead::getPosition() const
{
    constexpr int beatsPerBar = 4;
    const double seconds = (double) position / sampleRate;
    // At 48000 Hz and 120 bpm, position 96000 is 2 s, or 4 quarter notes, giving a bar start of 4
    // and a bar count of 1.
    const double quarterNotes = seconds * bpm / 60.0;

    PositionInfo info;
    info.setIsPlaying (true);
    info.setBpm (bpm);
    info.setTimeSignature (TimeSignature { beatsPerBar, 4 });
    info.setTimeInSamples (position);
    info.setTimeInSeconds (seconds);
    info.setPpqPosition (quarterNotes);
    info.setPpqPositionOfLastBarStart (std::floor (quarterNotes / beatsPerBar) * beatsPerBar);
    info.setBarCount ((juce::int64) std::floor (quarterNotes / beatsPerBar));
    return info;
}
