#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/*  How the preset bar, its arrows, the context menu and the browser's list see the presets folder:
    one rule for what is a preset (the extension in any letter case, a regular file of a preset's
    size) and one order.

    Order: full paths in natural order ignoring case, so "Pad 2" comes before "Pad 10" and "pad 2"
    sits beside "Pad 9". Paths that differ only in case ("X" and "x" side by side, which Linux
    allows) fall back to an exact comparison, so the order never depends on the file system's.

    Walks follow symbolic links but never a cycle, nor into a folder that holds the one they
    started from: a link back to a parent, or to the root folder, would otherwise make a recursive
    walk go on without end or through the whole system.
*/
namespace orv
{
// Natural order ignoring case, ties broken exactly; true when a comes first.
bool presetPathComesFirst (const juce::String& a, const juce::String& b);

void sortPresetFiles (juce::Array<juce::File>& files);

// The preset files (extension without the dot, matched ignoring case; regular files of a preset's
// size only) of the folder, with those of every folder below it when recursive; sorted. The walk
// asks shouldStop, when given, before every entry.
juce::Array<juce::File> findPresetFiles (const juce::File& folder, const juce::String& extension, bool recursive,
                                         const std::function<bool()>& shouldStop = {});

// The folders directly inside the folder, sorted; links to a folder holding this one are left out.

juce::Array<juce::File> findSubFolders (const juce::File& folder);
} // namespace orv
