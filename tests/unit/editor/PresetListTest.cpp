/*
 * Checks the preset browser end to end over a temporary presets folder: each test writes preset
 * files with writePreset, opens a browser through BrowserFixture and then checks rows,
 * favorite.txt, filter chips, sort order, the background loader or the file helpers. Rows come
 * from PresetListEntry::fromFile, which takes the bank and tags from the folder depth and from the
 * document's root attributes. The list keeps every row in allEntries and the filtered ones in
 * shownEntries, and star clicks rewrite favorite.txt at once. The loader tests count threads
 * through /proc/self/task and query orv::moduleworker. The timed tests hold single message-thread
 * steps to a one-second bound.
 */
#include "BrowserTestSupport.h"

#include "browser/PresetAccessUtility.h"
#include "browser/PresetComponent.h"
#include "support/BlockWatchdog.h"
#include "support/FileSystemSeams.h"
#include "support/PresetWalkHold.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <sys/stat.h>

namespace
{
// One preset path below the presets folder, extra text for the document's root element, and the
// bank key, bank label and tags that fromFile must derive from them.
struct RowCase
{
    const char* relativePath;
    const char* rootAttributes;
    const char* key;
    const char* label;
    juce::StringArray tags;
};

// Without attributes the key is every folder but the last, joined by blanks; the label is its last
// word, and the last folder is the tag. So "A/B/C/Pad" gives key "A B", label "B", tag "C". A
// non-empty soundbank attribute replaces key and label, and an empty one does not. An empty tags
// attribute leaves no tags, and "warm  dark" splits at each single blank, so the double blank
// yields an empty tag in the middle.
const RowCase rowCases[] = {
    { "Pad", "", "", "", { "" } },
    { "A/Pad", "", "A", "A", { "" } },
    { "A/B/Pad", "", "A", "A", { "B" } },
    { "A/B/C/Pad", "", "A B", "B", { "C" } },
    { "A/B/C/D/Pad", "", "A B C", "C", { "D" } },
    { "A/B/Pad", R"( soundbank="Lush")", "Lush", "Lush", { "B" } },
    { "A/B/Pad", R"( soundbank="")", "A", "A", { "B" } },
    { "A/B/Pad", R"( tags="")", "A", "A", {} },
    { "A/B/Pad", R"( tags="warm  dark")", "A", "A", { "warm", "", "dark" } },
};
} // namespace

TEST (PresetRows, DeriveBankAndTagsFromFoldersAndTheFilesOwnAttributes)
{
    ScopedTempHome home;
    const auto folder = home.get().getChildFile ("presets");
    for (const auto& c : rowCases)
    {
        // Several cases share a path, so the trace adds the attributes to tell failures apart.
        SCOPED_TRACE (juce::String (c.relativePath) + c.rootAttributes);
        const auto file = writePreset (folder, c.relativePath, 0.5f, c.rootAttributes);
        // The id is passed through unchanged, so any fixed value shows that fromFile stores it.
        const auto row = PresetListEntry::fromFile (7, file, folder);
        EXPECT_EQ (row.id, 7);
        EXPECT_EQ (row.name, "Pad");
        EXPECT_EQ (row.soundbankKey, c.key);
        EXPECT_EQ (row.soundbankLabel, c.label);
        EXPECT_EQ (row.tags, c.tags);
        // The next case writes into the same folder, so removing this file leaves only that case's
        // preset behind.
        file.deleteFile();
    }
}

// The favourite key joins bank key, tag and name with blanks. A preset at the top has an empty
// bank and an empty tag, so two blanks come before its name, and its folder reads ".".
TEST (PresetRows, APresetInThePresetsFolderHasTwoBlanksBeforeItsNameAsFavouriteKey)
{
    ScopedTempHome home;
    const auto folder = home.get().getChildFile ("presets");
    const auto row = PresetListEntry::fromFile (0, writePreset (folder, "Pad"), folder);
    EXPECT_EQ (row.folder, ".");
    EXPECT_EQ (row.getFavouriteKey(), "  Pad");
    EXPECT_EQ (PresetListEntry::fromFile (0, writePreset (folder, "A/B/C/Lead"), folder).getFavouriteKey(), "A B C Lead");
}

// The text has attribute-like words but is not a document, so none of it is read; the row keeps
// key "A" and tag "B" from its folders.
TEST (PresetRows, AFileThatIsNotXmlKeepsWhatTheFoldersGive)
{
    ScopedTempHome home;
    const auto folder = home.get().getChildFile ("presets");
    const auto file = folder.getChildFile ("A/B/Broken.orvnimbra");
    file.getParentDirectory().createDirectory();
    file.replaceWithText ("soundbank=\"X\" tags=\"y\" is no document");
    const auto row = PresetListEntry::fromFile (0, file, folder);
    EXPECT_EQ (row.soundbankKey, "A");
    EXPECT_EQ (row.tags, juce::StringArray ("B"));
}

