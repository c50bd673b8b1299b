/*
 * Builds a preset row in two passes. deriveFromFolders fills the folder, name, bank and tag from
 * the file's place below the presets folder. readMetadata then lets attributes of the file's XML
 * root replace those values. fromFile runs the two in that order. Calling readMetadata alone keeps
 * whatever an earlier call left in the row.
 */
#include "browser/PresetListEntry.h"

#include "core/OrvConstants.h"
#include "core/XmlText.h"

juce::String PresetListEntry::getFavouriteKey() const
{
    // Both blanks stay when the bank or the tag is empty, so a row with neither gives "  Pad".
    return soundbankKey + " " + (tags.isEmpty() ? juce::String() : tags[0]) + " " + name;
}

juce::String PresetListEntry::relativeFolder (const juce::File& file, const juce::File& presetsFolder)
{
    const auto parent = file.getParentDirectory();
    if (parent == presetsFolder)
        return ".";
    return parent.getRelativePathFrom (presetsFolder);
}

void PresetListEntry::deriveFromFolders (const juce::File& presetsFolder)
{
    const juce::File file (path);
    folder = relativeFolder (file, presetsFolder);
    name = file.getFileNameWithoutExtension();
    author.clear();
    description.clear();

    // Example: folder "A/B" gives tokens A and B, so the key and label are "A" and the tag is "B";
    // folder "." gives one token, which is cleared below.
    const auto tokens = juce::StringArray::fromTokens (folder, juce::String::charToString (juce::File::getSeparatorChar()), "");
    const int n = tokens.size();

    juce::String key, label;
    if (n == 1 || n == 2)
        key = label = tokens[0];
    else if (n >= 3)
    {
        for (int i = 0; i < n - 1; ++i)
            key << tokens[i] << " ";
        key = key.trim();
        label = tokens[n - 2];
    }
    // Files directly in the presets folder belong to no bank.
    if (key.equalsIgnoreCase ("."))
        key.clear();
    if (label.equalsIgnoreCase ("."))
        label.clear();
    soundbankKey = key;
    soundbankLabel = label;

    tags.clear();
    // At most one folder deep, the single tag is an empty string, so tags[0] always exists after
    // this.
    tags.add (n >= 2 ? tokens[n - 1] : juce::String());
}

void PresetListEntry::readMetadata()
{
    if (path.isEmpty())
        return;
    const juce::File file (path);
    if (! file.existsAsFile())
        return;
    const auto root = orv::parseXmlFile (file);
    if (root == nullptr)
        return;

    if (root->hasAttribute (orv::authorKey))
        author = root->getStringAttribute (orv::authorKey);
    const auto bank = root->getStringAttribute (orv::soundbankKey);
    // An empty soundbank attribute keeps the folders' bank, while a present but empty tags, author
    // or description attribute still replaces the row's value.
    if (bank.isNotEmpty())
        soundbankKey = soundbankLabel = bank;
    if (root->hasAttribute (orv::tagsKey))
    {
        tags.clear();
        const auto text = root->getStringAttribute (orv::tagsKey);
        if (text.isNotEmpty())
            tags.addTokens (text, " ", "");
        // Far more than anyone gives a preset; a file with tens of thousands would make every
        // row, chip and field that shows them crawl.
        if (tags.size() > kMaxTags)
            tags.removeRange (kMaxTags, tags.size() - kMaxTags);
    }
    if (root->hasAttribute (orv::descriptionKey))
        description = root->getStringAttribute (orv::descriptionKey);
}

PresetListEntry PresetListEntry::fromFile (int id, const juce::File& file, const juce::File& presetsFolder)
{
    PresetListEntry entry;
    entry.id = id;
    entry.path = file.getFullPathName();
    entry.deriveFromFolders (presetsFolder);
    entry.readMetadata();
    return entry;
}
