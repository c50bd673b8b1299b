#pragma once

#include <juce_core/juce_core.h>

/*  The one way the plug-in writes a file for a user: presets, their details, favourites, colour
    themes, delay-network settings, the settings file, the bank file and the factory presets.

    The new content goes into a file of its own beside the target, under a short hidden name made
    for this one write (".orv-" and six random characters): two editors saving into one folder at
    once never share it, and a target name as long as the file system allows still leaves room
    for it. Every write call is checked, the bytes are flushed to the disk and the file is closed
    with its result checked; only then does the file take the target's place, in one rename, so
    that even a power cut leaves the old file or the new one, each whole. On any failure the
    target stays byte for byte as it was, the new file is removed, and the result says why in
    words a user reads ("the disk is full").

    A target that exists keeps its permissions (and, where the process may, its owner); a new one
    gets the usual ones (0666 less the umask). A target that is a link to a file is written where
    the link leads, so the link stays the user's.

    juce::File::replaceWithText and replaceWithData are not used for such files: they ignore
    whether the temporary file was written and put a cut-off file in the target's place.
*/
namespace orv
{
class UserFileWrite
{
public:
    explicit UserFileWrite (const juce::File& target);
    // Removes the new file unless it has taken the target's place.
    ~UserFileWrite();

    /** Writes the bytes as the whole new file beside the target, flushed to the disk and closed.
        Call once. */
    juce::Result write (const void* data, size_t size);

    /** Puts the written file in the target's place, replacing what stands there. */
    juce::Result replaceTarget();

    /** Puts the written file in the target's place only while nothing stands there (a dangling
        link counts); fails otherwise, leaving what stands there alone. */
    juce::Result placeAsNewFile();

    /** Where the file goes: the target, or the file a link at the target leads to. */
    const juce::File& getDestination() const noexcept { return destination; }

private:
    juce::Result fail (int error, bool creating = false) const;
    juce::Result place (bool replace);

    juce::File destination;
    juce::String temporaryPath;
    bool written = false;
    bool placed = false;

    JUCE_DECLARE_NON_COPYABLE (UserFileWrite)
};

/** Writes the bytes as the target's whole content (see above); an existing target is replaced
    only by a whole new file. */
juce::Result writeUserFile (const juce::File& target, const void* data, size_t size);
juce::Result writeUserFile (const juce::File& target, const juce::MemoryBlock& bytes);

/** Text as UTF-8 without a byte-order mark; every line break written as lineEndings ("\r\n" or
    "\n"), or each as it stands when lineEndings is null. */
juce::Result writeUserTextFile (const juce::File& target, const juce::String& text, const char* lineEndings = "\r\n");

/** The document in the framework's default XML text format (XML declaration, lines wrapped at 60
    characters, "\r\n" line ends). */
juce::Result writeUserXmlFile (const juce::File& target, const juce::XmlElement& document);

/** The bytes those two write. */
juce::MemoryBlock userTextFileBytes (const juce::String& text, const char* lineEndings = "\r\n");
juce::MemoryBlock userXmlFileBytes (const juce::XmlElement& document);
} // namespace orv