// The starting favourites hold a line for a preset that does not exist and the key of Bass. After
// the clicks the present keys are written in list order, and lines that match no row stay at the
// end. The last line has no trailing line break.
TEST (PresetFavourites, AStarClickWritesExactlyTheFavouriteKeysAndKeepsLinesOfMissingPresets)
{
    BrowserFixture f;
    writePreset (f.folder, "Pad");
    writePreset (f.folder, "A/B/Lead");
    writePreset (f.folder, "A/C/Bass");
    // Writes plain bytes with CRLF line ends, the form the browser writes itself.
    f.folder.getChildFile ("favorite.txt").replaceWithText ("Gone Away Preset\r\nA C Bass", false, false, "\r\n");
    f.open();

    ASSERT_EQ (f.shownNames(), juce::StringArray ({ "Lead", "Bass", "Pad" }));
    // Row 1 is Bass, starred by the line that the file already holds.
    EXPECT_TRUE (f.list().shownEntries[1].favourite);

    const auto click = mouseAt (f.list());
    f.list().cellClicked (f.rowOf ("Pad"), OrvPresetListBox::favouriteColumn, click);
    f.list().cellClicked (f.rowOf ("Lead"), OrvPresetListBox::favouriteColumn, click);
    // Lead, Bass and Pad follow in the list's order, then the line of the missing preset.
    EXPECT_EQ (f.folder.getChildFile ("favorite.txt").loadFileAsString(), "A B Lead\r\nA C Bass\r\n  Pad\r\nGone Away Preset");

    f.list().cellClicked (f.rowOf ("Bass"), OrvPresetListBox::favouriteColumn, click);
    f.list().cellClicked (f.rowOf ("Lead"), OrvPresetListBox::favouriteColumn, click);
    // Clicking a starred row takes its star away, so only Pad and the unknown line remain.
    EXPECT_EQ (f.folder.getChildFile ("favorite.txt").loadFileAsString(), "  Pad\r\nGone Away Preset");
    EXPECT_TRUE (f.list().allEntries[2].favourite);
    EXPECT_FALSE (f.list().allEntries[0].favourite);
}

// Keys match favourite lines without regard to case. The two spellings are separate files and
// rows, and "BANK WARM PAD" stars both but not "other".
TEST (PresetFavourites, OneLineMarksRowsWhoseKeysDifferOnlyInCase)
{
    BrowserFixture f;
    writePreset (f.folder, "Bank/Warm/Pad");
    writePreset (f.folder, "bank/warm/pad");
    writePreset (f.folder, "bank/warm/other");
    f.folder.getChildFile ("favorite.txt").replaceWithText ("BANK WARM PAD");
    f.open();

    int favourites = 0;
    for (const auto& row : f.list().allEntries)
        favourites += row.favourite ? 1 : 0;
    EXPECT_EQ (f.list().allEntries.size(), 3);
    EXPECT_EQ (favourites, 2);
}

namespace
{
// Banks: Bank1 (Keys, Pads), Bank2 (Pads, Drums), one-character bank Q; one loose preset.
void layOutFilterPresets (const juce::File& folder)
{
    writePreset (folder, "Bank1/Keys/Piano");
    writePreset (folder, "Bank1/Pads/Warm Pad");
    writePreset (folder, "Bank2/Pads/Cold Pad");
    writePreset (folder, "Bank2/Drums/Kick");
    writePreset (folder, "Q/P/Pad Q");
    writePreset (folder, "Loose");
    // Only Piano and Cold Pad are starred, which is what the favourites-only cases expect.
    folder.getChildFile ("favorite.txt").replaceWithText ("Bank1 Keys Piano\r\nBank2 Pads Cold Pad");
}

// Sets the selected flags directly, without a click, so nothing is reported; callers must call
// updateListFilter themselves.
void selectChips (OrvFilterView& view, const juce::StringArray& keys)
{
    for (auto* chip : view.getList().chips)
        chip->selected = keys.contains (chip->key);
}

// Keys in the order the chips are laid out, so a comparison also checks their sort.
juce::StringArray chipKeys (OrvFilterView& view)
{
    juce::StringArray keys;
    for (auto* chip : view.getList().chips)
        keys.add (chip->key);
    return keys;
}

// One filter setting: search text, bank chip keys, tag chip keys and the star toggle, with the
// names expected in list order.
struct FilterCase
{
    const char* search;
    juce::StringArray banks;
    juce::StringArray tags;
    bool favouritesOnly;
    juce::StringArray expected;
};
} // namespace

TEST (PresetFilters, SearchBanksTagsAndStarNarrowTheListTogether)
{
    BrowserFixture f;
    layOutFilterPresets (f.folder);
    auto& browser = f.open();

    // The search matches without regard to case, so "pad" and "WARM" both find "Warm Pad". Chips
    // in one panel widen the match, and the panels, the search and the star narrow it together.
    // Bank1 and Bank2 with Pads gives Warm Pad and Cold Pad; Bank1 with Drums gives nothing. Tags
    // Pads and Keys with the star give the two favourites, Piano and Cold Pad.
    const FilterCase cases[] = {
        { "", {}, {}, false, { "Piano", "Warm Pad", "Kick", "Cold Pad", "Loose", "Pad Q" } },
        { "pad", {}, {}, false, { "Warm Pad", "Cold Pad", "Pad Q" } },
        { "", { "Bank2" }, {}, false, { "Kick", "Cold Pad" } },
        { "", { "Bank1", "Bank2" }, { "Pads" }, false, { "Warm Pad", "Cold Pad" } },
        { "", {}, { "Pads", "Keys" }, true, { "Piano", "Cold Pad" } },
        { "WARM", { "Bank1" }, { "Pads" }, false, { "Warm Pad" } },
        { "", { "Bank1" }, { "Drums" }, false, {} },
        { "", {}, {}, true, { "Piano", "Cold Pad" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.search) + " | " + c.banks.joinIntoString (",") + " | " + c.tags.joinIntoString (","));
        selectChips (*browser.soundbankFilterView, c.banks);
        selectChips (*browser.tagFilterView, c.tags);
        // The button and the browser's flag are both set without notification, so the one
        // updateListFilter call below applies the whole case.
        browser.favouritesButton->setToggleState (c.favouritesOnly, juce::dontSendNotification);
        browser.favouritesOnly = c.favouritesOnly;
        // Passing false sends no change message, so the filter is not updated before the chips and
        // star are set.
        browser.searchBox->setText (c.search, false);
        browser.updateListFilter();
        EXPECT_EQ (f.shownNames(), c.expected);
    }
}

