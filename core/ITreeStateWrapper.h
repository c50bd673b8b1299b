#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Looks a parameter up by its ID; nullptr when no parameter has exactly that ID.
class ITreeStateWrapper
{
public:
    virtual ~ITreeStateWrapper() = default;
    virtual juce::RangedAudioParameter* getParameter (const juce::String& parameterId) = 0;
};
