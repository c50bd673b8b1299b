#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// A transport that plays from the start at a fixed tempo in 4/4, as a DAW's offline bounce does,
// so tempo-synced settings render as they would in a session.
class RenderPlayHead : public juce::AudioPlayHead
{
public:
    RenderPlayHead (double sampleRate, double bpm);

    void setSamplePosition (juce::int64 samplesFromStart) { position = samplesFromStart; }

    juce::Optional<PositionInfo> getPosition() const override;

private:
    double sampleRate;
    double bpm;
    juce::int64 position = 0;
};
