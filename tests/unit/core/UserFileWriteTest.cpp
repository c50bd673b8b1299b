#include "core/UserFileWrite.h"
#include "support/FileSizeLimit.h"
#include "support/FileSystemSeams.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <fcntl.h>
#include <map>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
// Every file below a folder, hidden ones and links too (not followed), with its bytes: what a
// write may have left anywhere in it.
std::map<juce::String, juce::String> filesBelow (const juce::File& folder)
{
    std::map<juce::String, juce::String> files;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles, juce::File::FollowSymlinks::no))
    {
        juce::MemoryBlock bytes;
        entry.getFile().loadFileAsData (bytes);
        files[entry.getFile().getRelativePathFrom (folder)] = bytes.toString();
    }
    return files;
}

// A text of exactly that many bytes, every line different, as a preset's XML is.
juce::String textOf (int bytes, char fill)
{
    juce::String text;
    for (int line = 0; text.getNumBytesAsUTF8() < (size_t) bytes; ++line)
        text << line << juce::String::repeatedString (juce::String::charToString (fill), 60) << "\n";
    return text.substring (0, bytes);
}

mode_t modeOf (const juce::File& file)
{
    struct stat info {};
    ::stat (file.getFullPathName().toRawUTF8(), &info);
    return info.st_mode & 07777;
}

// The time the folder's file system gives a file made in it now.
struct timespec fileSystemNow (const juce::File& folder)
{
    const auto probe = folder.getChildFile ("probe-of-the-clock");
    probe.replaceWithText ("x");
    struct stat info {};
    ::stat (probe.getFullPathName().toRawUTF8(), &info);
    probe.deleteFile();
    return info.st_mtim;
}

void setChangeTime (const juce::File& file, struct timespec when)
{
    const struct timespec times[2] = { when, when };
    ASSERT_EQ (::utimensat (AT_FDCWD, file.getFullPathName().toRawUTF8(), times, AT_SYMLINK_NOFOLLOW), 0) << file.getFullPathName();
}
} // namespace

// The fault as a user met it on a nearly full disk, with a file-size limit in its place: a new
// version larger than what fits, written over a preset. The framework's replaceWithText says it
// worked and leaves the start of the new text in the preset's place; the one write of user files
// says why it did not and leaves the preset byte for byte.
TEST (UserFileWrite, UnderAFileSizeLimitTheOldFileStaysWholeWhereTheFrameworksReplaceCutsIt)
{
    ScopedTempHome home;
    const auto folder = home.get().getChildFile ("presets");
    folder.createDirectory();
    const auto ours = folder.getChildFile ("Keep.orvnimbra");
    const auto framework = folder.getChildFile ("Framework.orvnimbra");
    const auto old = textOf (5700, 'o');
    const auto next = textOf (7090, 'n');
    ASSERT_TRUE (orv::writeUserTextFile (ours, old, nullptr));
    ASSERT_TRUE (orv::writeUserTextFile (framework, old, nullptr));

    juce::Result result = juce::Result::ok();
    bool frameworkSaid = false;
    {
        ScopedFileSizeLimit limit (2048);
        if (! limit.took())
            GTEST_SKIP() << "this system takes no file-size limit";
        result = orv::writeUserTextFile (ours, next, nullptr);
        frameworkSaid = framework.replaceWithText (next, false, false, nullptr);
    }

    EXPECT_TRUE (result.failed());
    EXPECT_EQ (result.getErrorMessage(), "the file would be larger than the system allows");
    EXPECT_EQ (ours.loadFileAsString(), old);

    // What the framework's write does in the same place: the reason this write exists.
    EXPECT_TRUE (frameworkSaid);
    EXPECT_EQ (framework.getSize(), 2048);

    // Nothing else is left in the folder: no cut-off file, no file of the write's own.
    EXPECT_EQ (filesBelow (folder).size(), 2u);
}

