#pragma once

#include <juce_core/juce_core.h>

/*  The one way the plug-in writes a file for a user: presets, their details, favourites, colour
    themes, delay-network settings, the settings file, the bank file and the factory presets.

    The new content goes into a file of its own beside the target, under a short hidden name made
    for this one write (".orv-" and six random characters): two editors saving into one folder at
    once never share it, and a target name as long as the file system allows still leaves room
    for it. Every write call is checked, the bytes are flushed to the disk and the file is closed
    with its result checked; only then does the file take the target's place, in one rename, and
    the folder is flushed as well, so that a save reported as done is on the disk: even a power cut
    leaves the old file or the new one, each whole. On any failure the target stays byte for byte
    as it was, the new file is removed, and the result says why in words a user reads ("the disk is
    full").

    Such a file that a crash left behind is removed by the next write into its folder once it is
    an hour old, as the file system's own clock tells (the time it gives the new file), so that a
    computer whose clock differs from a network folder's never takes the file of a save under way.

    A target that exists keeps its permissions (and, where the process may, its owner); a new one
    gets the usual ones (0666 less the umask). A file the user made read-only is not replaced. A
    target that is a link is written where the link leads, also when nothing is there yet, so the
    link stays the user's; a link that leads round in a loop or into a folder that is not there is
    refused.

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

    /** Puts the written file in the target's place only while nothing stands there (a link, also
        one that leads nowhere, counts); fails otherwise, leaving what stands there alone. */
    juce::Result placeAsNewFile();

    /** Where the file goes: the target, or the file a link at the target leads to. */
    const juce::File& getDestination() const noexcept { return destination; }

    // The temporary files of writes older than this are taken for a crash's leftovers.
    static constexpr int kLeftoverAgeSeconds = 3600;

private:
    juce::Result fail (int error, bool creating = false) const;
    juce::Result place (bool replace);

    juce::File target;
    juce::File destination;
    // Why the link at the target leads nowhere a file can be written (0: it does, or no link).
    int linkError = 0;
    // Where such a link leads, as it says.
    juce::String linkTarget;
    juce::String temporaryPath;
    bool written = false;
    bool placed = false;

    JUCE_DECLARE_NON_COPYABLE (UserFileWrite)
};

/** Moves the file at `from` to `to` only while nothing stands at `to` (a link that leads nowhere
    counts), without a moment in which either name holds part of a file. 0, or the errno of the
    failure (EEXIST when something stands there). */
int renameWithoutReplacing (const juce::File& from, const juce::File& to);

/** Flushes a folder's entries (a file renamed or made in it) to the disk. 0, or the errno of the
    failure; a file system that cannot flush a folder counts as done. */
int syncFolder (const juce::File& folder);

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
