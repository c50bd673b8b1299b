#pragma once

#include <juce_core/juce_core.h>

/*  How the preset bar, its arrows and the context menu see the presets folder.

    Order: full paths in natural order ignoring case, so "Pad 2" comes before "Pad 10" and "pad 2"
    sits beside "Pad 9". Paths that differ only in case ("X" and "x" side by side, which Linux
    allows) fall back to an exact comparison, so the order never depends on the file system's.

    Walks follow symbolic links but never a cycle: a link back to a parent folder would otherwise
    make a recursive walk go on without end.
*/
namespace orv
{
// Natural order ignoring case, ties broken exactly; true when a comes first.
bool presetPathComesFirst (const juce::String& a, const juce::String& b);

void sortPresetFiles (juce::Array<juce::File>& files);

// The preset files (extension without the dot, matched ignoring case) of the folder, with those of
// every folder below it when recursive; sorted.
juce::Array<juce::File> findPresetFiles (const juce::File& folder, const juce::String& extension, bool recursive);

// The folders directly inside the folder, sorted.
juce::Array<juce::File> findSubFolders (const juce::File& folder);
} // namespace orv
