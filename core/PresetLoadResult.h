#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/*  Why a preset file did not load, in words a user can act on. A preset the reader refuses (a bare
    "&" typed into it by hand, a file cut short, a file of some other program), one far too large
    to be a preset, or one that cannot be opened at all is still a file the user may care about:
    they are told which one and why, instead of a click that seems to do nothing.
*/
namespace orv
{
enum class PresetLoadResult
{
    loaded,
    missing,      // nothing at that path (any more)
    notADocument, // read, but not a preset document of ours
    tooLarge,     // a regular file beyond any real preset's size
    cannotBeRead  // a folder, a pipe, a device, no permission, a read error
};

/** The file's preset document, or null with the reason in `result`. Only a regular file of at most
    kMaxPresetFileBytes is read, without waiting on anything (see PresetFileAccess.h). */
std::unique_ptr<juce::XmlElement> readPresetDocument (const juce::File& file, PresetLoadResult& result);

/** "not a document", "too large", "cannot be read", or empty for a loaded one. */
juce::String reasonText (PresetLoadResult result);

/** The short message that names the file and the reason, as the browser and the preset bar show it. */
juce::String presetNotLoadedMessage (const juce::File& file, PresetLoadResult result);
/** The same for an edit of the file's metadata that was refused. */
juce::String presetNotChangedMessage (const juce::File& file, PresetLoadResult result);
} // namespace orv