// Bank Q and its tag P have one-character keys and get no chips; the rest come sorted. A reload
// with true keeps the chips' selection and the filtered list. A reload with false clears it and
// shows all six presets.
TEST (PresetFilters, ChipsAreSortedSkipOneCharacterKeysAndKeepTheirSelectionAcrossAReload)
{
    BrowserFixture f;
    layOutFilterPresets (f.folder);
    auto& browser = f.open();

    EXPECT_EQ (chipKeys (*browser.soundbankFilterView), juce::StringArray ({ "Bank1", "Bank2" }));
    EXPECT_EQ (chipKeys (*browser.tagFilterView), juce::StringArray ({ "Drums", "Keys", "Pads" }));

    selectChips (*browser.soundbankFilterView, { "Bank2" });
    selectChips (*browser.tagFilterView, { "Pads" });
    browser.updateListFilter();
    EXPECT_EQ (f.shownNames(), juce::StringArray ({ "Cold Pad" }));

    f.reload (true);
    EXPECT_EQ (f.shownNames(), juce::StringArray ({ "Cold Pad" }));
    EXPECT_EQ (browser.tagFilterView->getList().getSelectedKeys(), juce::StringArray ({ "Pads" }));

    f.reload (false);
    EXPECT_TRUE (browser.tagFilterView->getList().getSelectedKeys().isEmpty());
    EXPECT_EQ (f.shownNames().size(), 6);
}

// Unlike selectChips, this goes through a real chip click, so the filter is applied by the browser
// itself once the queued messages are drained.
TEST (PresetFilters, AChipClickReportsOnceAndSelectsTheCurrentPresetAgain)
{
    BrowserFixture f;
    layOutFilterPresets (f.folder);
    auto& browser = f.open();
    f.select ("Cold Pad");
    ASSERT_EQ (f.processor->getCurrentPresetName(), "Cold Pad");

    // The tag chips sort as Drums, Keys, Pads, so index 2 is Pads.
    auto* pads = browser.tagFilterView->getList().chips[2];
    ASSERT_EQ (pads->key, "Pads");
    pads->mouseUp (mouseAt (*pads));
    drainMessages();
    EXPECT_EQ (f.shownNames(), juce::StringArray ({ "Warm Pad", "Cold Pad" }));
    EXPECT_EQ (f.list().getSelectedEntry().name, "Cold Pad");
    // The current preset is selected again in the narrowed list, and only that one row is
    // selected.
    EXPECT_EQ (f.list().getSelectedEntries().size(), 1);
}

// The name sort ignores case and compares numbers by value: "pad 1", "Pad 2", "Pad 10". Descending
// order reverses it exactly. Sorting on the star column puts the two favourites first in either
// direction.
TEST (PresetSorting, NamesSortNaturallyAndTheStarPutsFavouritesFirstBothWays)
{
    BrowserFixture f;
    for (const auto* name : { "Pad 10", "Pad 2", "pad 1", "Bass" })
        writePreset (f.folder, juce::String ("Bank/Tag/") + name);
    f.folder.getChildFile ("favorite.txt").replaceWithText ("Bank Tag Pad 2\r\nBank Tag Bass");
    f.open();

    f.select ("Pad 2");
    f.list().sortOrderChanged (OrvPresetListBox::nameColumn, true);
    EXPECT_EQ (f.shownNames(), juce::StringArray ({ "Bass", "pad 1", "Pad 2", "Pad 10" }));
    // The selection moves with its preset.
    EXPECT_EQ (f.list().getSelectedEntry().name, "Pad 2");
    EXPECT_EQ (f.list().getSelectedEntries().size(), 1);
    f.list().sortOrderChanged (OrvPresetListBox::nameColumn, false);
    EXPECT_EQ (f.shownNames(), juce::StringArray ({ "Pad 10", "Pad 2", "pad 1", "Bass" }));

    for (bool forwards : { true, false })
    {
        f.list().sortOrderChanged (OrvPresetListBox::favouriteColumn, forwards);
        EXPECT_TRUE (f.list().shownEntries[0].favourite);
        EXPECT_TRUE (f.list().shownEntries[1].favourite);
        EXPECT_FALSE (f.list().shownEntries[2].favourite);
        EXPECT_FALSE (f.list().shownEntries[3].favourite);
    }
}

TEST (PresetLoader, TwentyReloadsEndWithEveryPresetExactlyOnce)
{
    BrowserFixture f;
    // 2000 presets spread over 7 banks and 13 tags, enough that reloads overlap the loads still
    // running.
    constexpr int presetCount = 2000;
    for (int i = 0; i < presetCount; ++i)
        writePreset (f.folder, "Bank" + juce::String (i % 7) + "/Tag" + juce::String (i % 13) + "/Preset " + juce::String (i));
    auto& browser = f.open();
    EXPECT_EQ (f.list().allEntries.size(), presetCount);

    for (int i = 0; i < 20; ++i)
    {
        // The reloads alternate between the two reload modes, and each drain lets queued results
        // arrive among the later requests.
        browser.reloadPresetList (i % 2 == 0);
        drainMessages();
    }
    f.settle();

    EXPECT_EQ (f.list().allEntries.size(), presetCount);
    EXPECT_EQ (f.list().shownEntries.size(), presetCount);
    // A set of paths exposes any row listed twice even when the count happens to match.
    std::set<juce::String> paths;
    for (const auto& row : f.list().allEntries)
        paths.insert (row.path);
    EXPECT_EQ ((int) paths.size(), presetCount);
    // No reload is left waiting once everything has settled.
    EXPECT_FALSE (browser.reloadPending.load());
}

