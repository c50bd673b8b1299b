#include "browser/PresetFiles.h"

#include "core/PresetFileAccess.h"
#include "editor/OrvSaveTarget.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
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
    for (int n = 0; n < kMaxNumberedSiblings; ++n)
    {
        const auto candidate = orv::childFileOf (file.getParentDirectory(), stem + "_" + juce::String (n).paddedLeft ('0', 3) + extension);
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
    if (name.isEmpty() || name == "." || name == ".." || name.containsAnyOf ("/\\")
        || name.containsChar (0))
        return {};
    return name;
}

bool moveWithoutReplacing (const juce::File& source, const juce::File& target)
{
    if (source == juce::File() || target == juce::File() || ! source.existsAsFile() || somethingAt (target))
        return false;

    const auto from = source.getFullPathName();
    const auto to = target.getFullPathName();
    // The kernel refuses to replace: no window between the test above and the move.
    if (::renameat2 (AT_FDCWD, from.toRawUTF8(), AT_FDCWD, to.toRawUTF8(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;

    // A file system without that flag: a hard link fails when the target exists.
    if (::link (from.toRawUTF8(), to.toRawUTF8()) != 0)
        return false;
    if (::unlink (from.toRawUTF8()) != 0)
    {
        ::unlink (to.toRawUTF8());
        return false;
    }
    return true;
}

bool copyWithoutReplacing (const juce::File& source, const juce::File& target)
{
    if (source == juce::File() || target == juce::File() || ! source.existsAsFile() || somethingAt (target))
        return false;

    juce::MemoryBlock data;
    if (! orv::readRegularFile (source, data))
        return false;

    const int fd = ::open (target.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;

    bool ok = true;
    const auto* bytes = static_cast<const char*> (data.getData());
    size_t left = data.getSize();
    while (left > 0)
    {
        const auto written = ::write (fd, bytes, left);
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        bytes += written;
        left -= (size_t) written;
    }
    if (::close (fd) != 0)
        ok = false;
    if (! ok)
        ::unlink (target.getFullPathName().toRawUTF8()); // ours: created exclusively above
    return ok;
}

juce::File deletedPresetTarget (const juce::File& preset)
{
    if (preset == juce::File())
        return {};
    const auto target = orv::childFileOf (preset.getParentDirectory(), preset.getFileName() + ".deleted");
    return target == juce::File() ? target : findFreePresetFile (target);
}

juce::String normaliseTags (const juce::String& typed)
{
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
