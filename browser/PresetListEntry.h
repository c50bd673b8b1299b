#pragma once

#include <juce_core/juce_core.h>

// One row of the preset table: a value record, copied freely between the loader and the table.
struct PresetListEntry
{
    int id = -1;
    juce::String path;
    juce::String folder;
    juce::String name;
    juce::String soundbankKey;
    juce::String soundbankLabel;
    juce::StringArray tags;
    juce::String author;
    juce::String description;
    bool favourite = false;

    // The tags a row keeps of its file's "tags".
    static constexpr int kMaxTags = 1000;

    /** "<sound-bank key> <first tag> <name>": the line that marks the row in the favourites file. */
    juce::String getFavouriteKey() const;

    /** Folder, name, sound bank and tags from where the file lies below the presets folder:
        the first folder names the bank, the last one the tag, a deeper path joins its upper
        folders into the bank's key (A/B/C/D: key "A B C", label "C", tag "D"). Author and
        description are cleared. */
    void deriveFromFolders (const juce::File& presetsFolder);

    /** The file's own "author", "soundbank", "tags" and "description" override the folders'.
        A missing, unreadable or foreign file leaves the row as it is. */
    void readMetadata();

    /** A row built from a file: the folders' values, then the file's own. */
    static PresetListEntry fromFile (int id, const juce::File& file, const juce::File& presetsFolder);

    /** The parent folder relative to the presets folder, "." for the folder itself. */
    static juce::String relativeFolder (const juce::File& file, const juce::File& presetsFolder);
};
