#pragma once

#include "core/PresetLoadResult.h"

#include <juce_core/juce_core.h>

// What the preset browser needs of the processor.
class IOrvLoadPresetBrowser
{
public:
    // Says why a file did not load; nothing changes then (the sound, the name, the path).
    virtual orv::PresetLoadResult loadPreset (juce::String path) = 0;
    // A failure says why, as a user reads it ("the disk is full"); the file at the path, and the
    // current name and path, then stay as they were.
    virtual juce::Result savePreset (juce::String path) = 0;
    virtual juce::String getCurrentPresetPath() = 0;
    virtual juce::String getCurrentPresetName() = 0;

protected:
    ~IOrvLoadPresetBrowser() = default;
};

// What the editor and its preset bar need of the processor.
class IOrvProcessorInterface : public IOrvLoadPresetBrowser
{
public:
    virtual void setCurrentPresetPath (juce::String path) = 0;
    virtual void setCurrentPresetName (juce::String name) = 0;
    virtual juce::String getPresetsFolder() = 0;
    virtual juce::String getExtraString() { return {}; }
    virtual bool undo() = 0;
    virtual bool redo() = 0;

protected:
    ~IOrvProcessorInterface() = default;
};
