#include "core/UserFileWrite.h"
#include "support/FileSizeLimit.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <optional>
#include <sys/stat.h>
#include <thread>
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

    const struct
    {
        const char* name;
        juce::File target;
        rlim_t sizeLimit; // 0: none
        const char* why;
    } cases[] = {
        { "over a file, too large", kept, 4, "the file would be larger than the system allows" },
        { "a new file, too large", folder.getChildFile ("New.orvnimbra"), 4, "the file would be larger than the system allows" },
        { "a folder in the way", folder.getChildFile ("A Folder"), 0, "a folder stands where the file should be" },
        { "a name too long", folder.getChildFile (juce::String::repeatedString ("n", 256)), 0, "the name is too long for the file system" },
        { "no such folder", folder.getChildFile ("Gone/New.orvnimbra"), 0, "does not exist" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto before = filesBelow (folder);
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
    }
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

// A preset that is a link to a file elsewhere stays a link; the file it leads to gets the text.
TEST (UserFileWrite, ALinkIsWrittenThroughAndStaysALink)
{
    ScopedTempHome home;
    const auto elsewhere = home.get().getChildFile ("elsewhere/Real.orvnimbra");
    ASSERT_TRUE (elsewhere.getParentDirectory().createDirectory());
    ASSERT_TRUE (orv::writeUserTextFile (elsewhere, "<orv old=\"1\"/>"));
    const auto link = home.get().getChildFile ("presets/Linked.orvnimbra");
    ASSERT_TRUE (link.getParentDirectory().createDirectory());
    ASSERT_TRUE (elsewhere.createSymbolicLink (link, false));

    ASSERT_TRUE (orv::writeUserTextFile (link, "<orv new=\"1\"/>"));
    EXPECT_TRUE (link.isSymbolicLink());
    EXPECT_EQ (elsewhere.loadFileAsString(), "<orv new=\"1\"/>");
    EXPECT_EQ (filesBelow (home.get().getChildFile ("presets")).size(), 1u);
    EXPECT_EQ (filesBelow (home.get().getChildFile ("elsewhere")).size(), 1u);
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
// a file or a link that leads nowhere, stays, and nothing of the write is left.
TEST (UserFileWrite, PlacingAsANewFileLeavesWhatStandsThere)
{
    ScopedTempHome home;
    const auto folder = home.get();
    const auto taken = folder.getChildFile ("Taken.orvnimbra");
    ASSERT_TRUE (orv::writeUserTextFile (taken, "mine"));
    const auto dangling = folder.getChildFile ("Dangling.orvnimbra");
    ASSERT_TRUE (folder.getChildFile ("nowhere").createSymbolicLink (dangling, false));
    const auto before = filesBelow (folder);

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

    orv::UserFileWrite file (folder.getChildFile ("Free.orvnimbra"));
    ASSERT_TRUE (file.write ("new", 3));
    EXPECT_TRUE (file.placeAsNewFile());
    EXPECT_EQ (folder.getChildFile ("Free.orvnimbra").loadFileAsString(), "new");
}
