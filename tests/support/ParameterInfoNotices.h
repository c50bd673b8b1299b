#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

// What a host's wrapper hears of a processor: changed parameter info, which makes it read the
// parameters' texts again.
struct ParameterInfoNotices final : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.parameterInfoChanged)
            ++count;
    }

    std::atomic<int> count { 0 };
};
