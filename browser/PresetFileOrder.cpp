/*
 * Puts preset files and folders in one order and lists the folders inside a folder. Natural
 * comparison that ignores case decides the order first, and an exact comparison breaks ties.
 * findPresetFiles walks with walkPresetFiles and then sorts the result. findSubFolders leaves out
 * any entry whose real path is the folder itself or one of its ancestors.
 */
#include "browser/PresetFileOrder.h"

#include "core/PresetFileAccess.h"

#include <algorithm>

namespace orv
{
bool presetPathComesFirst (const juce::String& a, const juce::String& b)
{
    const auto natural = a.compareNatural (b, false);
    if (natural != 0)
        return natural < 0;
    // compareNatural ignoring case gives 0 for "X" and "x"; the exact comparison keeps std::sort's
    // order strict, so such pairs still come out in a fixed order.
    return a.compare (b) < 0;
}

void sortPresetFiles (juce::Array<juce::File>& files)
{
    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
               { return presetPathComesFirst (a.getFullPathName(), b.getFullPathName()); });
}

juce::Array<juce::File> findPresetFiles (const juce::File& folder, const juce::String& extension, bool recursive,
                                         const std::function<bool()>& shouldStop)
{
    auto files = walkPresetFiles (folder, extension, recursive, shouldStop);
    sortPresetFiles (files);
    return files;
}

juce::Array<juce::File> findSubFolders (const juce::File& folder)
{
    juce::Array<juce::File> folders;
    if (! folder.isDirectory())
        return folders;

    // A link to a folder that holds this one (the root folder, a parent) would lead round again.
    const auto here = realPathOf (folder);
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findDirectories,
                                                            juce::File::FollowSymlinks::noCycles))
    {
        const auto real = realPathOf (entry.getFile());
        // The trailing separator makes "/a/b" count as an ancestor of "/a/b/c" but not of "/a/bc".
        if (real != here && ! here.startsWith (juce::File::addTrailingSeparator (real)))
            folders.add (entry.getFile());
    }

    sortPresetFiles (folders);
    return folders;
}
} // namespace orv