namespace
{
// The threads of this process, as the kernel lists them.
int threadCount()
{
    // Each thread has a directory under /proc/self/task, so this works only where that Linux proc
    // layout exists.
    return juce::File ("/proc/self/task").getNumberOfChildFiles (juce::File::findDirectories);
}

} // namespace

// A load the system holds up inside the walk (a hung network folder): closing the editor does not
// wait for it, and the module's end stops it within its bound and leaves no thread.
TEST (PresetLoader, ClosingTheEditorDuringAHeldUpLoadReturnsAndTheModulesEndStopsTheLoad)
{
    BrowserFixture f;
    writePreset (f.folder, "Bank/Tag/Pad");
    const HeldPresetWalk hold;
    // Counted before the browser opens, so the loader's thread can later be shown to be gone.
    const auto threadsBefore = threadCount();
    // Opened with false so the test does not wait for the held load to finish.
    auto& browser = f.open (false);
    ASSERT_TRUE (waitUntil ([&] { return hold.isHeld(); }, 30000)) << "the load never reached the walk";
    ASSERT_TRUE (browser.presetListBox->isLoading());

    // Held: the list's closing must not wait for it (a wait would last as long as the hold).
    f.browser.reset();
    // The worker is still busy after the browser is destroyed, which shows that the close returned
    // without waiting for the held walk.
    EXPECT_FALSE (orv::moduleworker::isIdle());

    // The last processor ends the module's thread: the held walk sees the stop.
    f.processor.reset();
    EXPECT_FALSE (orv::moduleworker::isRunning());
    EXPECT_TRUE (orv::moduleworker::isIdle());
    // Gives the worker's thread up to ten seconds to exit after the processor's end.
    EXPECT_TRUE (waitUntil ([&] { return threadCount() <= threadsBefore; }, 10000)) << threadCount() << " > " << threadsBefore;
}

// Loads of one list never pile up: every load waiting behind a held one is replaced by the next.
TEST (PresetLoader, ReloadsBehindAHeldUpLoadReplaceEachOther)
{
    BrowserFixture f;
    writePreset (f.folder, "Bank/Tag/Pad");
    // Kept in an optional so the hold object can be destroyed partway through the test.
    std::optional<HeldPresetWalk> hold (std::in_place);
    const auto threadsBefore = threadCount();
    auto& browser = f.open (false);
    ASSERT_TRUE (waitUntil ([&] { return hold->isHeld(); }, 30000));
    hold.reset();
    // Fifty reloads while one load is held start at most one more thread.
    for (int i = 0; i < 50; ++i)
        browser.reloadPresetList (false);
    EXPECT_LE (threadCount(), threadsBefore + 1);

    // Stopping ends the held load; the one reload still waiting was dropped with it, and the next
    // reload runs on a new thread and shows the rows.
    EXPECT_TRUE (orv::moduleworker::stop());
    browser.reloadPresetList (false);
    f.settle();
    EXPECT_EQ (f.shownNames(), juce::StringArray ({ "Pad" }));
}

// Bank/Tag/loop links back to the presets folder itself; Pad is listed once, so the walk does not
// descend through a link into an ancestor.
TEST (PresetLoader, ALinkBackToAParentFolderIsListedOnce)
{
    BrowserFixture f;
    writePreset (f.folder, "Bank/Tag/Pad");
    f.folder.createSymbolicLink (f.folder.getChildFile ("Bank/Tag/loop"), true);
    f.open();
    EXPECT_EQ (f.shownNames(), juce::StringArray ({ "Pad" }));
}

// A free name is returned as it is. A taken one gets _000, then _001 and so on before the
// extension, and a directory takes a name as a file does. The delete target appends ".deleted" to
// the whole file name; if that is taken, the number goes before ".deleted".
TEST (PresetFiles, TheFirstFreeNumberedSiblingIsBuiltFromTheFileItself)
{
    ScopedTempHome home;
    const auto folder = home.get().getChildFile ("presets");
    folder.createDirectory();
    const auto pad = folder.getChildFile ("Pad.orvnimbra");
    EXPECT_EQ (findFreePresetFile (pad), pad);
    pad.replaceWithText ("x");
    EXPECT_EQ (findFreePresetFile (pad).getFileName(), "Pad_000.orvnimbra");
    folder.getChildFile ("Pad_000.orvnimbra").createDirectory(); // a folder takes the name as well
    EXPECT_EQ (findFreePresetFile (pad).getFileName(), "Pad_001.orvnimbra");
    EXPECT_EQ (orv::presetfiles::deletedPresetTarget (pad).getFileName(), "Pad.orvnimbra.deleted");
    folder.getChildFile ("Pad.orvnimbra.deleted").replaceWithText ("y");
    EXPECT_EQ (orv::presetfiles::deletedPresetTarget (pad).getFileName(), "Pad.orvnimbra_000.deleted");
}