// A failure at any step leaves the target and its folder as they were, and says why in the words
// of the failing call.
TEST (UserFileWrite, EveryFailureLeavesTheFolderAsItWasAndSaysWhy)
{
    ScopedTempHome home;
    const auto folder = home.get().getChildFile ("f");
    folder.createDirectory();
    const auto kept = folder.getChildFile ("Kept.orvnimbra");
    ASSERT_TRUE (orv::writeUserTextFile (kept, "<orv old=\"1\"/>"));
    folder.getChildFile ("A Folder").createDirectory();
    // A preset the user made read-only, and a link to it.
    const auto readOnly = folder.getChildFile ("Read Only.orvnimbra");
    ASSERT_TRUE (orv::writeUserTextFile (readOnly, "<orv mine=\"1\"/>"));
    ASSERT_EQ (::chmod (readOnly.getFullPathName().toRawUTF8(), 0444), 0);
    const auto toReadOnly = folder.getChildFile ("Link To Read Only.orvnimbra");
    ASSERT_TRUE (readOnly.createSymbolicLink (toReadOnly, false));
    // Links that lead nowhere a file can be made: into a folder that is not there, round in a loop.
    const auto intoNothing = folder.getChildFile ("Into Nothing.orvnimbra");
    ASSERT_EQ (::symlink ("Gone/Pad.orvnimbra", intoNothing.getFullPathName().toRawUTF8()), 0);
    const auto loop = folder.getChildFile ("Loop.orvnimbra");
    ASSERT_EQ (::symlink ("Loop Back.orvnimbra", loop.getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink ("Loop.orvnimbra", folder.getChildFile ("Loop Back.orvnimbra").getFullPathName().toRawUTF8()), 0);

    const struct
    {
        const char* name;
        juce::File target;
        rlim_t sizeLimit; // 0: none
        juce::String why;
    } cases[] = {
        { "over a file, too large", kept, 4, "the file would be larger than the system allows" },
        { "a new file, too large", folder.getChildFile ("New.orvnimbra"), 4, "the file would be larger than the system allows" },
        { "a folder in the way", folder.getChildFile ("A Folder"), 0, "a folder stands where the file should be" },
        { "a name too long", folder.getChildFile (juce::String::repeatedString ("n", 256)), 0, "the name is too long for the file system" },
        { "no such folder", folder.getChildFile ("Gone/New.orvnimbra"), 0, "does not exist" },
        { "a read-only file", readOnly, 0, "the file is read-only" },
        { "a link to a read-only file", toReadOnly, 0, "the file is read-only" },
        { "a link into a folder that is not there", intoNothing, 0,
          "it is a link to " + folder.getFullPathName() + "/Gone/Pad.orvnimbra, in a folder that does not exist" },
        { "a link round in a loop", loop, 0, "it is a link that leads round in a loop" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto before = filesBelow (folder);
        const bool wasLink = c.target.isSymbolicLink();
        juce::Result result = juce::Result::ok();
        {
            std::optional<ScopedFileSizeLimit> limit;
            if (c.sizeLimit > 0)
            {
                limit.emplace (c.sizeLimit);
                if (! limit->took())
                    GTEST_SKIP() << "this system takes no file-size limit";
            }
            result = orv::writeUserTextFile (c.target, "<orv new=\"a value longer than the limit\"/>");
        }
        EXPECT_TRUE (result.failed());
        EXPECT_TRUE (result.getErrorMessage().contains (c.why)) << result.getErrorMessage();
        EXPECT_EQ (filesBelow (folder), before);
        EXPECT_EQ (c.target.isSymbolicLink(), wasLink);
    }
    EXPECT_EQ (modeOf (readOnly), 0444u);
}

// A preset name as long as the file system takes (255 bytes with the extension) is saved: the
// write's own file beside it has a short name of its own.
TEST (UserFileWrite, ANameAsLongAsTheFileSystemTakesIsWritten)
{
    ScopedTempHome home;
    const auto folder = home.get();
    const auto longest = folder.getChildFile (juce::String::repeatedString ("n", 255 - 10) + ".orvnimbra");
    ASSERT_EQ (longest.getFileName().getNumBytesAsUTF8(), 255u);
    for (const char* text : { "<orv first=\"1\"/>", "<orv second=\"2\"/>" })
    {
        SCOPED_TRACE (text);
        EXPECT_TRUE (orv::writeUserTextFile (longest, text)) << orv::writeUserTextFile (longest, text).getErrorMessage();
        EXPECT_EQ (longest.loadFileAsString(), text);
    }
    EXPECT_EQ (filesBelow (folder).size(), 1u);
}

// A new file gets the permissions any new file of the user gets; a replaced file keeps its own.
TEST (UserFileWrite, ANewFileHasTheUsualPermissionsAndAReplacedOneKeepsItsOwn)
{
    ScopedTempHome home;
    const auto mask = ::umask (022);
    ::umask (mask);

    const auto fresh = home.get().getChildFile ("Fresh.orvnimbra");
    ASSERT_TRUE (orv::writeUserTextFile (fresh, "<orv/>"));
    EXPECT_EQ (modeOf (fresh), 0666 & ~mask);

    const auto own = home.get().getChildFile ("Own.orvnimbra");
    ASSERT_TRUE (orv::writeUserTextFile (own, "<orv/>"));
    ASSERT_EQ (::chmod (own.getFullPathName().toRawUTF8(), 0604), 0);
    ASSERT_TRUE (orv::writeUserTextFile (own, "<orv again=\"1\"/>"));
    EXPECT_EQ (modeOf (own), 0604u);
    EXPECT_EQ (own.loadFileAsString(), "<orv again=\"1\"/>");
}

// A preset that is a link stays a link: the file it leads to gets the text, and where that file is
// not there (any more) it is made there, as the link says.
TEST (UserFileWrite, ALinkIsWrittenThroughAndStaysALink)
{
    const struct
    {
        const char* name;
        const char* linkText; // as the link says it, from the presets folder
        const char* leadsTo;  // the file that gets the text, below the home
        bool fileThere;
    } cases[] = {
        { "to a file elsewhere", "../elsewhere/Real.orvnimbra", "elsewhere/Real.orvnimbra", true },
        { "to a file elsewhere that is gone", "../elsewhere/Real.orvnimbra", "elsewhere/Real.orvnimbra", false },
        { "to a file beside it that is gone", "Other.orvnimbra", "presets/Other.orvnimbra", false },
        { "to a link to a file that is gone", "Hop.orvnimbra", "elsewhere/End.orvnimbra", false },
        { "by a full path to a file that is gone", "", "elsewhere/Full.orvnimbra", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ScopedTempHome home;
        const auto presets = home.get().getChildFile ("presets");
        const auto elsewhere = home.get().getChildFile ("elsewhere");
        ASSERT_TRUE (presets.createDirectory());
        ASSERT_TRUE (elsewhere.createDirectory());
        ASSERT_EQ (::symlink ("../elsewhere/End.orvnimbra", presets.getChildFile ("Hop.orvnimbra").getFullPathName().toRawUTF8()), 0);
        const auto end = home.get().getChildFile (c.leadsTo);
        if (c.fileThere)
            ASSERT_TRUE (orv::writeUserTextFile (end, "<orv old=\"1\"/>"));
        const auto link = presets.getChildFile ("Linked.orvnimbra");
        const juce::String linkText = *c.linkText != 0 ? juce::String (c.linkText) : end.getFullPathName();
        ASSERT_EQ (::symlink (linkText.toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
        const auto presetsBefore = filesBelow (presets);

        const auto written = orv::writeUserTextFile (link, "<orv new=\"1\"/>");
        ASSERT_TRUE (written) << written.getErrorMessage();
        EXPECT_TRUE (link.isSymbolicLink());
        char said[PATH_MAX] {};
        EXPECT_EQ (juce::String::fromUTF8 (said, (int) ::readlink (link.getFullPathName().toRawUTF8(), said, sizeof (said))), linkText);
        EXPECT_EQ (end.loadFileAsString(), "<orv new=\"1\"/>");
        EXPECT_EQ (link.loadFileAsString(), "<orv new=\"1\"/>");
        // Nothing else appeared or went, here or there.
        const auto namesOf = [&end, &presets] (const std::map<juce::String, juce::String>& files)
        {
            std::set<juce::String> names;
            for (const auto& entry : files)
                if (entry.first != end.getRelativePathFrom (presets))
                    names.insert (entry.first);
            return names;
        };
        EXPECT_EQ (namesOf (filesBelow (presets)), namesOf (presetsBefore));
        EXPECT_EQ (filesBelow (elsewhere).size(), end.isAChildOf (elsewhere) ? 1u : 0u);
    }
}

// Once a file takes the target's place its folder is flushed to the disk, so that a save reported
// as done is still there after a power cut: the folder's flush comes after the rename, with the new
// file in place. For a replaced file and for a new one placed only where nothing stands.
TEST (UserFileWrite, TheFolderIsFlushedOnceTheNewFileIsInPlace)
{
    ScopedTempHome home;
    const auto folder = home.get();
    const auto replaced = folder.getChildFile ("Replaced.orvnimbra");
    ASSERT_TRUE (orv::writeUserTextFile (replaced, "<orv old=\"1\"/>"));
    const auto placed = folder.getChildFile ("Placed.orvnimbra");

    {
        fsseams::FolderSyncWatch watch (replaced);
        ASSERT_TRUE (orv::writeUserTextFile (replaced, "<orv new=\"1\"/>"));
        const auto syncs = watch.contentsAtSyncs();
        ASSERT_FALSE (syncs.empty()) << "the folder was not flushed";
        EXPECT_EQ (syncs.back().toString(), "<orv new=\"1\"/>");
    }
    {
        fsseams::FolderSyncWatch watch (placed);
        orv::UserFileWrite file (placed);
        ASSERT_TRUE (file.write ("new", 3));
        ASSERT_TRUE (file.placeAsNewFile());
        const auto syncs = watch.contentsAtSyncs();
        ASSERT_FALSE (syncs.empty()) << "the folder was not flushed";
        EXPECT_EQ (syncs.back().toString(), "new");
    }
}

// What a crash left of a write (".orv-" and six letters or digits) goes with the next write into
// its folder once it is an hour old; nothing else does. Its age is told by the file system's clock
// (a network folder's server), not by this computer's, which may run ahead of it or behind: a save
// under way on another computer into the same folder is never taken. Nor is one in this process:
// its file is as young as its last write.
TEST (UserFileWrite, LeftoversOfCrashedWritesGoOnceAnHourOldAndNothingElseDoes)
{
    enum Kind { file, folder, link };
    constexpr juce::int64 hour = 3600, minute = 60;
    const struct
    {
        const char* name;
        const char* leftover; // in the folder written into, unless it names a sub-folder
        Kind kind;
        juce::int64 ageSeconds; // as the file system's clock tells; negative: dated ahead of it
        juce::int64 clockAhead; // this computer's clock against the file system's
        bool goes;
    } cases[] = {
        { "two hours old", ".orv-Ab3dE9", file, 2 * hour, 0, true },
        { "an hour and a minute old", ".orv-zzzzzz", file, hour + minute, 0, true },
        { "59 minutes old", ".orv-Ab3dE9", file, hour - minute, 0, false },
        { "a save under way elsewhere", ".orv-Ab3dE9", file, 10, 0, false },
        { "dated three hours ahead", ".orv-Ab3dE9", file, -3 * hour, 0, false },
        { "ten minutes old, this clock two hours ahead of the server's", ".orv-Ab3dE9", file, 10 * minute, 2 * hour, false },
        { "two hours old, this clock three hours behind the server's", ".orv-Ab3dE9", file, 2 * hour, -3 * hour, true },
        { "five letters", ".orv-Ab3dE", file, 2 * hour, 0, false },
        { "seven letters", ".orv-Ab3dE90", file, 2 * hour, 0, false },
        { "not a letter or digit", ".orv-Ab3d-9", file, 2 * hour, 0, false },
        { "without the dot", "orv-Ab3dE9", file, 2 * hour, 0, false },
        { "with an extension", ".orv-Ab3dE9.orvnimbra", file, 2 * hour, 0, false },
        { "a folder of that name", ".orv-F0lder", folder, 2 * hour, 0, false },
        { "a link of that name", ".orv-L1nk00", link, 2 * hour, 0, false },
        { "in a sub-folder", "Bank/.orv-Ab3dE9", file, 2 * hour, 0, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ScopedTempHome home;
        const auto presets = home.get().getChildFile ("presets");
        ASSERT_TRUE (presets.getChildFile ("Bank").createDirectory());
        const auto target = presets.getChildFile ("Pad.orvnimbra");
        ASSERT_TRUE (orv::writeUserTextFile (target, "<orv old=\"1\"/>"));
        const auto leftover = presets.getChildFile (c.leftover);
        const auto linkedTo = home.get().getChildFile ("linked.txt");
        if (c.kind == folder)
            ASSERT_TRUE (leftover.createDirectory());
        else if (c.kind == link)
        {
            ASSERT_TRUE (linkedTo.replaceWithText ("kept"));
            ASSERT_TRUE (linkedTo.createSymbolicLink (leftover, false));
        }
        else
            ASSERT_TRUE (leftover.replaceWithText ("part of a save"));
        auto when = fileSystemNow (presets);
        when.tv_sec -= (time_t) c.ageSeconds;
        setChangeTime (leftover, when);
        if (c.kind == link)
            setChangeTime (linkedTo, when);

        {
            fsseams::ScopedClockAhead clock (c.clockAhead);
            const auto written = orv::writeUserTextFile (target, "<orv new=\"1\"/>");
            ASSERT_TRUE (written) << written.getErrorMessage();
        }
        EXPECT_EQ (target.loadFileAsString(), "<orv new=\"1\"/>");
        EXPECT_EQ (leftover.exists() || leftover.isSymbolicLink(), ! c.goes);
        if (c.kind == link)
            EXPECT_EQ (linkedTo.loadFileAsString(), "kept");
        // Nothing else changed: the target and the leftover, if it stays, are all there is.
        EXPECT_EQ (filesBelow (presets).size(), 1u + (c.goes || c.kind == folder ? 0u : 1u));
    }

    // A write of this process still under way, its file written but not yet in its place, while
    // another write goes into the same folder: it keeps its file and ends as it would alone.
    ScopedTempHome home;
    const auto first = home.get().getChildFile ("First.orvnimbra");
    orv::UserFileWrite underWay (first);
    ASSERT_TRUE (underWay.write ("first", 5));
    {
        fsseams::ScopedClockAhead clock (5 * hour);
        ASSERT_TRUE (orv::writeUserTextFile (home.get().getChildFile ("Second.orvnimbra"), "second"));
    }
    EXPECT_TRUE (underWay.replaceTarget());
    EXPECT_EQ (first.loadFileAsString(), "first");
    EXPECT_EQ (filesBelow (home.get()).size(), 2u);
}
// Two editors saving into one folder at the same moment, in one host or two: every file ends up
// whole, one save's text or another's, never a mix, and nothing of the writes stays behind.
TEST (UserFileWrite, WritesIntoOneFolderAtOnceEachLeaveAWholeFile)
{
    ScopedTempHome home;
    const auto folder = home.get();
    const auto shared = folder.getChildFile ("Shared.orvnimbra");
    constexpr int kWriters = 8, kWrites = 25;
    std::atomic<int> failures { 0 };
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w)
        writers.emplace_back ([&, w]
                              {
                                  const auto own = folder.getChildFile ("Own " + juce::String (w) + ".orvnimbra");
                                  for (int i = 0; i < kWrites; ++i)
                                  {
                                      const auto text = textOf (3000 + 100 * w + i, (char) ('a' + w));
                                      if (orv::writeUserTextFile (own, text, nullptr).failed()
                                          || orv::writeUserTextFile (shared, text, nullptr).failed())
                                          ++failures;
                                  }
                              });
    for (auto& t : writers)
        t.join();

    EXPECT_EQ (failures.load(), 0);
    const auto files = filesBelow (folder);
    EXPECT_EQ (files.size(), (size_t) kWriters + 1);
    for (int w = 0; w < kWriters; ++w)
        EXPECT_EQ (folder.getChildFile ("Own " + juce::String (w) + ".orvnimbra").loadFileAsString(),
                   textOf (3000 + 100 * w + kWrites - 1, (char) ('a' + w)));
    const auto last = shared.loadFileAsString();
    bool whole = false;
    for (int w = 0; w < kWriters && ! whole; ++w)
        for (int i = 0; i < kWrites && ! whole; ++i)
            whole = last == textOf (3000 + 100 * w + i, (char) ('a' + w));
    EXPECT_TRUE (whole) << last.length() << " bytes that no writer wrote";
}

// A file placed only where nothing stands yet (a copy, a factory preset): whatever stands there,
// a file or a link that leads nowhere, stays, and nothing of the write is left. The same on a file
// system that refuses the rename made for this (EINVAL: network and FUSE mounts), with hard links
// or, as on some FUSE mounts, without them.
TEST (UserFileWrite, PlacingAsANewFileLeavesWhatStandsThere)
{
    for (const auto& kind : fsseams::kFileSystemKinds)
    {
        SCOPED_TRACE (kind.name);
        ScopedTempHome home;
        const auto folder = home.get();
        const auto taken = folder.getChildFile ("Taken.orvnimbra");
        ASSERT_TRUE (orv::writeUserTextFile (taken, "mine"));
        const auto dangling = folder.getChildFile ("Dangling.orvnimbra");
        ASSERT_TRUE (folder.getChildFile ("nowhere").createSymbolicLink (dangling, false));
        const auto before = filesBelow (folder);
        const auto seam = fsseams::fileSystemOver (kind, folder);

        for (const auto& target : { taken, dangling })
        {
            SCOPED_TRACE (target.getFileName());
            orv::UserFileWrite file (target);
            ASSERT_TRUE (file.write ("new", 3));
            const auto placed = file.placeAsNewFile();
            EXPECT_TRUE (placed.failed());
            EXPECT_EQ (placed.getErrorMessage(), "a file of that name exists already");
        }
        EXPECT_EQ (filesBelow (folder), before);
        EXPECT_TRUE (dangling.isSymbolicLink());
        EXPECT_FALSE (folder.getChildFile ("nowhere").exists());

        const auto free = folder.getChildFile ("Free.orvnimbra");
        orv::UserFileWrite file (free);
        ASSERT_TRUE (file.write ("new", 3));
        const auto placed = file.placeAsNewFile();
        EXPECT_TRUE (placed) << placed.getErrorMessage();
        EXPECT_EQ (free.loadFileAsString(), "new");
        EXPECT_EQ (modeOf (free), modeOf (taken)); // the usual permissions, not those of a claim
        EXPECT_EQ (filesBelow (folder).size(), before.size() + 1);
    }
}
