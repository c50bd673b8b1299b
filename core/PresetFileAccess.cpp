#include "core/PresetFileAccess.h"

#include "core/XmlText.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <vector>

namespace orv
{
namespace
{
bool isRegularWithin (const struct stat& info, juce::int64 maxBytes)
{
    return S_ISREG (info.st_mode) && (juce::int64) info.st_size <= maxBytes;
}

// True when `folder` is `start` or lies above it.
bool holds (const juce::String& folder, const juce::String& start)
{
    return start == folder || folder == "/" || start.startsWith (folder + "/");
}
} // namespace

bool isRegularFileWithin (const juce::File& file, juce::int64 maxBytes)
{
    struct stat info {};
    return file != juce::File() && ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && isRegularWithin (info, maxBytes);
}

bool readRegularFile (const juce::File& file, juce::MemoryBlock& bytes, juce::int64 maxBytes)
{
    bytes.reset();
    // Looked at before it is opened (opening some devices acts), and opened without waiting: a
    // pipe put in the file's place in between opens at once and fails the check that follows.
    if (! isRegularFileWithin (file, maxBytes))
        return false;
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;

    struct stat info {};
    bool ok = ::fstat (fd, &info) == 0 && isRegularWithin (info, maxBytes);
    if (ok)
    {
        // Up to one byte past the bound, so a file that grew since is seen to be too large.
        bytes.setSize ((size_t) info.st_size + 1);
        size_t got = 0;
        while (got < bytes.getSize())
        {
            const auto n = ::read (fd, static_cast<char*> (bytes.getData()) + got, bytes.getSize() - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
            {
                ok = false;
                break;
            }
            if (n == 0)
                break;
            got += (size_t) n;
            if ((juce::int64) got > maxBytes)
            {
                ok = false;
                break;
            }
            if (got == bytes.getSize())
                bytes.setSize (std::min ((size_t) maxBytes + 1, bytes.getSize() * 2 + 1));
        }
        bytes.setSize (ok ? got : 0);
    }
    ::close (fd);
    if (! ok)
        bytes.reset();
    return ok;
}

bool hasPresetExtension (const juce::String& fileName, const juce::String& extension)
{
    const auto suffix = "." + extension;
    return fileName.length() > suffix.length() && fileName.endsWithIgnoreCase (suffix);
}

juce::String realPathOf (const juce::File& folder)
{
    char resolved[PATH_MAX] {};
    if (::realpath (folder.getFullPathName().toRawUTF8(), resolved) != nullptr)
        return juce::String::fromUTF8 (resolved);
    return folder.getFullPathName();
}

juce::Array<juce::File> walkPresetFiles (const juce::File& folder, const juce::String& extension, bool recursive,
                                         const std::function<bool()>& shouldStop)
{
    juce::Array<juce::File> found;
    if (folder == juce::File() || ! folder.isDirectory())
        return found;

    const auto start = realPathOf (folder);
    std::set<juce::String> seen { start };
    std::vector<juce::File> pending { folder };
    while (! pending.empty())
    {
        const auto current = pending.back();
        pending.pop_back();

        auto* dir = ::opendir (current.getFullPathName().toRawUTF8());
        if (dir == nullptr)
            continue;
        const auto prefix = juce::File::addTrailingSeparator (current.getFullPathName());
        while (auto* entry = ::readdir (dir))
        {
            if (shouldStop != nullptr && shouldStop())
            {
                ::closedir (dir);
                return found;
            }
            const auto name = juce::String::fromUTF8 (entry->d_name);
            if (name.startsWithChar ('.'))
                continue; // hidden, "." and ".."

            // Links followed; stat never opens what it looks at.
            struct stat info {};
            if (::fstatat (::dirfd (dir), entry->d_name, &info, 0) != 0)
                continue;
            const juce::File child (prefix + name);
            if (S_ISDIR (info.st_mode))
            {
                if (! recursive)
                    continue;
                const auto real = realPathOf (child);
                if (holds (real, start) || ! seen.insert (real).second)
                    continue;
                pending.push_back (child);
            }
            else if (isRegularWithin (info, kMaxPresetFileBytes) && hasPresetExtension (name, extension))
            {
                found.add (child);
            }
        }
        ::closedir (dir);
    }
    return found;
}

juce::String legalFileStem (const juce::String& name, const juce::String& fallback)
{
    auto stem = juce::File::createLegalFileName (name.replaceCharacters ("/\\", "__")).trim();
    while (stem.startsWithChar ('.') || stem.startsWithChar (' '))
        stem = stem.substring (1);
    stem = stem.trim();
    return stem.isEmpty() ? fallback : stem;
}

juce::File childFileOf (const juce::File& folder, const juce::String& fileName)
{
    if (folder == juce::File() || fileName.isEmpty() || fileName == "." || fileName == ".."
        || fileName.containsChar (juce::File::getSeparatorChar()) || fileName.containsChar (0))
        return {};
    // Joined as text: getChildFile would expand a leading "~".
    const juce::File child (juce::File::addTrailingSeparator (folder.getFullPathName()) + fileName);
    return child.getParentDirectory() == folder ? child : juce::File();
}
} // namespace orv
