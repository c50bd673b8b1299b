#include "core/UserFileWrite.h"

#include "core/PresetFileAccess.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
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

// The file a link at the path leads to, or the path itself.
juce::File destinationOf (const juce::File& target)
{
    struct stat info {};
    if (target == juce::File() || ::lstat (target.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISLNK (info.st_mode))
        return target;
    char resolved[PATH_MAX] {};
    if (::realpath (target.getFullPathName().toRawUTF8(), resolved) == nullptr)
        return target; // leads nowhere: the link itself is what is replaced
    return juce::File (juce::String::fromUTF8 (resolved));
}
} // namespace

UserFileWrite::UserFileWrite (const juce::File& target) : destination (destinationOf (target)) {}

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
    if (destination.isDirectory())
        return fail (EISDIR);

    const auto folder = juce::File::addTrailingSeparator (destination.getParentDirectory().getFullPathName());
    int fd = -1;
    for (int attempt = 0; attempt < kNameTries && fd < 0; ++attempt)
    {
        const auto path = folder + ".orv-" + randomSuffix();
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

    // The old file's permissions and owner, where the file system keeps them and the process may
    // give them (a FAT drive keeps none, only root gives a file away): neither is worth a save.
    struct stat old {};
    if (::stat (destination.getFullPathName().toRawUTF8(), &old) == 0 && S_ISREG (old.st_mode))
    {
        struct stat made {};
        if (::fstat (fd, &made) == 0)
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

    const auto from = temporaryPath.toRawUTF8();
    const auto to = destination.getFullPathName().toRawUTF8();
    if (replace)
    {
        if (::rename (from, to) != 0)
            return fail (errno);
    }
    else if (::renameat2 (AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) != 0)
    {
        if (errno != EINVAL && errno != ENOSYS)
            return fail (errno);
        // A file system without that flag: a hard link fails when anything stands at the target.
        if (::link (from, to) != 0)
            return fail (errno);
        ::unlink (from);
    }
    placed = true;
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