// Renames, deletes (a move aside) and duplicates: the same on a file system that refuses the
// rename made for this (network and FUSE mounts), with hard links or without them.
TEST (PresetFiles, MovesAndCopiesNeverReplaceAnything)
{
    // Each kind wraps the folder in a simulated file system; the seam lives for one pass of the
    // loop, so each kind gets its own fresh home.
    for (const auto& kind : fsseams::kFileSystemKinds)
    {
        SCOPED_TRACE (kind.name);
        ScopedTempHome home;
        const auto folder = home.get().getChildFile ("presets");
        folder.createDirectory();
        const auto seam = fsseams::fileSystemOver (kind, folder);
        const auto a = folder.getChildFile ("A.orvnimbra");
        const auto b = folder.getChildFile ("B.orvnimbra");
        a.replaceWithText ("a");
        b.replaceWithText ("b");
        // Both helpers refuse an existing target and leave both files as they were.
        EXPECT_FALSE (orv::presetfiles::moveWithoutReplacing (a, b));
        EXPECT_FALSE (orv::presetfiles::copyWithoutReplacing (a, b));
        EXPECT_EQ (a.loadFileAsString(), "a");
        EXPECT_EQ (b.loadFileAsString(), "b");
        const auto link = folder.getChildFile ("Dangling.orvnimbra");
        // The link points at a missing file, yet it still counts as an existing target, and the
        // move is refused.
        folder.getChildFile ("nowhere").createSymbolicLink (link, true);
        EXPECT_FALSE (orv::presetfiles::moveWithoutReplacing (a, link));
        EXPECT_TRUE (a.existsAsFile());
        const auto copied = orv::presetfiles::copyWithoutReplacing (a, folder.getChildFile ("C.orvnimbra"));
        EXPECT_TRUE (copied) << copied.getErrorMessage();
        EXPECT_EQ (folder.getChildFile ("C.orvnimbra").loadFileAsString(), "a");
        juce::String why;
        // The optional string receives the reason for a failure and is streamed into the message
        // here.
        EXPECT_TRUE (orv::presetfiles::moveWithoutReplacing (a, folder.getChildFile ("D.orvnimbra"), &why)) << why;
        EXPECT_FALSE (a.exists());
        EXPECT_EQ (folder.getChildFile ("D.orvnimbra").loadFileAsString(), "a");
        // The ".*" pattern finds names that begin with a dot, so the moves leave no hidden helper
        // files in the folder.
        EXPECT_TRUE (folder.findChildFiles (juce::File::findFiles, false, ".*").isEmpty()); // nothing of the moves' own
    }
}

TEST (PresetFiles, TypedNamesAndTags)
{
    struct NameCase
    {
        const char* typed;
        const char* legal;
    };
    // Blanks around the name are trimmed and inner dots are kept. Names with a slash or backslash,
    // ".", "..", or only blanks come back empty.
    for (const auto& c : { NameCase { "  Pad 2 ", "Pad 2" }, NameCase { "../X", "" }, NameCase { "a/b", "" }, NameCase { "", "" },
                           NameCase { ".", "" }, NameCase { "..", "" }, NameCase { "   ", "" }, NameCase { "a\\b", "" },
                           NameCase { "Pad.v2", "Pad.v2" } })
        EXPECT_EQ (orv::presetfiles::legalPresetName (c.typed), juce::String (c.legal)) << c.typed;

    // Commas, semicolons and runs of blanks all separate tags; duplicates that differ only in case
    // are dropped, keeping the first spelling.
    EXPECT_EQ (orv::presetfiles::normaliseTags ("drum, bass;Drum  pad"), "drum bass pad");
    EXPECT_EQ (orv::presetfiles::normaliseTags (" ,; "), "");
    EXPECT_EQ (orv::presetfiles::normaliseTags ("Pad pad PAD keys"), "Pad keys");
}

TEST (PresetFilterChips, LongLabelsKeepTheirEndAndRowsFlowAtTheScale)
{
    // 28 characters pass unchanged. The two 29-character labels lose their front and start with
    // "...", and no blank is kept at either end of the part that stays.
    EXPECT_EQ (FilterComponent::shortenedLabel ("1234567890123456789012345678"), "1234567890123456789012345678");
    EXPECT_EQ (FilterComponent::shortenedLabel ("X 234567890123456789012345678"), "...234567890123456789012345678");
    EXPECT_EQ (FilterComponent::shortenedLabel ("XY 3456789012345678901234567 "), "...Y 3456789012345678901234567");

    struct Case
    {
        float scale;
        int gap, rowStep;
    };
    // Gap and row step grow with the scale: 2 and 34 at 1.0, 1 and 20 at 0.6, 3 and 51 at 1.5.
    for (const auto& c : { Case { 0.6f, 1, 20 }, Case { 1.0f, 2, 34 }, Case { 1.5f, 3, 51 } })
    {
        OrvFilterViewList list (nullptr, c.scale);
        EXPECT_EQ (list.getGap(), c.gap);
        EXPECT_EQ (list.getRowStep(), c.rowStep);
    }

    // A chip wider than the row starts a new row even as the first one.
    OrvFilterViewList list (nullptr, 1.0f);
    // At width 60 the wide chip cannot fit, so it is placed one row step (34) down even though no
    // chip comes before it.
    list.layoutWidth = 60;
    list.setItems ({ "wide" }, { "a rather wide label" });
    EXPECT_EQ (list.chips[0]->getY(), 34);
    list.layoutWidth = 1000;
    list.setItems ({ "a", "b", "c" }, { "one", "two", "three" });
    // Three short chips share the first row, two pixels apart at scale 1.0, so the list is one row
    // step tall.
    EXPECT_EQ (list.chips[1]->getX(), list.chips[0]->getRight() + 2);
    EXPECT_EQ (list.chips[2]->getY(), 0);
    EXPECT_EQ (list.getHeight(), 34);
}

TEST (PresetFilterChips, SelectionsSurviveNewItemsByExactKey)
{
    OrvFilterViewList list (nullptr, 1.0f);
    list.setItems ({ "Pads", "Keys", "Bass" }, { "Pads", "Keys", "Bass" });
    // Each click toggles one chip, so Keys, clicked twice, ends unselected.
    list.chips[0]->mouseUp (mouseAt (*list.chips[0]));
    list.chips[1]->mouseUp (mouseAt (*list.chips[1]));
    list.chips[1]->mouseUp (mouseAt (*list.chips[1]));
    list.chips[2]->mouseUp (mouseAt (*list.chips[2]));
    EXPECT_EQ (list.getSelectedKeys(), juce::StringArray ({ "Pads", "Bass" }));
    // New items keep a selection only under the same key with the same case, so "pads" is not
    // selected. The result follows the new item order.
    list.setItems ({ "Bass", "pads", "Pads" }, { "Bass", "pads", "Pads" });
    EXPECT_EQ (list.getSelectedKeys(), juce::StringArray ({ "Bass", "Pads" }));
}

