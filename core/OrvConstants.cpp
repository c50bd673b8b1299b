/*
 * Defines the shared constants: the note-name list built on first use, five colour themes of four
 * ARGB values each, and the file extensions and property keys.
 */
#include "core/OrvConstants.h"

namespace orv
{
namespace
{
juce::StringArray makeNoteNames()
{
    static const char* const pitchClasses[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    juce::StringArray names;
    names.ensureStorageAllocated (kNumNoteNames);
    for (int i = 0; i < kNumNoteNames; ++i)
        names.add (juce::String (pitchClasses[i % 12]) + juce::String (i / 12 - 5));
    return names;
}

ColourTheme makeTheme (std::initializer_list<juce::uint32> argb)
{
    ColourTheme theme;
    theme.ensureStorageAllocated (8);
    // Each ARGB value wraps into an int, so opaque colours (alpha 0xff) are held as negative
    // numbers.
    for (auto c : argb)
        theme.add (static_cast<int> (c));
    return theme;
}
} // namespace

const juce::StringArray& noteNames()
{
    // Built on the first call, so a caller running during another file's static initialisation
    // still gets the whole list.
    static const juce::StringArray names = makeNoteNames();
    return names;
}

const ColourTheme defaultColourTheme = makeTheme ({ 0xff222222, 0xbbcccccc, 0xff4488ff, 0xff00ffff });
const ColourTheme grayColourTheme = makeTheme ({ 0xff787878, 0xff111111, 0xffff0000, 0xffffaa00 });
const ColourTheme blueColourTheme = makeTheme ({ 0xff27363f, 0xffcccccc, 0xffff0000, 0xffffaa00 });
const ColourTheme brownColourTheme = makeTheme ({ 0xff3f3833, 0xffaaaaaa, 0xffff0000, 0xffffaa00 });
const ColourTheme whiteColourTheme = makeTheme ({ 0xffcccccc, 0xff121212, 0xff4488ff, 0xff00ffff });

const juce::String defaultTypefaceName { "default" };
const juce::String presetFileExtension { "orvnimbra" };
const juce::String customSettingFileExtension { "orvnimbraparam" };
// Defined after the extension in this same file, so that string is already built when the wildcard
// "*.orvnimbraparam" is made.
const juce::String customSettingFileWildcard { "*." + customSettingFileExtension };
const juce::String takeTrackColourKey { "shouldTakeTrackColor" };
const juce::String authorKey { "author" };
const juce::String soundbankKey { "soundbank" };
const juce::String tagsKey { "tags" };
const juce::String descriptionKey { "description" };
const juce::String browserScaleKey { "BrowserScale" };
} // namespace orv
