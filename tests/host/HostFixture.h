/*
 * Loads a built plug-in as a host does, and lets one gtest suite run once per format. loadPlugin
 * scans the compile-time path with the matching format, keeps the first description found and
 * creates an instance from it. When that fails, instance stays null and error says why.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <memory>

// Loads a built plug-in the way a host does: scan the file, then create an instance from the
// description the format reports.
struct LoadedPlugin
{
    juce::PluginDescription description;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::String error;
};

enum class PluginKind
{
    vst3,
    vst2
};

inline const char* pluginPath (PluginKind kind)
{
    return kind == PluginKind::vst3 ? ORV_VST3_PATH : ORV_VST2_PATH;
}

inline juce::String kindName (PluginKind kind)
{
    return kind == PluginKind::vst3 ? "VST3" : "VST2";
}

inline LoadedPlugin loadPlugin (PluginKind kind, double sampleRate = 48000.0, int blockSize = 512)
{
    juce::AudioPluginFormatManager formats;
    formats.addDefaultFormats();

    LoadedPlugin loaded;
    juce::OwnedArray<juce::PluginDescription> found;
    for (auto* format : formats.getFormats())
        if (format->getName() == (kind == PluginKind::vst3 ? "VST3" : "VST"))
            format->findAllTypesForFile (found, pluginPath (kind));

    if (found.isEmpty())
    {
        loaded.error = "no plug-in found in " + juce::String (pluginPath (kind));
        return loaded;
    }

    // Only the first description found is used.
    loaded.description = *found.getFirst();
    // A failed creation leaves instance null and its message in error.
    loaded.instance = formats.createPluginInstance (loaded.description, sampleRate, blockSize, loaded.error);
    return loaded;
}

class PluginKindTest : public ::testing::TestWithParam<PluginKind>
{
};

inline std::string kindTestName (const ::testing::TestParamInfo<PluginKind>& info)
{
    return kindName (info.param).toStdString();
}
