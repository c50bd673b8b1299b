#include "core/PresetFileAccess.h"
#include "core/UserFileWrite.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

// The one rule for a name given to a file: what a save, a rename and a duplicate accept.
TEST (PresetNameRule, ALeadingDotIsRefusedLikeASeparatorWithAReason)
{
    const struct
    {
        const char* name;
        const char* refusedBecause; // nullptr: accepted
    } cases[] = {
        { "Pad", nullptr },
        { "~Pad", nullptr },
        { "~", nullptr },
        { "Pad.", nullptr },
        { "Big Hall 2", nullptr },
        { ".Pad", "cannot start with \".\"" },
        { ".", "cannot start with \".\"" },
        { "..", "cannot start with \".\"" },
        { "a/b", "cannot contain \"/\" or \"\\\"" },
        { "a\\b", "cannot contain \"/\" or \"\\\"" },
        { "", "cannot be empty" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto why = orv::whyNotAName (c.name, "preset");
        if (c.refusedBecause == nullptr)
            EXPECT_TRUE (why.isEmpty()) << why;
        else
        {
            EXPECT_TRUE (why.startsWith ("A preset name ")) << why;
            EXPECT_TRUE (why.contains (c.refusedBecause)) << why;
        }
    }
    // A hidden file is what a leading dot makes: the message says so.
    EXPECT_TRUE (orv::whyNotAName (".Pad", "preset").contains ("hidden"));
}

// What a save dialog's name field means, with the dialog showing `shown`.
TEST (TypedSaveName, ATypedTextIsANameInTheShownFolderUnlessItIsAPath)
{
    ScopedTempHome home;
    const auto shown = home.get().getChildFile ("shown");
    shown.getChildFile ("Sub").createDirectory();
    juce::File (shown.getFullPathName() + "/~x").createDirectory();
    const auto elsewhere = home.get().getChildFile ("elsewhere");
    elsewhere.createDirectory();

    const auto sub = shown.getChildFile ("Sub");
    const struct
    {
        juce::String typed;
        juce::File expected; // none: refused
        const char* refusal;
        juce::File namedFolder = {}; // the existing folder the text names, which the dialog opens
    } cases[] = {
        { "~Pad", juce::File (shown.getFullPathName() + "/~Pad"), nullptr },
        // As in a path: an empty part is nothing, a "/" at the end names a folder.
        { "Sub//Pad", shown.getChildFile ("Sub/Pad"), nullptr },
        { "Sub/", {}, "is a folder", sub },
        { "Sub//", {}, "is a folder", sub },
        { "Missing/", {}, "There is no folder \"Missing\"" },
        { "~", juce::File (shown.getFullPathName() + "/~"), nullptr },
        { "  Pad  ", shown.getChildFile ("Pad"), nullptr },
        { "Sub/Pad", shown.getChildFile ("Sub/Pad"), nullptr },
        { "~x/y", juce::File (shown.getFullPathName() + "/~x/y"), nullptr },
        { "~y/z", {}, "There is no folder \"~y\"" },
        { "Missing/Pad", {}, "There is no folder \"Missing\"" },
        { "../Pad", {}, "There is no folder \"..\"" },
        { ".Pad", {}, "cannot start with \".\"" },
        { "Sub/.Pad", {}, "cannot start with \".\"" },
        { "a\\b", {}, "cannot contain" },
        { "", {}, "cannot be empty" },
        { "Sub", {}, "is a folder", sub },
        // Paths typed on purpose keep their meaning.
        { elsewhere.getChildFile ("Abs").getFullPathName(), elsewhere.getChildFile ("Abs"), nullptr },
        { "~/Home Pad", home.get().getChildFile ("Home Pad"), nullptr },
        { "/no/such/folder/Pad", {}, "There is no folder /no/such/folder" },
        { elsewhere.getFullPathName() + "/", {}, "is a folder", elsewhere },
        { "/no/such/folder/", {}, "There is no folder /no/such/folder" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        const auto target = orv::fileForTypedName (shown, c.typed, "preset");
        EXPECT_EQ (target.file.getFullPathName(), c.expected.getFullPathName());
        EXPECT_EQ (target.folder.getFullPathName(), c.namedFolder.getFullPathName());
        if (c.refusal == nullptr)
            EXPECT_TRUE (target.refusal.isEmpty()) << target.refusal;
        else
            EXPECT_TRUE (target.refusal.contains (c.refusal)) << target.refusal;
    }
}

// A failed write is told with a reason the user can act on, the one the failing call gave; these
// hold for root too.
TEST (TypedSaveName, AWriteThatCannotHappenSaysWhy)
{
    ScopedTempHome home;
    const auto folder = home.get().getChildFile ("f");
    folder.getChildFile ("Taken By A Folder").createDirectory();
    const auto why = [] (const juce::File& target) { return orv::writeUserTextFile (target, "<orv/>").getErrorMessage(); };
    EXPECT_EQ (why (folder.getChildFile (juce::String::repeatedString ("n", 300))), "the name is too long for the file system");
    EXPECT_EQ (why (folder.getChildFile ("Taken By A Folder")), "a folder stands where the file should be");
    EXPECT_TRUE (why (folder.getChildFile ("none/x")).contains ("does not exist"));
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles), 1);
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 0); // the writes leave nothing behind
}
