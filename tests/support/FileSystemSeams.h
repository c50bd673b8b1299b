#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <vector>

/*  What this machine's disks never do, for the tests of the plug-in's writes: a file system that
    refuses renames without replacing and hard links (as some FUSE mounts do), a computer whose
    clock runs apart from a network folder's, and a look at when a folder is flushed.

    The test program defines the C library's renameat2, link, fsync, clock_gettime, gettimeofday
    and time itself (FileSystemSeams.cpp, added to a test program by orv_file_system_seams in the
    tests' CMakeLists.txt); the plug-in's code linked into the program calls them in place of the
    library's. Each passes the call on to the kernel as it is unless one of the scopes below asks
    otherwise. The plug-in itself carries nothing of this: no module defines these functions
    (ShippedModules.CarryNoTestHooksOfTheirOwn).
*/
namespace fsseams
{
// The functions the seams stand in for.
inline constexpr const char* kStandIns[] = { "renameat2", "link", "fsync", "clock_gettime", "gettimeofday", "time" };

// Below the folder, while it lives: a rename that must not replace fails with EINVAL, and,
// without hard links, so does a link (with EPERM), as the kernel answers for such a file system.
class ScopedFuseLikeFolder
{
public:
    ScopedFuseLikeFolder (const juce::File& folder, bool hardLinks);
    ~ScopedFuseLikeFolder();
    ScopedFuseLikeFolder (const ScopedFuseLikeFolder&) = delete;
    ScopedFuseLikeFolder& operator= (const ScopedFuseLikeFolder&) = delete;
};

// The kinds of file system a file may be placed on without replacing what stands there.
struct FileSystemKind
{
    const char* name;
    bool noReplaceRename; // takes a rename that must not replace
    bool hardLinks;
};

inline constexpr FileSystemKind kFileSystemKinds[] = {
    { "a local disk", true, true },
    { "a network mount without the no-replace rename", false, true },
    { "a FUSE mount without the no-replace rename or hard links", false, false },
};

// That kind of file system below the folder, for as long as the result lives.
inline std::unique_ptr<ScopedFuseLikeFolder> fileSystemOver (const FileSystemKind& kind, const juce::File& folder)
{
    return kind.noReplaceRename ? nullptr : std::make_unique<ScopedFuseLikeFolder> (folder, kind.hardLinks);
}

// While it lives, this process's clock (the time of day, not the file systems' time stamps) runs
// that many seconds ahead; behind when negative.
class ScopedClockAhead
{
public:
    explicit ScopedClockAhead (juce::int64 seconds);
    ~ScopedClockAhead();
    ScopedClockAhead (const ScopedClockAhead&) = delete;
    ScopedClockAhead& operator= (const ScopedClockAhead&) = delete;
};

// While it lives, runs the action each time a file is flushed (never a folder), with the file
// being flushed, before the flush: what happens meanwhile elsewhere, between a write's look at its
// target and the rename that ends it.
class ScopedBeforeFileSync
{
public:
    explicit ScopedBeforeFileSync (std::function<void (const juce::File& beingFlushed)> action);
    ~ScopedBeforeFileSync();
    ScopedBeforeFileSync (const ScopedBeforeFileSync&) = delete;
    ScopedBeforeFileSync& operator= (const ScopedBeforeFileSync&) = delete;
};

// While it lives, notes what the file held each time its folder was flushed.
class FolderSyncWatch
{
public:
    explicit FolderSyncWatch (const juce::File& file);
    ~FolderSyncWatch();
    std::vector<juce::MemoryBlock> contentsAtSyncs() const;
    FolderSyncWatch (const FolderSyncWatch&) = delete;
    FolderSyncWatch& operator= (const FolderSyncWatch&) = delete;
};
} // namespace fsseams
