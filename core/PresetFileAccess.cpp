/*
 * Finds, reads and names preset files on a POSIX file system. readRegularFile checks a file with
 * stat before opening it and with fstat after, then reads at most one byte past a size bound.
 * readPresetFolderTree walks folders through TreeWalk, which carries through the whole recursion
 * the set of real paths already entered, a folder budget and a latched stop request; the tree it
 * builds keeps presets and sub-folders sorted by presetPathComesFirst, and findPresetFiles
 * flattens it. The rest picks the current preset from a list, turns a typed name or path into a
 * save target or a message, and words errno values.
 */
#include "core/PresetFileAccess.h"

#include "core/XmlText.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

namespace orv
{
namespace
{
// stat follows links, so a link to a regular file passes; folders, pipes and devices fail, as does
// any file over maxBytes.
bool isRegularWithin (const struct stat& info, juce::int64 maxBytes)
{
    return S_ISREG (info.st_mode) && (juce::int64) info.st_size <= maxBytes;
}

// True when `folder` is `start` or lies above it.
bool holds (const juce::String& folder, const juce::String& start)
{
    // The added "/" keeps "/a/b" from counting as above "/a/bc"; "/" is taken on its own because
    // "/" + "/" would match nothing.
    return start == folder || folder == "/" || start.startsWith (folder + "/");
}
} // namespace

bool isRegularFileWithin (const juce::File& file, juce::int64 maxBytes)
{
    struct stat info {};
    // The empty File is refused before any system call.
    return file != juce::File() && ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && isRegularWithin (info, maxBytes);
}

bool readRegularFile (const juce::File& file, juce::MemoryBlock& bytes, juce::int64 maxBytes)
{
    // Cleared first, so a false return never leaves earlier contents behind.
    bytes.reset();
    // Looked at before it is opened (opening some devices acts), and opened without waiting: a
    // pipe put in the file's place in between opens at once and fails the check that follows.
    if (! isRegularFileWithin (file, maxBytes))
        return false;
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;

    struct stat info {};
    // Checks the file actually opened, not the path, which may point elsewhere by now.
    bool ok = ::fstat (fd, &info) == 0 && isRegularWithin (info, maxBytes);
    if (ok)
    {
        // Up to one byte past the bound, so a file that grew since is seen to be too large.
        bytes.setSize ((size_t) info.st_size + 1);
        size_t got = 0;
        // Reads until end of file, an error, or more than maxBytes bytes.
        while (got < bytes.getSize())
        {
            const auto n = ::read (fd, static_cast<char*> (bytes.getData()) + got, bytes.getSize() - got);
            // A read interrupted by a signal is tried again.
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
            // Any byte beyond maxBytes fails the whole read.
            if ((juce::int64) got > maxBytes)
            {
                ok = false;
                break;
            }
            // Full but not yet at end: the file grew. A 10-byte file gets 11 bytes of room; if all
            // 11 arrive, the room grows to 23, never past maxBytes + 1, so the check above ends
            // the loop at the latest.
            if (got == bytes.getSize())
                bytes.setSize (std::min ((size_t) maxBytes + 1, bytes.getSize() * 2 + 1));
        }
        // Trimmed to the bytes actually read.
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
    // Case-blind, and something must stand before the dot: with extension "pre", "a.PRE" counts
    // but ".pre" does not.
    return fileName.length() > suffix.length() && fileName.endsWithIgnoreCase (suffix);
}

juce::String realPathOf (const juce::File& folder)
{
    char resolved[PATH_MAX] {};
    // Resolves links, "." and ".."; when that fails, as for a missing folder, the path is returned
    // as given.
    if (::realpath (folder.getFullPathName().toRawUTF8(), resolved) != nullptr)
        return juce::String::fromUTF8 (resolved);
    return folder.getFullPathName();
}

bool presetPathComesFirst (const juce::String& a, const juce::String& b)
{
    // Natural order first, case-blind, so "2" sorts before "10".
    const auto natural = a.compareNatural (b, false);
    if (natural != 0)
        return natural < 0;
    // Plain comparison breaks ties such as "Pad" and "pad", so the order is fixed.
    return a.compare (b) < 0;
}

void sortPresetFiles (juce::Array<juce::File>& files)
{
    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
               { return presetPathComesFirst (a.getFullPathName(), b.getFullPathName()); });
}

namespace
{
// State shared across the whole recursion: seen holds the real path of each folder entered,
// beginning with the root's, foldersRead counts against maxFolders over the whole tree, and
// stopped latches.
struct TreeWalk
{
    const juce::String& extension;
    const std::function<bool()>& shouldStop;
    const int maxFolders;
    const juce::String start;
    std::set<juce::String> seen { start };
    int foldersRead = 0;
    bool stopped = false;

    // Once shouldStop has said yes, it is not called again.
    bool stopNow()
    {
        stopped = stopped || (shouldStop != nullptr && shouldStop());
        return stopped;
    }

