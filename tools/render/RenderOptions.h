#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

// One --param ID=VALUE of the command line; the value is normalised, as hosts automate it.
struct ParameterSetting
{
    juce::String id;
    float normalisedValue = 0.0f;
};

// The command line, checked: every value here is usable as it stands.
struct RenderOptions
{
    static constexpr double defaultSampleRate = 48000.0;
    static constexpr int defaultBlockSize = 512;
    static constexpr int defaultBitsPerSample = 24;
    static constexpr juce::int64 defaultSeed = 1;
    static constexpr unsigned int defaultRandSeed = 1; // where rand() starts when nobody seeds it
    static constexpr double defaultBpm = 120.0;

    juce::File plugin;
    std::optional<juce::File> preset;
    std::vector<ParameterSetting> parameters;
    double sampleRate = defaultSampleRate;
    int blockSize = defaultBlockSize;
    std::optional<juce::File> input;
    std::optional<double> seconds;
    std::optional<juce::File> output;
    int bitsPerSample = defaultBitsPerSample;
    juce::int64 seed = defaultSeed;
    unsigned int randSeed = defaultRandSeed;
    double bpm = defaultBpm;
    bool listParameters = false;
    bool quiet = false;
    bool showHelp = false;

    // Throws RenderError (usage) on anything it cannot use.
    static RenderOptions parse (const juce::StringArray& arguments);
    static juce::String usage();
};
