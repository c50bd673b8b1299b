#include "core/UserFileWrite.h"

#include "core/PresetFileAccess.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orv
{
namespace
{
// Tries of a new random name before giving up; each try finds a name that another write holds.
constexpr int kNameTries = 100;

juce::String randomSuffix()
{
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[6] {};
    if (::getrandom (bytes, sizeof (bytes), GRND_NONBLOCK) != (ssize_t) sizeof (bytes))
    {
        // No entropy yet (very early in boot): time and a counter still differ between writes.
        static std::atomic<unsigned> counter { 0 };
        auto mixed = (unsigned long long) std::chrono::steady_clock::now().time_since_epoch().count() * 6364136223846793005ull
                     + counter.fetch_add (1) * 1442695040888963407ull + (unsigned long long) ::getpid();
        for (auto& b : bytes)
        {
            b = (unsigned char) (mixed >> 56);
            mixed = mixed * 6364136223846793005ull + 1442695040888963407ull;
        }
    }
    juce::String suffix;
    for (auto b : bytes)
        suffix += juce::String::charToString ((juce::juce_wchar) kLetters[b % (sizeof (kLetters) - 1)]);
    return suffix;
}

constexpr char kTemporaryPrefix[] = ".orv-";
constexpr size_t kSuffixLength = 6;
// Links followed from the target before it counts as a loop, as the kernel counts them.
constexpr int kMostLinks = 40;

bool isTemporaryName (const char* name)
{
    if (std::strncmp (name, kTemporaryPrefix, sizeof (kTemporaryPrefix) - 1) != 0)
        return false;
    const auto* suffix = name + sizeof (kTemporaryPrefix) - 1;
    size_t n = 0;
    for (; suffix[n] != 0; ++n)
        if (n >= kSuffixLength || ! std::isalnum ((unsigned char) suffix[n]))
            return false;
    return n == kSuffixLength;
}

std::string folderOf (const std::string& path)
{
    const auto slash = path.find_last_of ('/');
    return slash == std::string::npos ? std::string (".") : slash == 0 ? std::string ("/") : path.substr (0, slash);
}

// Where a write to the target goes: the target itself, or the end of the links that stand there,
// whether a file is there yet or not. error: why a link leads nowhere a file can be (0 otherwise).
juce::File destinationOf (const juce::File& target, int& error, std::string& leadsTo)
{
    error = 0;
    std::string path = target.getFullPathName().toStdString();
    struct stat info {};
    if (target == juce::File() || ::lstat (path.c_str(), &info) != 0 || ! S_ISLNK (info.st_mode))
        return target;

    char resolved[PATH_MAX] {};
    if (::realpath (path.c_str(), resolved) != nullptr)
        return juce::File (juce::String::fromUTF8 (resolved));
    if (errno != ENOENT)
    {
        error = errno;
        return target;
    }

    // Leads to nothing yet: follow it link by link to the name where the file is missing, and
    // make it there, in that folder as the kernel finds it.
    for (int hop = 0; hop < kMostLinks; ++hop)
    {
        if (::lstat (path.c_str(), &info) != 0 || ! S_ISLNK (info.st_mode))
        {
            leadsTo = path;
            const auto folder = folderOf (path);
            if (::realpath (folder.c_str(), resolved) == nullptr)
            {
                error = errno;
                return target;
            }
            const auto name = path.substr (path.find_last_of ('/') + 1);
            if (name.empty() || name == "." || name == "..")
            {
                error = EISDIR;
                return target;
            }
            return juce::File (juce::String::fromUTF8 (resolved)).getChildFile (juce::String::fromUTF8 (name.c_str()));
        }
        char link[PATH_MAX] {};
        const auto length = ::readlink (path.c_str(), link, sizeof (link) - 1);
        if (length <= 0)
        {
            error = length == 0 ? ENOENT : errno;
            return target;
        }
        const std::string next (link, (size_t) length);
        path = next.front() == '/' ? next : folderOf (path) + "/" + next;
    }
    error = ELOOP;
    return target;
}

// Removes what crashed writes left in the folder: files of the temporary kind whose last change
// lies more than kLeftoverAgeSeconds before `now`, a time the folder's own file system gave. A
// save under way changes its file as it writes, so its file is never that old; and measuring
// with the file system's clock, not this computer's, keeps a clock that runs ahead of a network
// folder's server from making a fresh file look old.
void removeLeftovers (const juce::String& folder, const struct timespec& now, const juce::String& ownName)
{
    auto* dir = ::opendir (folder.toRawUTF8());
    if (dir == nullptr)
        return; // the write itself will say what is wrong with the folder, if anything
    const auto dirFd = ::dirfd (dir);
    while (auto* entry = ::readdir (dir))
    {
        if (! isTemporaryName (entry->d_name) || ownName == entry->d_name)
            continue;
        struct stat info {};
        if (::fstatat (dirFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || ! S_ISREG (info.st_mode))
            continue;
        if (info.st_mtim.tv_sec + UserFileWrite::kLeftoverAgeSeconds < now.tv_sec)
            ::unlinkat (dirFd, entry->d_name, 0); // one that cannot be removed stays for a later write
    }
    ::closedir (dir);
}

// Read-only as the user set it: no write permission for anyone, or none for this process. (The
// first also holds for a process that may write anything, as root may.)
bool isReadOnly (const juce::File& file, const struct stat& info)
{
    if ((info.st_mode & 0222) == 0)
        return true;
    return ::faccessat (AT_FDCWD, file.getFullPathName().toRawUTF8(), W_OK, AT_EACCESS) != 0 && errno == EACCES;
}
} // namespace

int renameWithoutReplacing (const juce::File& fromFile, const juce::File& toFile)
{
    const auto fromPath = fromFile.getFullPathName(), toPath = toFile.getFullPathName();
    const auto* from = fromPath.toRawUTF8();
    const auto* to = toPath.toRawUTF8();
    // The kernel refuses to replace: no window between a test and the move.
    if (::renameat2 (AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;

    // A file system without that flag (network and FUSE mounts): a hard link fails when anything
    // stands at the target.
    if (::link (from, to) == 0)
    {
        if (::unlink (from) == 0)
            return 0;
        const auto error = errno;
        ::unlink (to);
        return error;
    }
    if (errno == EEXIST)
        return EEXIST;

    // One without hard links either: an exclusive create claims the name, which fails when
    // anything stands there, and the file takes the claim's place in one rename. A reader may see
    // the empty claim for that moment, never part of the file.
    const auto claim = ::open (to, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (claim < 0)
        return errno;
    struct stat claimed {};
    const bool known = ::fstat (claim, &claimed) == 0;
    ::close (claim);
    if (::rename (from, to) == 0)
        return 0;
    const auto error = errno;
    // The claim goes again, if it is still ours.
    struct stat there {};
    if (known && ::lstat (to, &there) == 0 && there.st_dev == claimed.st_dev && there.st_ino == claimed.st_ino)
        ::unlink (to);
    return error;
}

int syncFolder (const juce::File& folder)
{
    const auto fd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return 0; // a folder this process may not read cannot be flushed by it; the entry stands
    const auto error = ::fsync (fd) == 0 ? 0 : errno;
    ::close (fd);
    // A file system that cannot flush a folder says so with one of these.
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP ? 0 : error;
}

UserFileWrite::UserFileWrite (const juce::File& file) : target (file)
{
    std::string leadsTo;
    destination = destinationOf (target, linkError, leadsTo);
    linkTarget = juce::String::fromUTF8 (leadsTo.c_str());
}

UserFileWrite::~UserFileWrite()
{
    if (! placed && temporaryPath.isNotEmpty())
        ::unlink (temporaryPath.toRawUTF8());
}

juce::Result UserFileWrite::fail (int error, bool creating) const
{
    if (creating && error == ENOENT)
        return juce::Result::fail ("the folder " + destination.getParentDirectory().getFullPathName() + " does not exist");
    return juce::Result::fail (describeFileError (error));
}

juce::Result UserFileWrite::write (const void* data, size_t size)
{
    jassert (! written && temporaryPath.isEmpty());
    if (destination == juce::File())
        return juce::Result::fail (describeFileError (ENOENT));
    if (linkError == ELOOP)
        return juce::Result::fail ("it is a link that leads round in a loop");
    if (linkError == ENOENT || linkError == ENOTDIR)
        return juce::Result::fail ("it is a link to " + linkTarget + ", in a folder that does not exist");
    if (linkError != 0)
        return fail (linkError);
    if (destination.isDirectory())
        return fail (EISDIR);

    // The old file's permissions and owner, where the file system keeps them and the process may
    // give them (a FAT drive keeps none, only root gives a file away): neither is worth a save.
    struct stat old {};
    const bool replacing = ::stat (destination.getFullPathName().toRawUTF8(), &old) == 0 && S_ISREG (old.st_mode);
    if (replacing && isReadOnly (destination, old))
        return juce::Result::fail ("the file is read-only");

    const auto folder = juce::File::addTrailingSeparator (destination.getParentDirectory().getFullPathName());
    int fd = -1;
    juce::String ownName;
    for (int attempt = 0; attempt < kNameTries && fd < 0; ++attempt)
    {
        ownName = kTemporaryPrefix + randomSuffix();
        const auto path = folder + ownName;
        // 0666: the process's umask and the folder's default permissions take their part, as for
        // any new file; an existing target's own permissions are given below.
        fd = ::open (path.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd >= 0)
            temporaryPath = path;
        else if (errno != EEXIST)
            return fail (errno, true);
    }
    if (fd < 0)
        return fail (EEXIST, true);

    const auto closeWith = [&fd] (int error)
    {
        ::close (fd);
        fd = -1;
        return error;
    };

    struct stat made {};
    if (::fstat (fd, &made) == 0)
    {
        // What crashes left here goes before this file takes room of its own on a disk near full.
        removeLeftovers (folder, made.st_mtim, ownName);
        if (replacing)
        {
            int refused = 0;
            if ((made.st_mode & 07777) != (old.st_mode & 07777))
                refused = ::fchmod (fd, old.st_mode & 07777);
            if (made.st_uid != old.st_uid || made.st_gid != old.st_gid)
                refused = ::fchown (fd, old.st_uid, old.st_gid);
            juce::ignoreUnused (refused);
        }
    }

    const auto* bytes = static_cast<const char*> (data);
    size_t left = size;
    while (left > 0)
    {
        const auto n = ::write (fd, bytes, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail (closeWith (errno));
        if (n == 0)
            return fail (closeWith (EIO));
        bytes += n;
        left -= (size_t) n;
    }
    // A file system that cannot flush a file says so with EINVAL: the bytes are written all the same.
    if (::fsync (fd) != 0 && errno != EINVAL && errno != EOPNOTSUPP)
        return fail (closeWith (errno));
    // A network file system may tell only now that the data did not fit. (An EINTR here has closed
    // the file all the same, with the data already flushed above.)
    if (::close (fd) != 0 && errno != EINTR)
    {
        fd = -1;
        return fail (errno);
    }
    fd = -1;
    written = true;
    return juce::Result::ok();
}

juce::Result UserFileWrite::place (bool replace)
{
    jassert (written && ! placed);
    if (! written || placed)
        return fail (EINVAL);

    const juce::File temporary (temporaryPath);
    if (replace)
    {
        if (::rename (temporaryPath.toRawUTF8(), destination.getFullPathName().toRawUTF8()) != 0)
            return fail (errno);
    }
    else
    {
        // A link at the target is the user's, wherever it leads.
        struct stat info {};
        if (::lstat (target.getFullPathName().toRawUTF8(), &info) == 0)
            return fail (EEXIST);
        if (const auto error = renameWithoutReplacing (temporary, destination); error != 0)
            return fail (error);
    }
    placed = true;
    // Until the folder is on the disk the rename may not be: a power cut would take the new file
    // and leave the old one, after the save was reported as done.
    if (const auto error = syncFolder (destination.getParentDirectory()); error != 0)
        return fail (error);
    return juce::Result::ok();
}

juce::Result UserFileWrite::replaceTarget()
{
    return place (true);
}

juce::Result UserFileWrite::placeAsNewFile()
{
    return place (false);
}

juce::Result writeUserFile (const juce::File& target, const void* data, size_t size)
{
    UserFileWrite file (target);
    if (auto result = file.write (data, size); result.failed())
        return result;
    return file.replaceTarget();
}

juce::Result writeUserFile (const juce::File& target, const juce::MemoryBlock& bytes)
{
    return writeUserFile (target, bytes.getData(), bytes.getSize());
}

juce::MemoryBlock userTextFileBytes (const juce::String& text, const char* lineEndings)
{
    juce::MemoryOutputStream out;
    out.writeText (text, false, false, lineEndings);
    return out.getMemoryBlock();
}

juce::MemoryBlock userXmlFileBytes (const juce::XmlElement& document)
{
    juce::MemoryOutputStream out;
    document.writeTo (out, {});
    return out.getMemoryBlock();
}

juce::Result writeUserTextFile (const juce::File& target, const juce::String& text, const char* lineEndings)
{
    return writeUserFile (target, userTextFileBytes (text, lineEndings));
}

juce::Result writeUserXmlFile (const juce::File& target, const juce::XmlElement& document)
{
    return writeUserFile (target, userXmlFileBytes (document));
}
} // namespace orv