namespace
{
// Runs a step of the user's and answers how long it held the message thread; each time goes into
// the test's XML report as step_<n>_ms.
int nextStepNumber()
{
    // The counter restarts at 1 whenever the running test changes, so step names start at step_1
    // in every test.
    static int count = 0;
    static const ::testing::TestInfo* countedFor = nullptr;
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    count = test == countedFor ? count + 1 : 1;
    countedFor = test;
    return count;
}

// Times the step with the high-resolution millisecond counter and records it with one decimal
// place under the next step number.
template <typename Step>
double millisecondsOf (Step step)
{
    const auto count = nextStepNumber();
    const auto start = juce::Time::getMillisecondCounterHiRes();
    step();
    const auto taken = juce::Time::getMillisecondCounterHiRes() - start;
    ::testing::Test::RecordProperty ("step_" + std::to_string (count) + "_ms", juce::String (taken, 1).toStdString());
    return taken;
}

// A bound on a step that must not wait on anything: far above what it takes, far below a hang.
constexpr double kStepBoundMs = 1000.0;
} // namespace

// The folder holds a pipe, a link to /dev/zero, a link to the root and a 50 MiB file, and
// favorite.txt is a pipe as well. Only the two real presets may show. Each user step must stay
// under the bound, and afterwards the worker must go idle and its thread must end.
TEST (PresetLoader, PipesDevicesHugeFilesAndALinkToTheRootAreSkippedAndHoldNothingUp)
{
    BrowserFixture f;
    writePreset (f.folder, "Bank/Tag/Real One", 0.3f);
    writePreset (f.folder, "Real Two", 0.6f);
    const auto ext = "." + orv::presetFileExtension;
    ASSERT_EQ (::mkfifo (f.folder.getChildFile ("Pipe" + ext).getFullPathName().toRawUTF8(), 0644), 0);
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (f.folder.getChildFile ("Zero" + ext), true));
    ASSERT_TRUE (juce::File ("/").createSymbolicLink (f.folder.getChildFile ("Everything"), true));
    {
        juce::FileOutputStream huge (f.folder.getChildFile ("Huge" + ext));
        ASSERT_TRUE (huge.openedOk());
        // Valid preset text followed by 50 MiB of blanks, so the file is skipped for its size and
        // not for broken content.
        huge << presetText (0.9f);
        huge.writeRepeatedByte (' ', 50 * 1024 * 1024);
    }
    // The favourites file may be a pipe too.
    ASSERT_EQ (::mkfifo (f.folder.getChildFile ("favorite.txt").getFullPathName().toRawUTF8(), 0644), 0);
    // Named after what it guards, with a 60000 ms bound.
    const BlockWatchdog watchdog ("the browser over a pipe, a device, a huge file and a link to the root", 60000);
    const auto threadsBefore = threadCount();

    // Built by hand instead of through f.open, so the timed step below covers showOverParent
    // alone.
    f.browser = std::make_unique<OrvPresetBrowserComponent> (f.content, *f.processor, f.processor->getProperties(),
                                                             juce::File::addTrailingSeparator (f.folder.getFullPathName()));
    EXPECT_LT (millisecondsOf ([&] { f.browser->showOverParent(); }), kStepBoundMs);
    f.settle();
    EXPECT_EQ (f.shownNames(), juce::StringArray ({ "Real One", "Real Two" }));

    // Picking each row, starring one and stepping with the arrows meet the same files only.
    EXPECT_LT (millisecondsOf ([&]
                               {
                                   f.select ("Real Two");
                                   f.list().cellClicked (f.rowOf ("Real Two"), OrvPresetListBox::favouriteColumn, mouseAt (f.list()));
                               }),
               kStepBoundMs);
    EXPECT_EQ (f.processor->getCurrentPresetName(), "Real Two");
    // Loading any of the skipped files through the processor leaves the current preset as it was.
    for (const auto* name : { "Pipe", "Zero", "Huge" })
    {
        f.processor->loadPreset (f.folder.getChildFile (name + ext).getFullPathName());
        EXPECT_EQ (f.processor->getCurrentPresetName(), "Real Two") << name;
    }

    EXPECT_LT (millisecondsOf ([&] { f.browser->closeWindow(); }), kStepBoundMs);
    // Reopening and asking for a reload must return at once, even with the pipes still in the
    // folder.
    EXPECT_LT (millisecondsOf ([&] { f.browser->showOverParent(); f.browser->reloadPresetList (false); }), kStepBoundMs);
    EXPECT_LT (millisecondsOf ([&] { f.browser.reset(); }), kStepBoundMs);
    // No load goes on reading after the editor has closed, and the module's thread ends with the
    // processor.
    EXPECT_TRUE (waitUntil ([] { return orv::moduleworker::isIdle(); }, 10000));
    f.processor.reset();
    EXPECT_FALSE (orv::moduleworker::isRunning());
    EXPECT_TRUE (waitUntil ([&] { return threadCount() <= threadsBefore; }, 10000)) << threadCount() << " > " << threadsBefore;
}

