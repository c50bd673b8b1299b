#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

/*  Reading what lies in the presets folder without trusting it. The folder is the user's: next to
    their presets it may hold a named pipe, a link to a device or to the root folder, or a file of
    gigabytes that happens to carry the preset extension. A preset is a regular file of a few
    kilobytes, so only regular files up to a bound far above any real preset are read, a pipe or
    device is never opened in a way that can wait, and a walk never enters a folder that holds the
    one it started from (a link to "/" or to a parent) or one it has seen.
*/
namespace orv
{
// A preset is a few kilobytes; a file beyond this is not one.
constexpr juce::int64 kMaxPresetFileBytes = 4 * 1024 * 1024;

/** True for a regular file (links followed) of at most maxBytes. */
bool isRegularFileWithin (const juce::File& file, juce::int64 maxBytes = kMaxPresetFileBytes);

/** Reads a regular file of at most maxBytes whole. Anything else (a folder, a pipe, a device, a
    larger file) is not read and gives false; nothing here waits on a writer. */
bool readRegularFile (const juce::File& file, juce::MemoryBlock& bytes, juce::int64 maxBytes = kMaxPresetFileBytes);

/** True when the file name ends in "." followed by the extension (given without its dot), in any
    letter case. */
bool hasPresetExtension (const juce::String& fileName, const juce::String& extension);

/** The preset files of the folder (with every folder below it when recursive), in no particular
    order: regular files of at most kMaxPresetFileBytes with the extension in any letter case.
    Hidden entries are skipped. shouldStop, when given, is asked before every entry; a true
    answer ends the walk with what it found so far. */
juce::Array<juce::File> walkPresetFiles (const juce::File& folder, const juce::String& extension, bool recursive,
                                         const std::function<bool()>& shouldStop = {});

/** The real path of a folder (links resolved), or its path as given when it cannot be resolved. */
juce::String realPathOf (const juce::File& folder);

// A file name that stays inside its folder: no separators, no leading dots or blanks, not empty.
juce::String legalFileStem (const juce::String& name, const juce::String& fallback);

// The file of that name directly inside the folder, and nowhere else: a name is never read as a
// path, so "~Pad" is a file beside the others and not a home folder or one relative to the host's
// working directory. Empty when the name cannot be one file name in the folder (empty, ".",
// "..", or holding a "/" or a NUL).
juce::File childFileOf (const juce::File& folder, const juce::String& fileName);
} // namespace orv