    // Reads one folder's entries; its sub-folders are entered by the caller, in order.
    void read (PresetFolderTree& node, bool recursive)
    {
        // A folder skipped for the budget or a stop keeps read false; one that opendir cannot open
        // is marked read yet stays empty.
        if (stopNow() || foldersRead >= maxFolders)
            return;
        ++foldersRead;
        node.read = true;

        auto* dir = ::opendir (node.folder.getFullPathName().toRawUTF8());
        if (dir == nullptr)
            return;
        const auto prefix = juce::File::addTrailingSeparator (node.folder.getFullPathName());
        juce::Array<juce::File> folders;
        while (auto* entry = ::readdir (dir))
        {
            if (stopNow())
                break;
            const auto name = juce::String::fromUTF8 (entry->d_name);
            if (name.startsWithChar ('.'))
                continue; // hidden, "." and ".."

            // Links followed; stat never opens what it looks at.
            struct stat info {};
            // An entry that cannot be looked at, such as a broken link, is skipped.
            if (::fstatat (::dirfd (dir), entry->d_name, &info, 0) != 0)
                continue;
            // Built from the folder's path as walked, not its real path, so presets reached
            // through a link keep the link's path.
            const juce::File child (prefix + name);
            // Sub-folders are gathered only when recursive; every call below the root passes true.
            if (S_ISDIR (info.st_mode))
            {
                if (recursive)
                    folders.add (child);
            }
            else if (isRegularWithin (info, kMaxPresetFileBytes) && hasPresetExtension (name, extension))
            {
                node.presets.add (child);
            }
        }
        ::closedir (dir);
        sortPresetFiles (node.presets);
        sortPresetFiles (folders);

        // Sub-folders are entered only after the folder is closed, depth first in sorted order, so
        // the budget is spent in that order.
        for (const auto& folder : folders)
        {
            if (stopNow())
                return;
            const auto real = realPathOf (folder);
            // Skips a folder whose real path is the start or lies above it (a link such as "up" to
            // ".." would loop) and one entered already through another link.
            if (holds (real, start) || ! seen.insert (real).second)
                continue;
            // read fills the new element in place; a later push_back may move it, but by then it
            // is complete.
            node.subFolders.push_back ({ folder, {}, {}, false });
            read (node.subFolders.back(), true);
        }
    }
};

void collect (const PresetFolderTree& node, juce::Array<juce::File>& into)
{
    // Pre-order: a folder's own presets, then each sub-folder's in turn.
    into.addArray (node.presets);
    for (const auto& sub : node.subFolders)
        collect (sub, into);
}
} // namespace

PresetFolderTree readPresetFolderTree (const juce::File& folder, const juce::String& extension, bool recursive,
                                       const std::function<bool()>& shouldStop, int maxFolders)
{
    PresetFolderTree root { folder, {}, {}, false };
    // An empty File or a missing folder gives a root with read false and nothing in it.
    if (folder == juce::File() || ! folder.isDirectory())
        return root;
    TreeWalk walk { extension, shouldStop, maxFolders, realPathOf (folder) };
    walk.read (root, recursive);
    return root;
}

juce::Array<juce::File> findPresetFiles (const juce::File& folder, const juce::String& extension, bool recursive,
                                         const std::function<bool()>& shouldStop)
{
    juce::Array<juce::File> files;
    collect (readPresetFolderTree (folder, extension, recursive, shouldStop), files);
    // Sorted again as whole paths, so the final order does not follow the walk.
    sortPresetFiles (files);
    return files;
}

int indexOfCurrentPreset (const juce::StringArray& paths, const juce::String& currentPath, const juce::String& currentName)
{
    // A path wins over a name; -1 when nothing matches.
    if (currentPath.isNotEmpty())
    {
        // Exactly first: with "Pad" and "pad" side by side a case-blind match would find the first
        // of the two from either, and stepping would never get past them.
        if (const auto exact = paths.indexOf (currentPath, false); exact >= 0)
            return exact;
        // A case-blind match only when no exact one exists.
        return paths.indexOf (currentPath, true);
    }
    if (currentName.isEmpty())
        return -1;
    // Without a path, the first file whose name without extension equals currentName exactly.
    for (int i = 0; i < paths.size(); ++i)
        if (juce::File (paths[i]).getFileNameWithoutExtension() == currentName)
            return i;
    return -1;
}

juce::String legalFileStem (const juce::String& name, const juce::String& fallback)
{
    // Slashes become "_" first. "../x" becomes ".._x", and the loop below strips the leading dots
    // to give "_x".
    auto stem = juce::File::createLegalFileName (name.replaceCharacters ("/\\", "__")).trim();
    while (stem.startsWithChar ('.') || stem.startsWithChar (' '))
        stem = stem.substring (1);
    stem = stem.trim();
    // The fallback when nothing is left.
    return stem.isEmpty() ? fallback : stem;
}

juce::File childFileOf (const juce::File& folder, const juce::String& fileName)
{
    // Refuses empty, ".", "..", any separator and NUL, so the result can only name a direct child.
    if (folder == juce::File() || fileName.isEmpty() || fileName == "." || fileName == ".."
        || fileName.containsChar (juce::File::getSeparatorChar()) || fileName.containsChar (0))
        return {};
    // Joined as text: getChildFile would expand a leading "~".
    const juce::File child (juce::File::addTrailingSeparator (folder.getFullPathName()) + fileName);
    // A join whose parent is not folder gives the empty File.
    return child.getParentDirectory() == folder ? child : juce::File();
}
// Checks in order and gives the first reason, or an empty string when the name can be used.
juce::String whyNotAName (const juce::String& name, const juce::String& noun)
{
    const auto what = "A " + noun + " name";
    if (name.isEmpty())
        return what + " cannot be empty.";
    if (name.containsAnyOf ("/\\"))
        return what + " cannot contain \"/\" or \"\\\".";
    if (name.containsChar (0))
        return what + " cannot contain a NUL character.";
    if (name.startsWithChar ('.'))
        return what + " cannot start with \".\": the file would be hidden and no list would show it.";
    return {};
}

// Returns the file to save, a message saying why there is none, or the folder the text names; only
// one is filled.
TypedSaveTarget fileForTypedName (const juce::File& shownFolder, const juce::String& typed, const juce::String& noun)
{
    const auto text = typed.trim();
    // An empty text gives the empty-name message.
    if (text.isEmpty())
        return { {}, whyNotAName (text, noun), {} };

    const auto isAFolder = [] (const juce::File& folder)
    {
        return TypedSaveTarget { {}, "\"" + folder.getFileName() + "\" is a folder in " + folder.getParentDirectory().getFullPathName() + ".",
                                 folder };
    };
    // A text that ends in "/" names a folder, as in a path; empty parts between separators ("a//b")
    // are nothing, as in a path.
    const bool namesAFolder = text.endsWithChar ('/');
    juce::File folder;
    juce::StringArray parts;
    // The whole text goes to juce::File, which expands "~"; only the last part is the name.
    if (text.startsWithChar ('/') || text.startsWith ("~/"))
    {
        // A path the user typed on purpose: the framework reads these as the shell does.
        const juce::File path (text);
        if (path.isDirectory())
            return isAFolder (path);
        if (namesAFolder)
            return { {}, "There is no folder " + path.getFullPathName() + ".", {} };
        folder = path.getParentDirectory();
        parts.add (path.getFileName());
    }
    else
    {
        folder = shownFolder;
        // "Pads/Soft/Warm" gives the folder parts "Pads" and "Soft" and the name "Warm"; empty
        // parts are dropped. A relative text cannot be all slashes, so at least one part remains.
        parts = juce::StringArray::fromTokens (text, "/", "");
        parts.removeEmptyStrings (false);
    }

    // Every folder on the way must be there already: a save makes files, not folders.
    const int folderParts = namesAFolder ? parts.size() : parts.size() - 1;
    for (int i = 0; i < folderParts; ++i)
    {
        const auto part = parts[i];
        const auto next = childFileOf (folder, part);
        if (next == juce::File() || ! next.isDirectory())
            return { {}, "There is no folder \"" + part + "\" in \"" + folder.getFileName() + "\".", {} };
        folder = next;
    }
    if (namesAFolder)
        return isAFolder (folder);

    const auto name = parts[parts.size() - 1];
    if (const auto why = whyNotAName (name, noun); why.isNotEmpty())
        return { {}, why, {} };
    // Matters for a typed path, whose parent has not been checked yet.
    if (! folder.isDirectory())
        return { {}, "There is no folder " + folder.getFullPathName() + ".", {} };
    const auto file = childFileOf (folder, name);
    // Falls back on the empty-name message.
    if (file == juce::File())
        return { {}, whyNotAName ({}, noun), {} };
    // An existing folder of that name is reported instead of saved over.
    if (file.isDirectory())
        return isAFolder (file);
    return { file, {}, {} };
}

juce::String quotedName (const juce::String& name)
{
    constexpr int kMaxQuoted = 60;
    // Longer than 60 characters: the first 57 plus "...", so 60 characters stand between the
    // quotes.
    return "\"" + (name.length() > kMaxQuoted ? name.substring (0, kMaxQuoted - 3) + "..." : name) + "\"";
}

juce::String describeFileError (int error)
{
    // Lower-case phrases, and errno values not listed here fall back to the system's own text in
    // lower case.
    switch (error)
    {
        case EACCES:
        case EPERM: return "there is no permission to change it";
        case ENAMETOOLONG: return "the name is too long for the file system";
        case EROFS: return "the disk is read-only";
        case ENOSPC:
        case EDQUOT: return "the disk is full";
        case EFBIG: return "the file would be larger than the system allows";
        case EIO: return "the disk reported an error";
        case ENOENT: return "it is not there any more";
        case EEXIST: return "a file of that name exists already";
        case EISDIR: return "a folder stands where the file should be";
        case ENOTDIR: return "a file stands where a folder should be";
        case EXDEV: return "it would have to move to another disk";
        case EBUSY: return "it is in use";
        default: break;
    }
    return juce::String (std::strerror (error)).toLowerCase();
}
} // namespace orv
