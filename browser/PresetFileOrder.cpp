#include "browser/PresetFileOrder.h"

#include <algorithm>

namespace orv
{
bool presetPathComesFirst (const juce::String& a, const juce::String& b)
{
    const auto natural = a.compareNatural (b, false);
    if (natural != 0)
        return natural < 0;
    return a.compare (b) < 0;
}

void sortPresetFiles (juce::Array<juce::File>& files)
{
    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
               { return presetPathComesFirst (a.getFullPathName(), b.getFullPathName()); });
}

juce::Array<juce::File> findPresetFiles (const juce::File& folder, const juce::String& extension, bool recursive)
{
    juce::Array<juce::File> files;
    if (! folder.isDirectory())
        return files;

    const auto suffix = "." + extension;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, recursive, "*", juce::File::findFiles,
                                                            juce::File::FollowSymlinks::noCycles))
        if (entry.getFile().getFileName().endsWithIgnoreCase (suffix))
            files.add (entry.getFile());

    sortPresetFiles (files);
    return files;
}

juce::Array<juce::File> findSubFolders (const juce::File& folder)
{
    juce::Array<juce::File> folders;
    if (! folder.isDirectory())
        return folders;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findDirectories,
                                                            juce::File::FollowSymlinks::noCycles))
        folders.add (entry.getFile());

    sortPresetFiles (folders);
    return folders;
}
} // namespace orv
