#pragma once

#include <juce_core/juce_core.h>

// Constants shared by the processor and the editor. Built once at load time, never changed.
namespace orv
{
using ColourTheme = juce::Array<int>;

constexpr int kNumNoteNames = 204;

// Index is the MIDI note number: 60 is "C0", 69 (440 Hz) is "A0"; octaves -5 to 11, sharps only.
const juce::StringArray& noteNames();

extern const ColourTheme defaultColourTheme;
extern const ColourTheme grayColourTheme;
extern const ColourTheme blueColourTheme;
extern const ColourTheme brownColourTheme;
extern const ColourTheme whiteColourTheme;

extern const juce::String defaultTypefaceName;
extern const juce::String presetFileExtension;
extern const juce::String customSettingFileExtension;
extern const juce::String customSettingFileWildcard;
extern const juce::String takeTrackColourKey;
extern const juce::String authorKey;
extern const juce::String soundbankKey;
extern const juce::String tagsKey;
extern const juce::String descriptionKey;
extern const juce::String browserScaleKey;
} // namespace orv