// The link to /usr is walked like any folder, so the load is still busy when the browser is
// destroyed. The destruction must return within the bound, and the loader must then go idle and
// leave no extra thread.
TEST (PresetLoader, ClosingDuringTheWalkOfALargeTreeEndsTheLoader)
{
    BrowserFixture f;
    writePreset (f.folder, "Real", 0.3f);
    // A link to a large tree that is not above the presets folder is walked like any folder.
    ASSERT_TRUE (juce::File ("/usr").createSymbolicLink (f.folder.getChildFile ("System"), true));
    const auto threadsBefore = threadCount();
    f.browser = std::make_unique<OrvPresetBrowserComponent> (f.content, *f.processor, f.processor->getProperties(),
                                                             juce::File::addTrailingSeparator (f.folder.getFullPathName()));
    f.browser->showOverParent();
    ASSERT_TRUE (f.list().isLoading());
    EXPECT_LT (millisecondsOf ([&] { f.browser.reset(); }), kStepBoundMs);
    EXPECT_TRUE (waitUntil ([] { return orv::moduleworker::isIdle(); }, 10000));
    f.processor.reset();
    EXPECT_TRUE (waitUntil ([&] { return threadCount() <= threadsBefore; }, 10000)) << threadCount() << " > " << threadsBefore;
}

TEST (PresetLoader, TheListAndTheArrowsShareOneRuleForTheExtensionAndOneOrder)
{
    BrowserFixture f (true);
    // Names that differ only in case, and numbers that sort by value.
    for (const auto* name : { "Zz Case/pad", "Zz Case/Pad", "Zz Case/PAD", "Zz Case/pad 10", "Zz Case/Pad 9", "Zz Case/pAd 9" })
        writePreset (f.folder, name);
    // An upper-case extension is listed, and a file with ".deleted" after its extension is not.
    below (f.folder, "Zz Case/Upper.ORVNIMBRA").replaceWithText (presetText (0.4f));
    below (f.folder, "Zz Case/Gone.orvnimbra.deleted").replaceWithText (presetText (0.4f));

    // The toolbar's save keeps the extension as the user typed it.
    PresetAccessUtility save ("PreviousSampleSavePathKey", *f.processor, f.content, f.processor->getProperties(),
                              f.folder.getFullPathName(), orv::presetFileExtension);
    save.saveChosenFile (below (f.folder, "Zz Case/Loud.ORVNIMBRA"));
    ASSERT_TRUE (below (f.folder, "Zz Case/Loud.ORVNIMBRA").existsAsFile());

    f.open();
    const auto shown = f.shownNames();
    for (const auto* name : { "Loud", "Upper", "pad", "Pad", "PAD" })
        EXPECT_TRUE (shown.contains (name)) << name;
    EXPECT_FALSE (shown.contains ("Gone.orvnimbra"));

    // From the list's first row the next arrow meets every row in the list's order.
    juce::StringArray listOrder, arrowOrder;
    for (const auto& row : f.list().allEntries)
        listOrder.add (row.path);
    // Walks from the first row with the next arrow and stops as soon as a step leaves the path
    // unchanged. The lists can be equal only if the arrows visit every row in list order and stay
    // on the last one.
    f.processor->loadPreset (listOrder[0]);
    arrowOrder.add (f.processor->getCurrentPresetPath());
    for (int i = 1; i < listOrder.size() + 2; ++i)
    {
        loadAdjacentPreset (*f.processor, true, +1);
        if (f.processor->getCurrentPresetPath() == arrowOrder[arrowOrder.size() - 1])
            break;
        arrowOrder.add (f.processor->getCurrentPresetPath());
    }
    EXPECT_EQ (arrowOrder, listOrder);
}

TEST (PresetFilterChips, AFileWithFiftyThousandTagsOpensTheBrowserAtOnce)
{
    BrowserFixture f;
    juce::StringArray tags;
    // 50000 distinct tags, and every even one is repeated in upper case, so 75000 words reach the
    // parser.
    for (int i = 0; i < 50000; ++i)
    {
        tags.add ("tag" + juce::String (i));
        if (i % 2 == 0)
            tags.add ("TAG" + juce::String (i)); // every other one twice
    }
    writePreset (f.folder, "Bank/Many", 0.5f, " tags=\"" + tags.joinIntoString (" ") + "\"");
    writePreset (f.folder, "Bank/Warm/Few", 0.5f);

    EXPECT_LT (millisecondsOf ([&] { f.open(); }), kStepBoundMs);
    EXPECT_LT (millisecondsOf ([&] { f.select ("Many"); }), kStepBoundMs);
    EXPECT_EQ (f.list().getSelectedEntry().name, "Many");

    auto& chips = f.browser->tagFilterView->getList().chips;
    // The panel is capped at kMaxChipsPerPanel chips, and no two of them have keys that differ
    // only in case.
    ASSERT_EQ (chips.size(), OrvPresetBrowserComponent::kMaxChipsPerPanel);
    std::set<juce::String> seen;
    for (auto* chip : chips)
        EXPECT_TRUE (seen.insert (chip->key.toLowerCase()).second) << chip->key;

    // A chip still filters.
    EXPECT_LT (millisecondsOf ([&]
                               {
                                   chips[0]->mouseUp (mouseAt (*chips[0]));
                                   drainMessages();
                               }),
               kStepBoundMs);
    // The first chip's tag belongs only to Many, so clicking it leaves that single row.
    EXPECT_EQ (f.shownNames(), juce::StringArray ({ "Many" }));
}

namespace
{
// A second editor's browser over the same presets folder.
std::unique_ptr<OrvPresetBrowserComponent> secondBrowser (BrowserFixture& f, juce::Component& content)
{
    content.setSize (1314, 1000);
    auto browser = std::make_unique<OrvPresetBrowserComponent> (content, *f.processor, f.processor->getProperties(),
                                                                juce::File::addTrailingSeparator (f.folder.getFullPathName()));
    browser->showOverParent();
    EXPECT_TRUE (waitUntil ([&] { return ! browser->presetListBox->isLoading(); }));
    browser->timerCallback();
    drainMessages();
    return browser;
}

int rowIn (OrvPresetListBox& list, const juce::String& name)
{
    // Gives -1 when no shown row has that name.
    for (int i = 0; i < list.shownEntries.size(); ++i)
        if (list.shownEntries.getReference (i).name == name)
            return i;
    return -1;
}

void clickStar (OrvPresetListBox& list, const juce::String& name)
{
    list.cellClicked (rowIn (list, name), OrvPresetListBox::favouriteColumn, mouseAt (list));
}

bool starred (OrvPresetListBox& list, const juce::String& name)
{
    // A name that is not shown counts as unstarred.
    const auto row = rowIn (list, name);
    return row >= 0 && list.shownEntries.getReference (row).favourite;
}
} // namespace

