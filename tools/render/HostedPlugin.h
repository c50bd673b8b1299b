#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// A plug-in file opened the way a host opens it: scanned by its format, instantiated from the
// description the scan reports, given a stereo layout, its state and its parameter values.
// Construct and use on the message thread.
class HostedPlugin
{
public:
    // Throws RenderError when the file holds nothing this host can load. The C library's rand() is
    // seeded with randSeed once the plug-in's module is loaded, just before the instance is created:
    // the engine draws its random seeds from rand(), and a module may seed or draw from it while it
    // loads (the VST3 SDK does both), so this is what makes renders repeatable and alike across formats.
    HostedPlugin (const juce::File& pluginFile, double sampleRate, int blockSize, unsigned int randSeed);
    ~HostedPlugin();

    juce::AudioPluginInstance& processor() { return *instance; }
    const juce::PluginDescription& description() const { return pluginDescription; }

    // Main input and output stereo, every other bus off: a side-chain stays silent.
    void useStereoLayout();

    // Restores a preset file (the plug-in's state document as XML text) through the host's state
    // restore, so the plug-in receives exactly the chunk a host would hand back to it.
    void applyPreset (const juce::File& presetFile);

    // Throws RenderError when no parameter answers to the ID.
    void setParameter (const juce::String& id, float normalisedValue);

    // One line per parameter: index, host ID, name, normalised value and its text.
    juce::String describeParameters() const;

private:
    void restoreState (const juce::MemoryBlock& pluginChunk);
    juce::AudioProcessorParameter* findParameter (const juce::String& id) const;

    // Declared before the instance: a format's module must outlive the instances it made.
    juce::DynamicLibrary pinnedModule;
    juce::AudioPluginFormatManager formats;
    juce::PluginDescription pluginDescription;
    std::unique_ptr<juce::AudioPluginInstance> instance;
};
