#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <functional>

namespace orv
{
using TextToFloat = std::function<float (const juce::String&)>;

// The text-to-value of a float parameter as hosts reach it: `read` (the framework's own reading
// when empty), except that a text read as not a number ("nan", which every reading of a number
// takes for one) leaves the parameter where it stands. Such a value would pass every clamp and
// reach the sound through the host.
inline TextToFloat typedValueOrStanding (TextToFloat read,
                                         const juce::HashMap<juce::String, juce::RangedAudioParameter*>& parameters,
                                         const juce::String& id)
{
    if (! read)
        read = [] (const juce::String& text) { return text.getFloatValue(); };

    return [read = std::move (read), &parameters, id] (const juce::String& text)
    {
        const float value = read (text);
        if (! std::isnan (value))
            return value;
        const auto* standing = parameters[id];
        return standing != nullptr ? standing->convertFrom0to1 (standing->getValue()) : 0.0f;
    };
}
} // namespace orv
