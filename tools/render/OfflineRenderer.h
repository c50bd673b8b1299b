#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

// What a render measured. Times cover the plug-in's processBlock calls only, so reading and
// writing files does not blur the plug-in's own speed.
struct RenderStats
{
    juce::int64 frames = 0;
    double sampleRate = 0.0;
    double pluginWallSeconds = 0.0;
    double pluginCpuSeconds = 0.0;
    juce::int64 nonFiniteSamples = 0;
    float peak = 0.0f;

    double audioSeconds() const { return (double) frames / sampleRate; }
};

// Drives a prepared-to-be plug-in block by block, as a host's offline bounce does: stereo from the
// source into the plug-in's main input, the main output's first two channels to the writer.
class OfflineRenderer
{
public:
    struct Settings
    {
        double sampleRate = 48000.0;
        int blockSize = 512;
        juce::int64 totalFrames = 0;
        double bpm = 120.0;
        bool showProgress = true;
    };

    OfflineRenderer (juce::AudioProcessor& plugin, const Settings& settings);

    // The source is played from its start and gives silence past its end.
    RenderStats render (juce::AudioSource& source, juce::AudioFormatWriter& writer);

private:
    juce::AudioProcessor& plugin;
    const Settings settings;
};
