/*
 * Moves, copies and rewrites preset files without ever overwriting what already stands at the
 * target, and picks free names for new and deleted presets. somethingAt counts a dangling link as
 * taken, and both the free-name search and the move and copy checks use it. rewritePresetDocument
 * stats the file before reading it and after writing the new bytes. It replaces the file only when
 * both stats match, and otherwise starts again, up to kRewriteAttempts times.
 */
#include "browser/PresetFiles.h"

#include "core/PresetFileAccess.h"
#include "core/UserFileWrite.h"
#include "core/XmlText.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orv::presetfiles
{
namespace
{
bool somethingAt (const juce::File& file)
{
    // A dangling link stands in the way like a file: exists() says no to it.
    return file.exists() || file.isSymbolicLink();
}
} // namespace

juce::File findFreePresetFile (const juce::File& file)
{
    if (file == juce::File() || ! somethingAt (file))
        return file;

    const auto stem = file.getFileNameWithoutExtension();
    const auto extension = file.getFileExtension();
    // Example: with "Pad" plus its extension taken, the loop tries "Pad_000", "Pad_001" and so on
    // up to "Pad_999", each with the same extension.
    for (int n = 0; n < kMaxNumberedSiblings; ++n)
    {
        const auto candidate = orv::childFileOf (file.getParentDirectory(), stem + "_" + juce::String (n).paddedLeft ('0', 3) + extension);
        // An empty File from childFileOf ends the search with an empty result rather than trying
        // the next number.
        if (candidate == juce::File())
            return {};
        if (! somethingAt (candidate))
            return candidate;
    }
    return {};
}

juce::String legalPresetName (const juce::String& typed)
{
    const auto name = typed.trim();
    // whyNotAName returns an empty reason for an acceptable name; any reason turns the result into
    // an empty String.
    return orv::whyNotAName (name, "preset").isEmpty() ? name : juce::String();
}

bool moveWithoutReplacing (const juce::File& source, const juce::File& target, juce::String* why)
{
    const auto fail = [why] (int error)
    {
        if (why != nullptr)
            *why = orv::describeFileError (error);
        return false;
    };
    // These checks come first, so a missing source or a taken target reports its reason before any
    // rename is tried.
    if (source == juce::File() || target == juce::File() || ! source.existsAsFile())
        return fail (ENOENT);
    if (somethingAt (target))
        return fail (EEXIST);

    if (const auto error = orv::renameWithoutReplacing (source, target); error != 0)
        return fail (error);
    // The file is whole under one name or the other whatever happens to the folder: a power cut
    // before the folder reaches the disk loses the move, never the preset. So a folder that
    // cannot be flushed does not undo a move the user sees done.
    orv::syncFolder (target.getParentDirectory());
    return true;
}

juce::Result copyWithoutReplacing (const juce::File& source, const juce::File& target)
{
    if (source == juce::File() || target == juce::File() || ! source.existsAsFile())
        return juce::Result::fail (orv::describeFileError (ENOENT));
    if (somethingAt (target))
        return juce::Result::fail (orv::describeFileError (EEXIST));

    juce::MemoryBlock data;
    // The whole source is read into memory before the write starts.
    if (! orv::readRegularFile (source, data))
        return juce::Result::fail ("it could not be read");

    // Whole before it shows under its name, which it takes only while nothing stands there.
    orv::UserFileWrite copy (target);
    if (auto written = copy.write (data.getData(), data.getSize()); written.failed())
        return written;
    return copy.placeAsNewFile();
}

juce::File deletedPresetTarget (const juce::File& preset)
{
    if (preset == juce::File())
        return {};
    const auto target = orv::childFileOf (preset.getParentDirectory(), preset.getFileName() + ".deleted");
    // Example: "Pad.x" gives "Pad.x.deleted", or, when that is taken, "Pad.x_000.deleted", because
    // findFreePresetFile splits off ".deleted" as the extension.
    return target == juce::File() ? target : findFreePresetFile (target);
}

namespace
{
// What says a file was replaced or written to since it was looked at.
bool sameVersion (const struct stat& a, const struct stat& b)
{
    // Device and inode catch a file replaced under its name; size and both nanosecond times catch
    // a write in place.
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec
           && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec && a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

constexpr int kRewriteAttempts = 5;
} // namespace

bool rewritePresetDocument (const juce::File& file, const std::function<void (juce::XmlElement&)>& edit, juce::String* why)
{
    const auto fail = [why] (const juce::String& reason)
    {
        if (why != nullptr)
            *why = reason;
        return false;
    };
    const auto path = file.getFullPathName();
    // Each attempt reads and edits the document as it is on disk at that moment, so edit may run
    // up to kRewriteAttempts times.
    for (int attempt = 0; attempt < kRewriteAttempts; ++attempt)
    {
        struct stat before {};
        if (::stat (path.toRawUTF8(), &before) != 0)
            return fail (orv::describeFileError (errno));
        auto root = orv::parseXmlFile (file);
        if (root == nullptr || ! root->getTagName().equalsIgnoreCase ("orv"))
            return fail ("it is not a preset this plug-in can read");
        edit (*root);

        // The new bytes go to the UserFileWrite first; the file itself is replaced only after the
        // stat check below.
        orv::UserFileWrite written (file);
        const auto bytes = orv::userXmlFileBytes (*root);
        if (auto result = written.write (bytes.getData(), bytes.getSize()); result.failed())
            return fail (result.getErrorMessage());
        struct stat after {};
        if (::stat (path.toRawUTF8(), &after) != 0)
            return fail (orv::describeFileError (errno));
        // A mismatch means the file changed between the read and the write; replaceTarget is then
        // not called, and the loop reads the file again.
        if (sameVersion (before, after))
        {
            if (auto result = written.replaceTarget(); result.failed())
                return fail (result.getErrorMessage());
            return true;
        }
    }
    return fail ("it kept changing while it was written");
}

juce::String normaliseTags (const juce::String& typed)
{
    // Example: " a,b;;A  c " becomes "a b c": the separators turn into blanks, empty pieces drop
    // out, and "A" repeats "a" when case is ignored.
    const auto text = typed.replaceCharacters (",;", "  ").trim();
    if (text.isEmpty())
        return {};

    juce::StringArray tags;
    for (const auto& piece : juce::StringArray::fromTokens (text, " ", ""))
    {
        const auto tag = piece.trim();
        if (tag.isNotEmpty() && ! tags.contains (tag, true))
            tags.add (tag);
    }
    return tags.joinIntoString (" ");
}
} // namespace orv::presetfiles