// Each editor writes favorite.txt on a star click, and the other editor's stars must survive that
// write. A star taken away by one editor must not come back through the other's later write. The
// final file holds only Three, with no trailing line break.
TEST (PresetFavourites, TwoEditorsKeepEachOthersStars)
{
    BrowserFixture f;
    for (const auto* name : { "Bank/Tag/One", "Bank/Tag/Two", "Bank/Tag/Three" })
        writePreset (f.folder, name);
    f.open();
    juce::Component otherContent;
    auto other = secondBrowser (f, otherContent);

    clickStar (f.list(), "One");
    clickStar (*other->presetListBox, "Two");
    EXPECT_TRUE (starred (*other->presetListBox, "One")); // the other editor's star shows after its own write
    clickStar (f.list(), "Three");
    EXPECT_TRUE (starred (f.list(), "Two"));

    // One editor takes a star away; the other's write does not bring it back.
    clickStar (*other->presetListBox, "One");
    clickStar (f.list(), "Two");
    f.reload (true);
    EXPECT_FALSE (starred (f.list(), "One"));
    EXPECT_FALSE (starred (f.list(), "Two"));
    EXPECT_TRUE (starred (f.list(), "Three"));
    EXPECT_EQ (f.folder.getChildFile ("favorite.txt").loadFileAsString(), "Bank Tag Three");
}

TEST (PresetFavourites, KeysWithLineBreaksAndLinesWithNulsComeBackWhole)
{
    BrowserFixture f;
    writePreset (f.folder, "Bank/Tag/Two\nLines");
    writePreset (f.folder, "Bank/Tag/Back\\slash");
    writePreset (f.folder, "Bank/Tag/Plain");
    // A line of another program's with a NUL in it, and a line after it.
    const char old[] = "Other\0Program Key\r\nBank Tag Gone\r\n";
    const auto favourites = f.folder.getChildFile ("favorite.txt");
    favourites.replaceWithData (old, sizeof (old) - 1);
    f.open();

    // Keys are written escaped: the line break becomes backslash n, and the backslash is doubled,
    // so each key stays on one line and reads back whole.
    clickStar (f.list(), "Two\nLines");
    clickStar (f.list(), "Back\\slash");
    f.reload (true);
    EXPECT_TRUE (starred (f.list(), "Two\nLines"));
    EXPECT_TRUE (starred (f.list(), "Back\\slash"));
    EXPECT_FALSE (starred (f.list(), "Plain"));

    juce::MemoryBlock written;
    ASSERT_TRUE (favourites.loadFileAsData (written));
    const std::string bytes (static_cast<const char*> (written.getData()), written.getSize());
    // The std::string with a length of 17 keeps the NUL; the foreign line comes back byte for byte
    // after the escaped keys, and the line of the missing preset is kept too.
    EXPECT_EQ (bytes, std::string ("Bank Tag Back\\\\slash\r\nBank Tag Two\\nLines\r\n") + std::string ("Other\0Program Key", 17)
                          + "\r\nBank Tag Gone");
}

TEST (PresetFavourites, TheStarPressedWhileAResetReloadRunsFiltersItsRows)
{
    BrowserFixture f;
    writePreset (f.folder, "Bank/Tag/Liked");
    writePreset (f.folder, "Bank/Tag/Other");
    f.folder.getChildFile ("favorite.txt").replaceWithText ("Bank Tag Liked");
    auto& browser = f.open();

    // A reload with false leaves reloadPending set while the load runs.
    browser.reloadPresetList (false); // what RELOAD does
    ASSERT_TRUE (browser.reloadPending.load());
    // The star is pressed with synchronous notification during that load; after settling it must
    // still be on, and it must filter the rows the reload brought.
    browser.favouritesButton->setToggleState (true, juce::sendNotificationSync);
    f.settle();
    EXPECT_TRUE (browser.favouritesButton->getToggleState());
    EXPECT_EQ (f.shownNames(), juce::StringArray ({ "Liked" }));
}

TEST (PresetFiles, AMetadataWriteReadsAFileThatChangedMeanwhileAgain)
{
    ScopedTempHome home;
    const auto folder = home.get().getChildFile ("presets");
    const auto file = writePreset (folder, "Pad", 0.25f);
    int edits = 0;
    // The edit writes a new sound into the file during its first run, so the rewrite reads the
    // file again and runs the edit a second time. The result keeps "author" from the edit and the
    // other writer's description and program size of 0.75.
    const bool written = orv::presetfiles::rewritePresetDocument (file, [&] (juce::XmlElement& root)
    {
        // Another editor saves a new sound into the file while this one is at work.
        if (edits++ == 0)
            file.replaceWithText (presetText (0.75f, R"( description="theirs")"));
        root.setAttribute ("author", "mine");
    });
    EXPECT_TRUE (written);
    EXPECT_EQ (edits, 2);
    const auto root = juce::parseXML (file);
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getStringAttribute ("author"), "mine");
    EXPECT_EQ (root->getStringAttribute ("description"), "theirs");
    EXPECT_EQ (root->getChildByName ("program")->getStringAttribute ("size"), "0.75");
}
