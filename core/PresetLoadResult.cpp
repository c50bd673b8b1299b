#include "core/PresetLoadResult.h"

#include "core/PresetFileAccess.h"
#include "core/XmlText.h"

#include <cerrno>
#include <sys/stat.h>

namespace orv
{
std::unique_ptr<juce::XmlElement> readPresetDocument (const juce::File& file, PresetLoadResult& result)
{
    struct stat info {};
    if (file == juce::File() || ::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
    {
        const bool gone = file == juce::File() || errno == ENOENT;
        // A link whose target is gone is there but unreadable, not missing.
        result = gone && ! file.isSymbolicLink() ? PresetLoadResult::missing : PresetLoadResult::cannotBeRead;
        return nullptr;
    }
    if (! S_ISREG (info.st_mode))
    {
        result = PresetLoadResult::cannotBeRead;
        return nullptr;
    }
    if ((juce::int64) info.st_size > kMaxPresetFileBytes)
    {
        result = PresetLoadResult::tooLarge;
        return nullptr;
    }

    juce::MemoryBlock bytes;
    if (! readRegularFile (file, bytes))
    {
        // It may have grown past the bound since it was looked at.
        result = isRegularFileWithin (file, kMaxPresetFileBytes) || ! file.existsAsFile() ? PresetLoadResult::cannotBeRead
                                                                                          : PresetLoadResult::tooLarge;
        return nullptr;
    }
    auto document = parseXmlBytes (bytes.getData(), bytes.getSize());
    if (document == nullptr || ! document->getTagName().equalsIgnoreCase ("orv"))
    {
        result = PresetLoadResult::notADocument;
        return nullptr;
    }
    result = PresetLoadResult::loaded;
    return document;
}

juce::String reasonText (PresetLoadResult result)
{
    switch (result)
    {
        case PresetLoadResult::notADocument: return "not a document";
        case PresetLoadResult::tooLarge: return "too large";
        case PresetLoadResult::missing:
        case PresetLoadResult::cannotBeRead: return "cannot be read";
        case PresetLoadResult::loaded: break;
    }
    return {};
}

juce::String presetNotLoadedMessage (const juce::File& file, PresetLoadResult result)
{
    return "The preset \"" + file.getFileNameWithoutExtension() + "\" was not loaded: " + reasonText (result) + ".";
}

juce::String presetNotChangedMessage (const juce::File& file, PresetLoadResult result)
{
    return "The preset \"" + file.getFileNameWithoutExtension() + "\" was not changed: " + reasonText (result) + ".";
}
} // namespace orv
