#include "FileSystemSeams.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dlfcn.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#ifndef RENAME_NOREPLACE
    #define RENAME_NOREPLACE (1 << 0)
#endif

namespace
{
std::mutex lock;
std::atomic<bool> fuseLike { false };
std::string fuseFolder; // guarded by lock, as is all below
bool fuseHardLinks = true;

std::atomic<bool> watching { false };
std::string watchedFolder, watchedFile;
// One entry per flush of the watched folder, in flush order, holding the watched file's bytes at
// that moment.
std::vector<juce::MemoryBlock> syncedContents;

// Seconds added to the time of day: with 3600, a reading of 12:00:00 comes back as 13:00:00.
std::atomic<long long> clockAhead { 0 };

std::atomic<bool> actingBeforeFileSyncs { false };
std::function<void (const juce::File&)> beforeFileSync; // guarded by lock

// A path matches only if it begins with the folder plus a slash, so for folder "/a/b" neither
// "/a/b" itself nor "/a/bc" counts, and relative paths never do.
bool belowFuseFolder (const char* path)
{
    if (path == nullptr || ! fuseLike.load())
        return false;
    const std::lock_guard<std::mutex> guard (lock);
    return std::string (path).rfind (fuseFolder + "/", 0) == 0;
}

// Empty when readlink fails; one byte of the buffer is kept back from it.
std::string pathOfDescriptor (int fd)
{
    char path[4096] {};
    const auto length = ::readlink (("/proc/self/fd/" + std::to_string (fd)).c_str(), path, sizeof (path) - 1);
    return length > 0 ? std::string (path, (size_t) length) : std::string();
}

template <typename Function>
Function realFunction (const char* name)
{
    return reinterpret_cast<Function> (::dlsym (RTLD_NEXT, name));
}
} // namespace

namespace fsseams
{
ScopedFuseLikeFolder::ScopedFuseLikeFolder (const juce::File& folder, bool hardLinks)
{
    const std::lock_guard<std::mutex> guard (lock);
    fuseFolder = folder.getFullPathName().toStdString();
    fuseHardLinks = hardLinks;
    fuseLike = true;
}

// Only the flag is cleared; the folder and hard-link setting stay until the next scope overwrites
// them.
ScopedFuseLikeFolder::~ScopedFuseLikeFolder()
{
    fuseLike = false;
}

ScopedClockAhead::ScopedClockAhead (juce::int64 seconds)
{
    clockAhead = seconds;
}

ScopedClockAhead::~ScopedClockAhead()
{
    clockAhead = 0;
}

ScopedBeforeFileSync::ScopedBeforeFileSync (std::function<void (const juce::File&)> action)
{
    const std::lock_guard<std::mutex> guard (lock);
    beforeFileSync = std::move (action);
    actingBeforeFileSyncs = true;
}

ScopedBeforeFileSync::~ScopedBeforeFileSync()
{
    actingBeforeFileSyncs = false;
    const std::lock_guard<std::mutex> guard (lock);
    beforeFileSync = nullptr;
}

// Each new watch starts a fresh record, dropping what an earlier one noted.
FolderSyncWatch::FolderSyncWatch (const juce::File& file)
{
    const std::lock_guard<std::mutex> guard (lock);
    watchedFile = file.getFullPathName().toStdString();
    // As the kernel names the folder of a descriptor: through any link on the way.
    char folder[PATH_MAX] {};
    watchedFolder = ::realpath (file.getParentDirectory().getFullPathName().toRawUTF8(), folder) != nullptr
                        ? std::string (folder)
                        : file.getParentDirectory().getFullPathName().toStdString();
    syncedContents.clear();
    watching = true;
}

FolderSyncWatch::~FolderSyncWatch()
{
    watching = false;
}

std::vector<juce::MemoryBlock> FolderSyncWatch::contentsAtSyncs() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return syncedContents;
}
} // namespace fsseams

// Only newPath is checked, as given, so a path relative to newFolder never matches; every other
// call, flags included, goes to the kernel unchanged.
extern "C" int renameat2 (int oldFolder, const char* oldPath, int newFolder, const char* newPath, unsigned int flags) noexcept
{
    if ((flags & RENAME_NOREPLACE) != 0 && belowFuseFolder (newPath))
    {
        errno = EINVAL;
        return -1;
    }
    return (int) ::syscall (SYS_renameat2, oldFolder, oldPath, newFolder, newPath, flags);
}

extern "C" int link (const char* from, const char* to) noexcept
{
    if (belowFuseFolder (to))
    {
        bool refused = false;
        {
            const std::lock_guard<std::mutex> guard (lock);
            refused = ! fuseHardLinks;
        }
        if (refused)
        {
            errno = EPERM;
            return -1;
        }
    }
    return (int) ::syscall (SYS_link, from, to);
}

extern "C" int fsync (int fd)
{
    struct stat info {};
    if (actingBeforeFileSyncs.load() && ::fstat (fd, &info) == 0 && S_ISREG (info.st_mode))
    {
        std::function<void (const juce::File&)> action;
        {
            const std::lock_guard<std::mutex> guard (lock);
            action = beforeFileSync;
        }
        if (action)
            action (juce::File (pathOfDescriptor (fd)));
    }
    // The watched file is read before the folder's real flush, while the lock is held.
    if (watching.load() && ::fstat (fd, &info) == 0 && S_ISDIR (info.st_mode))
    {
        const auto path = pathOfDescriptor (fd);
        const std::lock_guard<std::mutex> guard (lock);
        if (path == watchedFolder)
        {
            juce::MemoryBlock bytes;
            juce::File (watchedFile).loadFileAsData (bytes);
            syncedContents.push_back (bytes);
        }
    }
    return (int) ::syscall (SYS_fsync, fd);
}

extern "C" int clock_gettime (clockid_t clock, struct timespec* time) noexcept
{
    static const auto real = realFunction<int (*) (clockid_t, struct timespec*)> ("clock_gettime");
    const auto result = real != nullptr ? real (clock, time) : (int) ::syscall (SYS_clock_gettime, clock, time);
    // Only the real-time clocks move; monotonic ones stay, so waits and timeouts are unaffected.
    if (result == 0 && time != nullptr && (clock == CLOCK_REALTIME || clock == CLOCK_REALTIME_COARSE))
        time->tv_sec += (time_t) clockAhead.load();
    return result;
}

extern "C" int gettimeofday (struct timeval* time, void* zone) noexcept
{
    static const auto real = realFunction<int (*) (struct timeval*, void*)> ("gettimeofday");
    const auto result = real != nullptr ? real (time, zone) : (int) ::syscall (SYS_gettimeofday, time, zone);
    if (result == 0 && time != nullptr)
        time->tv_sec += (time_t) clockAhead.load();
    return result;
}

extern "C" time_t time (time_t* result) noexcept
{
    static const auto real = realFunction<time_t (*) (time_t*)> ("time");
    auto now = real != nullptr ? real (nullptr) : (time_t) ::syscall (SYS_time, nullptr);
    // A failure, -1, is returned unshifted; otherwise the shifted value also goes to result when
    // one is given.
    if (now != (time_t) -1)
        now += (time_t) clockAhead.load();
    if (result != nullptr)
        *result = now;
    return now;
}
