#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <vector>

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

// A host's state is a preset's document in the framework's wrapper: eight bytes before the text
// and a NUL after it. One beyond this is refused before any of it is parsed, in every format.
constexpr juce::int64 kMaxHostStateBytes = kMaxPresetFileBytes + 9;

/** True for a regular file (links followed) of at most maxBytes. */
bool isRegularFileWithin (const juce::File& file, juce::int64 maxBytes = kMaxPresetFileBytes);

/** Reads a regular file of at most maxBytes whole. Anything else (a folder, a pipe, a device, a
    larger file) is not read and gives false; nothing here waits on a writer. */
bool readRegularFile (const juce::File& file, juce::MemoryBlock& bytes, juce::int64 maxBytes = kMaxPresetFileBytes);

/** True when the file name ends in "." followed by the extension (given without its dot), in any
    letter case. */
bool hasPresetExtension (const juce::String& fileName, const juce::String& extension);

/*  One rule for what the presets folder holds, read by everything that lists it: the browser's
    list, the preset bar's arrows, the preset menu, the default preset's search and the bank built
    from the folder. A preset is a regular file (links followed) of at most kMaxPresetFileBytes
    whose name ends in the extension in any letter case. Entries whose names start with "." are
    hidden and left out, files and folders alike. Links are followed, but a folder is entered once
    (the first path to it in walking order wins) and never when it holds the folder the walk began
    in (a link to "/" or to a parent). Siblings are visited in the one order of presetPathComesFirst,
    so which path wins does not depend on the order the file system lists its entries in.
*/

// Natural order of full paths ignoring case ("Pad 2" before "Pad 10", "pad 2" beside "Pad 9");
// paths that differ only in case fall back to an exact comparison. True when a comes first.
bool presetPathComesFirst (const juce::String& a, const juce::String& b);

void sortPresetFiles (juce::Array<juce::File>& files);

// One folder as the walk sees it: its presets and the folders it enters, each in the one order.
struct PresetFolderTree
{
    juce::File folder;
    juce::Array<juce::File> presets;
    std::vector<PresetFolderTree> subFolders;
    // False for a folder beyond maxFolders: listed as a sub-folder, but not read.
    bool read = false;
};

/** The tree below the folder (just the folder itself when not recursive). At most maxFolders
    folders are read, in walking order (a folder's presets, then its sub-folders depth first).
    shouldStop, when given, is asked before every entry; a true answer ends the walk with what it
    found so far. */
PresetFolderTree readPresetFolderTree (const juce::File& folder, const juce::String& extension, bool recursive,
                                       const std::function<bool()>& shouldStop = {}, int maxFolders = 1 << 30);

/** The preset files of the tree as one list in the one order. */
juce::Array<juce::File> findPresetFiles (const juce::File& folder, const juce::String& extension, bool recursive,
                                         const std::function<bool()>& shouldStop = {});

/** Where the current preset stands among preset paths in the walk's order: at its path; after a
    host restore, which leaves no path, at the first file named as the restored preset. -1 when
    neither is there. */
int indexOfCurrentPreset (const juce::StringArray& paths, const juce::String& currentPath, const juce::String& currentName);

/** The real path of a folder (links resolved), or its path as given when it cannot be resolved. */
juce::String realPathOf (const juce::File& folder);

// A file name that stays inside its folder: no separators, no leading dots or blanks, not empty.
juce::String legalFileStem (const juce::String& name, const juce::String& fallback);

// The file of that name directly inside the folder, and nowhere else: a name is never read as a
// path, so "~Pad" is a file beside the others and not a home folder or one relative to the host's
// working directory. Empty when the name cannot be one file name in the folder (empty, ".",
// "..", or holding a "/" or a NUL).
juce::File childFileOf (const juce::File& folder, const juce::String& fileName);

/** The one rule for a name the user gives a file (a preset saved, renamed or duplicated, a theme
    or delay-network setting saved): why it cannot be one, or empty when it can. `noun` names what
    is named ("preset", "file"). A name starting with "." would make a hidden file that no list
    shows, so it is refused like one holding a separator. The name is taken as given (trim first). */
juce::String whyNotAName (const juce::String& name, const juce::String& noun);

/** What a save dialog's name field means, the one reading of it: the dialog enables Save, opens a
    folder and saves by it alone. A typed text is a file name in the folder the dialog shows, "~"
    and all: only "/..." (an absolute path) and "~/..." (below the home folder) keep meaning a
    path, and a text like "Sub/Pad" names a file in a folder that exists below the shown one. As in
    a path, "Sub//Pad" is "Sub/Pad" and a text ending in "/" names a folder. Either the file, or
    why the text names none, and the folder when it names an existing one. */
struct TypedSaveTarget
{
    juce::File file;
    juce::String refusal;
    juce::File folder;
};
TypedSaveTarget fileForTypedName (const juce::File& shownFolder, const juce::String& typed, const juce::String& noun);

/** A name in quotes as a message shows it, cut short with "..." when it is long: a name of
    hundreds of characters would squeeze the rest of the message out of its panel. */
juce::String quotedName (const juce::String& name);

/** A short reason for a failed file operation's errno, as a user reads it ("there is no permission"). */
juce::String describeFileError (int error);
} // namespace orv
