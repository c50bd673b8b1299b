/*
 * Tests the preset browser's file operations and its window. The operations are renaming through
 * the name field, writing metadata fields, duplicating to the first free number, moving a deleted
 * preset aside to a .deleted file, and what save, duplicate and delete do after a host restore.
 * The window tests cover the stored scale, the design layout at scale one, closing and
 * double-click loading, and the icons. Most tests build a BrowserFixture, write presets each
 * holding a distinct size value, and check which file loaded by reading the size parameter back.
 * File checks compare whole folder snapshots taken before and after, so a refused or failed action
 * must leave every byte in place. DeleteSetUp drives the delete question, and
 * EmptyWorkingDirectory with filesOutside show that names starting with a tilde never write
 * outside the chosen folder.
 */
#include "BrowserTestSupport.h"

#include "PresetTestSupport.h"

#include "browser/PresetAccessUtility.h"
#include "browser/PresetComponent.h"
#include "core/PresetFileAccess.h"
#include "editor/OrvSaveTarget.h"

#include <gtest/gtest.h>

TEST (PresetRename, RefusedNamesChangeNoFile)
{
    // Each is refused: "B" names the other preset, "B " trims to it, and others hold path
    // separators, are empty or dots, or are only spaces.
    const char* refused[] = { "B", "../X", "sub/X", "", ".", "  ", "..", "B ", "sub\\X" };
    for (const auto* typed : refused)
    {
        SCOPED_TRACE (typed);
        TwoPresets s;
        ASSERT_EQ (s.f.processor->getCurrentPresetPath(), s.a.getFullPathName());
        // The subfolder exists, so the refusal of "sub/X" is not just a missing folder.
        s.f.folder.getChildFile ("Bank/sub").createDirectory();
        const auto before = folderContents (s.f.home.get());

        s.saveWithName (typed);

        EXPECT_EQ (folderContents (s.f.home.get()), before);
        // After a refusal the field goes back to the current preset's name.
        EXPECT_EQ (s.f.browser->presetNameEditor.getText(), "A");
        EXPECT_EQ (s.f.processor->getCurrentPresetPath(), s.a.getFullPathName());
        EXPECT_EQ (s.f.processor->getCurrentPresetName(), "A");
        EXPECT_EQ (s.f.list().getSelectedEntry().path, s.a.getFullPathName());
    }
}

TEST (PresetRename, ANewNameMovesTheFileAndTheFavouriteAndTheCurrentPresetFollow)
{
    TwoPresets s;
    juce::MemoryBlock bytesOfA;
    s.a.loadFileAsData (bytesOfA);

    // Spaces around the typed name are trimmed, so "  C " renames A to C.
    s.saveWithName ("  C ");

    const auto c = s.f.folder.getChildFile ("Bank/C.orvnimbra");
    EXPECT_FALSE (s.a.exists());
    juce::MemoryBlock bytesOfC;
    ASSERT_TRUE (c.loadFileAsData (bytesOfC));
    // Same bytes as A, so the rename moves the file and does not rewrite it.
    EXPECT_EQ (bytesOfC, bytesOfA);
    EXPECT_TRUE (s.b.existsAsFile());
    // The favourites file now names C in Bank, so the star follows the renamed file.
    EXPECT_EQ (s.f.folder.getChildFile ("favorite.txt").loadFileAsString(), "Bank  C");
    EXPECT_EQ (s.f.processor->getCurrentPresetPath(), c.getFullPathName());
    EXPECT_EQ (s.f.processor->getCurrentPresetName(), "C");
    EXPECT_EQ (s.f.list().getSelectedEntry().name, "C");
    EXPECT_EQ (s.f.list().allEntries[0].path, c.getFullPathName());
    EXPECT_EQ (s.f.browser->presetNameEditor.getText(), "C");
}

TEST (PresetRename, ARenamedPresetThatWasNotCurrentIsLoadedUnderItsNewName)
{
    TwoPresets s;
    s.f.select ("B");
    // B is selected in the list while another preset is current, so the rename is of a preset that
    // is not playing.
    s.f.processor->setCurrentPresetPath ("/elsewhere/Other.orvnimbra");
    s.f.processor->setCurrentPresetName ("Other");
    // The size is moved off B's stored value, so the later 0.7 can only come from loading the
    // renamed file.
    s.f.processor->getParams().getParameter ("size")->setValueNotifyingHost (0.1f);

    s.saveWithName ("D");

    const auto d = s.f.folder.getChildFile ("Bank/D.orvnimbra");
    EXPECT_TRUE (d.existsAsFile());
    EXPECT_EQ (s.f.processor->getCurrentPresetPath(), d.getFullPathName());
    EXPECT_EQ (s.f.processor->getCurrentPresetName(), "D");
    EXPECT_NEAR (s.f.size(), 0.7f, 1.0e-4f);
}

TEST (PresetRename, AReadOnlyFolderChangesNothing)
{
    TwoPresets s;
    const auto before = folderContents (s.f.home.get());
    {
        // The folder is read-only only inside this block, so the checks below run on a writable
        // folder again and see only what the failed rename left.
        ReadOnlyFolder readOnly (s.a.getParentDirectory());
        ASSERT_TRUE (readOnly.ok) << "the folder could not be made read-only";
        s.saveWithName ("C");
    }
    EXPECT_EQ (folderContents (s.f.home.get()), before);
    EXPECT_EQ (s.f.processor->getCurrentPresetPath(), s.a.getFullPathName());
    EXPECT_EQ (s.f.processor->getCurrentPresetName(), "A");
    EXPECT_EQ (s.f.list().allEntries[0].path, s.a.getFullPathName());
    EXPECT_TRUE (s.f.list().allEntries[0].favourite);
    EXPECT_EQ (s.f.browser->presetNameEditor.getText(), "A");
}

TEST (PresetMetadata, SavingOnTheCurrentPresetKeepsTheSoundAndWritesTheFields)
{
    BrowserFixture f;
    const auto pad = writePreset (f.folder, "Bank/Tag/Pad", 0.2f);
    auto& browser = f.open();
    f.select ("Pad");
    ASSERT_NEAR (f.size(), 0.2f, 1.0e-4f);

    f.processor->getParams().getParameter ("size")->setValueNotifyingHost (0.9f);
    auto& info = *browser.presetInfo;
    // Split on commas, semicolons and spaces; "Drum" is dropped as a repeat of "drum", so the
    // stored tags are "drum bass pad".
    info.tagsEditor.setText ("drum, bass;Drum  pad", true);
    // Author and soundbank are trimmed, while the description is stored exactly as typed (see the
    // check below).
    info.authorEditor.setText ("  Someone  ", true);
    info.soundbankEditor.setText (" Lush ", true);
    info.descriptionEditor.setText ("  deep\nand wide ", true);
    // Lets the editors' change notifications reach the browser, which lights the save button.
    drainMessages();
    EXPECT_NEAR (browser.saveButton->getAlpha(), 1.0f, 0.01f);

    BrowserFixture::press (*browser.saveButton);

    // The save writes the sound now playing (0.9) into the file and does not reload the file's
    // older 0.2.
    EXPECT_NEAR (f.size(), 0.9f, 1.0e-4f);
    const auto root = juce::parseXML (pad);
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getStringAttribute ("tags"), "drum bass pad");
    EXPECT_EQ (root->getStringAttribute ("author"), "Someone");
    EXPECT_EQ (root->getStringAttribute ("soundbank"), "Lush");
    EXPECT_EQ (root->getStringAttribute ("description"), "  deep\nand wide ");
    EXPECT_NE (root->getChildByName ("program"), nullptr);
    EXPECT_EQ (f.list().getSelectedEntry().soundbankLabel, "Lush");
    EXPECT_EQ (f.list().getSelectedEntry().tags, juce::StringArray ({ "drum", "bass", "pad" }));
    // After the save the button dims again and no field counts as edited.
    EXPECT_NEAR (browser.saveButton->getAlpha(), 0.5f, 0.01f);
    EXPECT_FALSE (info.anyEdited());
}

TEST (PresetMetadata, EverySelectedFileGetsTheFieldsAndForeignFilesStayUntouched)
{
    BrowserFixture f;
    const auto one = writePreset (f.folder, "Bank/Tag/One");
    const auto two = writePreset (f.folder, "Bank/Tag/Two");
    const auto gone = writePreset (f.folder, "Bank/Tag/Three");
    const auto foreign = f.folder.getChildFile ("Bank/Tag/Zz.orvnimbra");
    foreign.replaceWithText ("not a document");
    auto& browser = f.open();

    // Adds rows 0 to 3 to the selection without clearing any; row 0 is selected again so that it
    // is the last row chosen.
    for (int row = 0; row < 4; ++row)
        f.list().table.selectRow (row, false, false);
    f.list().table.selectRow (0, false, false);
    drainMessages();
    ASSERT_EQ (f.list().getSelectedEntries().size(), 4);
    // Removed after selection, so the save meets a file that is gone and must not create it again.
    gone.deleteFile();

    browser.presetInfo->authorEditor.setText ("Me", true);
    drainMessages();
    browser.saveSelectedPreset();

    EXPECT_EQ (juce::parseXML (one)->getStringAttribute ("author"), "Me");
    EXPECT_EQ (juce::parseXML (two)->getStringAttribute ("author"), "Me");
    // Only the edited author field is written; tags absent before stay absent.
    EXPECT_FALSE (juce::parseXML (two)->hasAttribute ("tags"));
    EXPECT_FALSE (gone.exists());
    // Not a preset document, so the save leaves it unchanged.
    EXPECT_EQ (foreign.loadFileAsString(), "not a document");
}

TEST (PresetDuplicate, CopiesToTheFirstFreeNumberAndLoadsTheCopy)
{
    struct Case
    {
        juce::StringArray existing;
        const char* source;
        const char* expected;
    };
    // The first free suffix is _000, then _001 when _000 is taken; copying Pad_000 appends a new
    // _000 rather than counting up.
    const Case cases[] = {
        { { "Pad" }, "Pad", "Pad_000" },
        { { "Pad", "Pad_000" }, "Pad", "Pad_001" },
        { { "Pad_000" }, "Pad_000", "Pad_000_000" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.expected);
        BrowserFixture f;
        for (const auto& name : c.existing)
            writePreset (f.folder, "Bank/" + name, name == c.source ? 0.3f : 0.8f);
        auto& browser = f.open();
        f.select (c.source);

        BrowserFixture::press (*browser.copyButton);
        f.settle();

        const auto copy = f.folder.getChildFile ("Bank/" + juce::String (c.expected) + ".orvnimbra");
        EXPECT_TRUE (copy.existsAsFile());
        EXPECT_EQ (copy.loadFileAsString(), f.folder.getChildFile ("Bank/" + juce::String (c.source) + ".orvnimbra").loadFileAsString());
        EXPECT_EQ (f.processor->getCurrentPresetPath(), copy.getFullPathName());
        EXPECT_EQ (f.list().getSelectedEntry().path, copy.getFullPathName());
        // The list gains exactly the one new copy.
        EXPECT_EQ (f.list().allEntries.size(), c.existing.size() + 1);
    }
}

TEST (PresetDuplicate, WithEveryNumberTakenNothingIsCreatedAndNothingLoads)
{
    BrowserFixture f;
    writePreset (f.folder, "Bank/Pad");
    // Fills every three-digit suffix, 000 to 999, so no free name is left for a copy of Pad.
    for (int n = 0; n < 1000; ++n)
        f.folder.getChildFile ("Bank/Pad_" + juce::String (n).paddedLeft ('0', 3) + ".orvnimbra").replaceWithText ("x");
    auto& browser = f.open();
    f.select ("Pad");
    const auto before = folderContents (f.folder);
    const auto current = f.processor->getCurrentPresetPath();

    BrowserFixture::press (*browser.copyButton);
    drainMessages();

    EXPECT_EQ (folderContents (f.folder), before);
    EXPECT_EQ (f.processor->getCurrentPresetPath(), current);
    // With every name taken, findFreePresetFile returns an empty File.
    EXPECT_EQ (findFreePresetFile (f.folder.getChildFile ("Bank/Pad.orvnimbra")), juce::File());
}

namespace
{
// Six presets, P0 to P5, in one tag folder.
struct DeleteSetUp
{
    // P0 to P5 hold sizes 0.1 to 0.6.
    DeleteSetUp()
    {
        for (int i = 0; i < 6; ++i)
            writePreset (f.folder, "Bank/Tag/P" + juce::String (i), 0.1f * (float) (i + 1));
        f.open();
    }

    // Selects the preset, presses delete, and returns the question the browser put up.
    OrvDialogComponent& ask (const juce::String& name)
    {
        f.select (name);
        BrowserFixture::press (*f.browser->deleteButton);
        return *f.browser->deleteDialog;
    }

    // Button 0 is cancel and button 1 is yes, as the tests below use them.
    static void answer (OrvDialogComponent& dialog, int index)
    {
        BrowserFixture::press (*dialog.buttons[index]);
    }

    juce::File file (const juce::String& name) { return f.folder.getChildFile ("Bank/Tag/" + name); }

    BrowserFixture f;
};
} // namespace

TEST (PresetDelete, YesMovesTheFileAsideAndLoadsTheRowAbove)
{
    struct Case
    {
        const char* deleted;
        const char* loaded;
    };
    // Deleting the last row loads the row above it, P4. The first row has none above, so the row
    // below it, P1, loads. A middle row loads the row above, P2.
    for (const auto& c : { Case { "P5", "P4" }, Case { "P0", "P1" }, Case { "P3", "P2" } })
    {
        SCOPED_TRACE (c.deleted);
        DeleteSetUp s;
        const auto bytes = s.file (juce::String (c.deleted) + ".orvnimbra").loadFileAsString();
        auto& dialog = s.ask (c.deleted);
        EXPECT_EQ (dialog.message, "Delete the Preset \"" + juce::String (c.deleted) + "\" ?");
        EXPECT_EQ (dialog.getParentComponent(), s.f.browser.get());

        DeleteSetUp::answer (dialog, 1);
        // The neighbour is already loaded on the answer, before the list reload settles.
        EXPECT_EQ (s.f.processor->getCurrentPresetName(), c.loaded);
        s.f.settle();

        EXPECT_FALSE (s.file (juce::String (c.deleted) + ".orvnimbra").exists());
        // The file is moved aside under a .deleted name with its bytes unchanged, not erased.
        EXPECT_EQ (s.file (juce::String (c.deleted) + ".orvnimbra.deleted").loadFileAsString(), bytes);
        EXPECT_EQ (s.f.list().allEntries.size(), 5);
        EXPECT_EQ (s.f.list().getSelectedEntry().name, c.loaded);
        EXPECT_EQ (dialog.getParentComponent(), nullptr);
    }
}

TEST (PresetDelete, ASecondDeleteOfTheSameNameGetsANumberBeforeDeleted)
{
    DeleteSetUp s;
    DeleteSetUp::answer (s.ask ("P2"), 1);
    s.f.settle();
    // A new P2 with its own sound is written and the list reloaded, so a second delete meets a
    // .deleted name already taken.
    writePreset (s.f.folder, "Bank/Tag/P2", 0.9f);
    s.f.reload (true);
    DeleteSetUp::answer (s.ask ("P2"), 1);
    s.f.settle();

    EXPECT_TRUE (s.file ("P2.orvnimbra.deleted").existsAsFile());
    // The second copy gets its number before .deleted, and it holds the new file's sound.
    EXPECT_TRUE (s.file ("P2.orvnimbra_000.deleted").existsAsFile());
    EXPECT_EQ (s.file ("P2.orvnimbra_000.deleted").loadFileAsString(), presetText (0.9f));
    EXPECT_FALSE (s.file ("P2.orvnimbra").exists());
}

TEST (PresetDelete, CancelChangesNothing)
{
    DeleteSetUp s;
    const auto before = folderContents (s.f.folder);
    auto& dialog = s.ask ("P3");
    DeleteSetUp::answer (dialog, 0);
    EXPECT_EQ (folderContents (s.f.folder), before);
    EXPECT_EQ (s.f.processor->getCurrentPresetName(), "P3");
    EXPECT_EQ (s.f.list().getSelectedEntry().name, "P3");
    EXPECT_EQ (dialog.getParentComponent(), nullptr);
}

TEST (PresetDelete, AnArrowKeyWhileTheQuestionIsUpDoesNotChangeWhatIsDeleted)
{
    DeleteSetUp s;
    auto& dialog = s.ask ("P3");
    // With the question up, the down key still moves the list and loads P4, as the assertion
    // shows. The yes below must still delete P3, the preset that was asked about.
    s.f.list().table.keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    drainMessages();
    ASSERT_EQ (s.f.processor->getCurrentPresetName(), "P4");

    DeleteSetUp::answer (dialog, 1);
    s.f.settle();

    EXPECT_TRUE (s.file ("P3.orvnimbra.deleted").existsAsFile());
    EXPECT_TRUE (s.file ("P4.orvnimbra").existsAsFile());
    EXPECT_FALSE (s.file ("P4.orvnimbra.deleted").exists());
}

TEST (PresetDelete, AFailedMoveChangesNothingElse)
{
    DeleteSetUp s;
    auto& dialog = s.ask ("P3");
    const auto before = folderContents (s.f.folder);
    {
        // Read-only while answering, so the move aside fails.
        ReadOnlyFolder readOnly (s.file ("P3.orvnimbra").getParentDirectory());
        ASSERT_TRUE (readOnly.ok) << "the folder could not be made read-only";
        DeleteSetUp::answer (dialog, 1);
        // A failed move loads no neighbour.
        EXPECT_EQ (s.f.processor->getCurrentPresetName(), "P3");
        s.f.settle();
    }
    EXPECT_EQ (folderContents (s.f.folder), before);
    EXPECT_EQ (s.f.processor->getCurrentPresetName(), "P3");
    EXPECT_EQ (s.f.list().allEntries.size(), 6);
    EXPECT_EQ (s.f.list().getSelectedEntry().name, "P3");
}

TEST (BrowserScale, TheStoredScaleIsReadLimitedAndWrittenBack)
{
    struct Case
    {
        const char* stored;
        float expected;
    };
    // 1.2 is kept. 0.2, -3 and "abc" give 0.41. 12 and no stored value give 0.9. Whatever results
    // is written back to the setting.
    for (const auto& c : { Case { "1.2", 1.2f }, Case { "0.2", 0.41f }, Case { "-3", 0.41f }, Case { "abc", 0.41f },
                           Case { "12", 0.9f }, Case { nullptr, 0.9f } })
    {
        SCOPED_TRACE (c.stored == nullptr ? "none" : c.stored);
        BrowserFixture f;
        if (c.stored != nullptr)
            f.processor->getProperties().setSetting (orv::browserScaleKey, c.stored);
        auto& browser = f.open();
        EXPECT_FLOAT_EQ (browser.getScale(), c.expected);
        EXPECT_FLOAT_EQ (f.processor->getProperties().getSetting (orv::browserScaleKey, {}).getFloatValue(), c.expected);
    }
}

TEST (BrowserScale, PlusAndMinusStepByFivePercentWithinTheLimits)
{
    BrowserFixture f;
    f.processor->getProperties().setSetting (orv::browserScaleKey, "1.5");
    auto& browser = f.open();
    // 1.5 is the top of the range, so plus leaves it there. Minus multiplies by 0.95, giving
    // 1.425, and at 0.41 minus stays at 0.41.
    browser.zoomInButton.triggerClick();
    drainMessages();
    EXPECT_FLOAT_EQ (browser.getScale(), 1.5f);
    browser.zoomOutButton.triggerClick();
    drainMessages();
    EXPECT_FLOAT_EQ (browser.getScale(), 1.5f * 0.95f);
    browser.setScale (0.41f);
    browser.zoomOutButton.triggerClick();
    drainMessages();
    EXPECT_FLOAT_EQ (browser.getScale(), 0.41f);
}

TEST (BrowserLayout, AtScaleOneTheWindowTakesTheDesignBounds)
{
    BrowserFixture f;
    f.processor->getProperties().setSetting (orv::browserScaleKey, "1");
    auto& browser = f.open();
    // At scale one the browser takes the content's full 1314 x 1000.
    ASSERT_EQ (browser.getBounds(), juce::Rectangle<int> (0, 0, 1314, 1000));
    ASSERT_EQ (f.list().getHeaderHeight(), 50);

    struct Expected
    {
        const char* what;
        juce::Component* component;
        juce::Rectangle<int> bounds;
    };
    // The bottom row shares the list's last pixel row, y 959. Widths 40 + 1 + 40 + 1 + 201 + 1 +
    // 201 + 1 + 201 fill the list's 687 from x 627 to 1314. The info entries are relative to the
    // info panel.
    const Expected expected[] = {
        { "list", browser.presetListBox.get(), { 627, 0, 687, 960 } },
        { "-", &browser.zoomOutButton, { 627, 959, 40, 40 } },
        { "+", &browser.zoomInButton, { 668, 959, 40, 40 } },
        { "RELOAD", &browser.reloadButton, { 709, 959, 201, 40 } },
        { "OPEN FOLDER...", &browser.openFolderButton, { 911, 959, 201, 40 } },
        { "CLOSE", &browser.closeButton, { 1113, 959, 201, 40 } },
        { "save", browser.saveButton.get(), { 531, 10, 30, 30 } },
        { "duplicate", browser.copyButton.get(), { 569, 12, 26, 26 } },
        { "delete", browser.deleteButton.get(), { 599, 10, 30, 30 } },
        { "name", &browser.presetNameEditor, { 18, 0, 627, 48 } },
        { "info", browser.presetInfo.get(), { 20, 60, 587, 86 } },
        { "search", browser.searchBox.get(), { 64, 156, 489, 36 } },
        { "star", browser.favouritesButton.get(), { 573, 156, 34, 34 } },
        { "sound banks", browser.soundbankFilterView.get(), { 20, 252, 607, 334 } },
        { "tags", browser.tagFilterView.get(), { 20, 626, 607, 366 } },
        { "info: Soundbank editor", &browser.presetInfo->soundbankEditor, { 130, 0, 163, 32 } },
        { "info: Author caption", &browser.presetInfo->authorCaption, { 297, 0, 130, 32 } },
        { "info: Description editor", &browser.presetInfo->descriptionEditor, { 427, 34, 163, 32 } },
    };
    for (const auto& e : expected)
    {
        SCOPED_TRACE (e.what);
        EXPECT_EQ (e.component->getBounds(), e.bounds);
    }
    // The left panel ends where the list begins.
    EXPECT_EQ (browser.leftPanelWidth, 627);
}

TEST (BrowserWindow, CloseWorksDuringAReloadAndADoubleClickLoadsAndCloses)
{
    BrowserFixture f;
    writePreset (f.folder, "Bank/Tag/One", 0.25f);
    writePreset (f.folder, "Bank/Tag/Two", 0.75f);
    auto& browser = f.open();

    // A reload left pending must not keep the close button from working.
    browser.reloadPresetList (false);
    ASSERT_TRUE (browser.reloadPending.load());
    browser.closeButton.triggerClick();
    drainMessages();
    EXPECT_EQ (browser.getParentComponent(), nullptr);

    browser.showOverParent();
    // Reopened, and settle lets the pending reload finish before a row is used.
    f.settle();
    f.list().table.selectRow (1);
    // A double-click on row 1 loads Two, with its 0.75, and closes the browser.
    f.list().cellDoubleClicked (1, OrvPresetListBox::nameColumn, mouseAt (f.list()));
    drainMessages();
    EXPECT_EQ (f.processor->getCurrentPresetName(), "Two");
    EXPECT_NEAR (f.size(), 0.75f, 1.0e-4f);
    EXPECT_EQ (browser.getParentComponent(), nullptr);
}

TEST (BrowserWindow, TheIconsAppearWithTheFirstPresetAndSaveLightsOnlyForEditsOfAFile)
{
    BrowserFixture f;
    writePreset (f.folder, "Bank/Tag/One");
    const auto two = writePreset (f.folder, "Bank/Tag/Two");
    auto& browser = f.open();
    // With no preset selected, save, duplicate and delete are hidden.
    for (auto* button : { browser.saveButton.get(), browser.copyButton.get(), browser.deleteButton.get() })
        EXPECT_FALSE (button->isVisible());

    f.select ("One");
    for (auto* button : { browser.saveButton.get(), browser.copyButton.get(), browser.deleteButton.get() })
        EXPECT_TRUE (button->isVisible());
    // Save shows at half alpha until an edit is made.
    EXPECT_NEAR (browser.saveButton->getAlpha(), 0.5f, 0.01f);

    browser.presetNameEditor.setText ("One more", true);
    drainMessages();
    EXPECT_NEAR (browser.saveButton->getAlpha(), 1.0f, 0.01f);

    f.select ("Two");
    EXPECT_NEAR (browser.saveButton->getAlpha(), 0.5f, 0.01f);
    // The file is gone before the tag edit, so save stays dim and the edit does not count.
    two.deleteFile();
    browser.presetInfo->tagsEditor.setText ("lost", true);
    drainMessages();
    EXPECT_NEAR (browser.saveButton->getAlpha(), 0.5f, 0.01f);
    EXPECT_FALSE (browser.presetInfo->anyEdited());
}

TEST (PresetDelete, WithEveryDeletedNameTakenNothingHappens)
{
    DeleteSetUp s;
    // Takes the plain .deleted name and every suffix 000 to 999, so P2 has nowhere to move.
    s.file ("P2.orvnimbra.deleted").replaceWithText ("old");
    for (int n = 0; n < 1000; ++n)
        s.file ("P2.orvnimbra_" + juce::String (n).paddedLeft ('0', 3) + ".deleted").replaceWithText ("old");
    const auto before = folderContents (s.f.folder);

    DeleteSetUp::answer (s.ask ("P2"), 1);

    EXPECT_EQ (folderContents (s.f.folder), before);
    EXPECT_EQ (s.f.processor->getCurrentPresetName(), "P2");
    EXPECT_EQ (s.f.list().getSelectedEntry().name, "P2");
    // Nothing moved, so no list reload is scheduled.
    EXPECT_FALSE (s.f.browser->reloadPending.load());
}

// The window takes its turn on the display (no other test shows one meanwhile): each focus it
// asks for is given within the bound, and a question that does not take the keys is the fault.
TEST (PresetDelete, OnScreenTheQuestionTakesTheKeysAwayFromTheTable)
{
    DeleteSetUp s;
    auto& content = s.f.content;
    // A temporary desktop window gives the content a real peer, so key presses reach it through
    // the window system's focus.
    content.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    content.setVisible (true);
    content.toFront (true);
    ASSERT_TRUE (waitUntil ([&] { return content.isShowing() && content.getPeer() != nullptr; }, 10000));
    s.f.select ("P3");
    s.f.list().table.grabKeyboardFocus();
    ASSERT_TRUE (waitUntil ([&] { return s.f.list().table.hasKeyboardFocus (true); }, 10000))
        << "the window manager gave the test window no focus";
    // Without a question the key moves the selection.
    content.getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::downKey));
    // Without a question, the down key reaches the table and moves the selection to P4.
    drainMessages();
    ASSERT_EQ (s.f.list().getSelectedEntry().name, "P4") << "the table did not take the key";
    s.f.select ("P3");

    BrowserFixture::press (*s.f.browser->deleteButton);
    auto& dialog = *s.f.browser->deleteDialog;
    // The question must take the keyboard focus. The next down key then leaves both the selection
    // and the current preset on P3.
    ASSERT_TRUE (waitUntil ([&] { return dialog.hasKeyboardFocus (true); }, 10000)) << "the question did not take the keys";
    content.getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::downKey));
    drainMessages();
    EXPECT_EQ (s.f.list().getSelectedEntry().name, "P3");
    EXPECT_EQ (s.f.processor->getCurrentPresetName(), "P3");

    DeleteSetUp::answer (dialog, 1);
    s.f.settle();
    EXPECT_TRUE (s.file ("P3.orvnimbra.deleted").existsAsFile());
    content.removeFromDesktop();
}

namespace
{
// The preset files below a folder with their bytes (the favourites file aside).
std::map<juce::String, juce::MemoryBlock> presetFilesIn (const juce::File& folder)
{
    // erase returns the next iterator, so only files with the preset extension are kept.
    auto contents = folderContents (folder);
    for (auto it = contents.begin(); it != contents.end();)
        it = it->first.endsWithIgnoreCase ("." + orv::presetFileExtension) ? std::next (it) : contents.erase (it);
    return contents;
}

// A host's project chunk: another instance's sound under the program name given.
juce::MemoryBlock projectChunk (const juce::String& programName)
{
    // A separate instance, so its state chunk carries the program name without any file behind it.
    OrvCore other;
    other.setCurrentPresetName (programName);
    juce::MemoryBlock chunk;
    other.getStateInformation (chunk);
    return chunk;
}
} // namespace

TEST (BrowserAfterHostRestore, ASaveRenamesNoPresetToTheProjectsProgramName)
{
    // The current preset afterwards is Default.orvnimbra, as the assertion below checks.
    BrowserFixture f (true);
    const juce::File defaultPreset (f.processor->getCurrentPresetPath());
    ASSERT_EQ (defaultPreset.getFileName(), "Default.orvnimbra");
    const auto before = presetFilesIn (f.folder);

    const auto chunk = projectChunk ("Big Hall");
    // After the restore the processor has a name, Big Hall, that no file holds.
    f.processor->setStateInformation (chunk.getData(), (int) chunk.getSize());
    ASSERT_EQ (f.processor->getCurrentPresetName(), "Big Hall");

    auto& browser = f.open();
    // No row is picked and the field does not show Big Hall, so a save renames nothing.
    EXPECT_TRUE (f.list().getSelectedEntry().path.isEmpty());
    EXPECT_NE (browser.presetNameEditor.getText(), "Big Hall");
    BrowserFixture::press (*browser.saveButton);
    EXPECT_EQ (presetFilesIn (f.folder), before);
    EXPECT_FALSE (f.folder.getChildFile ("Big Hall.orvnimbra").exists());

    // The user picks the default preset: the field shows that file's own name, and a save keeps it.
    f.select ("Default");
    // Picking Default shows its own file name, and saving it leaves every preset file as it was.
    EXPECT_EQ (browser.presetNameEditor.getText(), "Default");
    BrowserFixture::press (*browser.saveButton);
    EXPECT_TRUE (defaultPreset.existsAsFile());
    EXPECT_EQ (presetFilesIn (f.folder), before);
}

namespace
{
// The test's working directory, empty, as a host's may be; the previous one comes back after.
struct EmptyWorkingDirectory
{
    // previous is read in its member initializer, before the body changes the working directory.
    EmptyWorkingDirectory()
    {
        folder.createDirectory();
        folder.setAsCurrentWorkingDirectory();
    }
    ~EmptyWorkingDirectory()
    {
        previous.setAsCurrentWorkingDirectory();
        folder.deleteRecursively();
    }
    juce::StringArray contents() const
    {
        juce::StringArray names;
        // Recursive with hidden files ignored, so any stray file or folder written relative to the
        // directory shows up.
        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories
                                                                                      | juce::File::ignoreHiddenFiles))
            names.add (entry.getFile().getRelativePathFrom (folder));
        return names;
    }
    juce::File previous = juce::File::getCurrentWorkingDirectory();
    // A fresh name in the temp directory, so the folder starts empty.
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("cwd", "", false);
};

// Every file below the home folder outside the presets folder and the settings it keeps.
juce::StringArray filesOutside (const juce::File& home, const juce::File& presets)
{
    juce::StringArray names;
    // Skips the presets folder and .xml settings files, so only files written somewhere unexpected
    // remain.
    for (const auto& entry : juce::RangedDirectoryIterator (home, true, "*", juce::File::findFiles))
        if (! entry.getFile().isAChildOf (presets) && ! entry.getFile().getFileName().endsWith (".xml"))
            names.add (entry.getFile().getRelativePathFrom (home));
    return names;
}
} // namespace

TEST (PresetNames, AFileMadeFromANameStartingWithATildeStaysInItsFolder)
{
    struct Case
    {
        const char* name; // the preset's path below the folder without extension, or the typed name
        const char* duplicate;
        const char* deleted;
        const char* renamed;  // what a rename to the name leaves, empty when it is refused
        const char* proposed; // what the toolbar's save proposes for a sound of that name
    };
    // A name with a slash is refused for rename, but as a file path it lies in a folder ~root; the
    // toolbar proposes ~root_x, with the slash turned into an underscore.
    const Case cases[] = {
        { "~Pad", "~Pad_000", "~Pad.orvnimbra.deleted", "Bank/~Pad", "~Pad" },
        { "~", "~_000", "~.orvnimbra.deleted", "Bank/~", "~" },
        { "~root/x", "~root/x_000", "~root/x.orvnimbra.deleted", "", "~root_x" },
    };
    // Looks in /root for the files that a path starting with ~root would give if the tilde were
    // taken as a home folder.
    const auto outsideAtRoot = [] (const juce::String& name) { return juce::File ("/root").getChildFile (name).exists(); };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The working directory starts empty, so a name resolved against it would leave files
        // there.
        EmptyWorkingDirectory cwd;
        const auto ext = "." + orv::presetFileExtension;
        {
            BrowserFixture f;
            const auto source = writePreset (f.folder, c.name, 0.3f);
            writePreset (f.folder, "Bank/A", 0.6f);
            const auto outsideBefore = filesOutside (f.home.get(), f.folder);
            auto& browser = f.open();

            // Duplicate: the copy lies beside the source and is what plays.
            f.select (source.getFileNameWithoutExtension());
            BrowserFixture::press (*browser.copyButton);
            f.settle();
            const auto copy = below (f.folder, juce::String (c.duplicate) + ext);
            EXPECT_TRUE (copy.existsAsFile());
            EXPECT_EQ (f.processor->getCurrentPresetPath(), copy.getFullPathName());

            // Delete: moved aside in its own folder.
            f.select (source.getFileNameWithoutExtension());
            BrowserFixture::press (*browser.deleteButton);
            BrowserFixture::press (*browser.deleteDialog->buttons[1]);
            f.settle();
            EXPECT_FALSE (source.exists());
            EXPECT_TRUE (below (f.folder, c.deleted).existsAsFile());

            // Rename of another preset to the name.
            f.select ("A");
            // Renames A to the tilde name; whether that succeeds is the case's renamed field.
            browser.presetNameEditor.setText (c.name, true);
            BrowserFixture::press (*browser.saveButton);
            if (juce::String (c.renamed).isNotEmpty())
            {
                EXPECT_TRUE (below (f.folder, juce::String (c.renamed) + ext).existsAsFile());
                EXPECT_FALSE (f.folder.getChildFile ("Bank/A" + ext).exists());
            }
            else
            {
                EXPECT_TRUE (f.folder.getChildFile ("Bank/A" + ext).existsAsFile());
                EXPECT_EQ (browser.presetNameEditor.getText(), "A");
                // A refused rename puts a message on the browser itself.
                ASSERT_NE (browser.messageDialog, nullptr); // the user is told why
                EXPECT_EQ (browser.messageDialog->getParentComponent(), &browser);
            }

            // The toolbar's save of a sound that has that name and no file.
            f.processor->setCurrentPresetPath ({});
            f.processor->setCurrentPresetName (c.name);
            PresetAccessUtility save ("PreviousSampleSavePathKey", *f.processor, f.content, f.processor->getProperties(),
                                      f.folder.getFullPathName(), orv::presetFileExtension);
            const auto proposed = save.proposedFile();
            EXPECT_EQ (proposed, below (f.folder, juce::String (c.proposed) + ext));
            save.saveChosenFile (proposed);
            EXPECT_TRUE (proposed.existsAsFile());

            // Every step kept its files inside the presets folder, leaving nothing new elsewhere
            // apart from settings.
            EXPECT_EQ (filesOutside (f.home.get(), f.folder), outsideBefore);
        }
        // Checked after the fixture is gone, so its teardown also wrote nothing into the working
        // directory.
        EXPECT_EQ (cwd.contents(), juce::StringArray());
        for (const auto* name : { "x_000.orvnimbra", "x.orvnimbra.deleted", "x.orvnimbra" })
            EXPECT_FALSE (outsideAtRoot (name)) << name;
    }
}

TEST (BrowserReopened, SelectsTheCurrentPresetWhateverChangedItMeanwhile)
{
    BrowserFixture f (true);
    const auto a = writePreset (f.folder, "Zz Reopen/A", 0.2f);
    const auto b = writePreset (f.folder, "Zz Reopen/B", 0.4f);
    const auto c = writePreset (f.folder, "Zz Reopen/C", 0.6f);
    ThemedLookAndFeel lookAndFeel { defaultPalette };
    RecordingMenu menu;
    // The bar works on the same processor, so a step made there while the browser is closed must
    // show when the browser reopens.
    PresetComponent bar (menu, lookAndFeel, *f.processor);
    bar.setBounds (0, 0, 432, 31);
    auto& browser = f.open();
    const auto close = [&]
    {
        browser.closeButton.triggerClick();
        drainMessages();
        EXPECT_EQ (browser.getParentComponent(), nullptr);
    };
    const auto reopen = [&]
    {
        browser.showOverParent();
        drainMessages();
    };

    f.select ("A");
    ASSERT_EQ (f.processor->getCurrentPresetPath(), a.getFullPathName());
    close();
    pressAndRelease (bar.getNextButton());
    drainMessages();
    ASSERT_EQ (f.processor->getCurrentPresetPath(), b.getFullPathName());
    reopen();
    EXPECT_EQ (f.list().getSelectedEntry().path, b.getFullPathName());
    // Reopening selects only the current preset and keeps no earlier selection.
    EXPECT_EQ (f.list().getSelectedEntries().size(), 1);
    EXPECT_EQ (browser.presetNameEditor.getText(), "B");

    // A choice in the preset menu loads through the processor the same way.
    close();
    // A load straight through the processor, as a menu choice makes it.
    f.processor->loadPreset (c.getFullPathName());
    reopen();
    EXPECT_EQ (f.list().getSelectedEntry().path, c.getFullPathName());
    EXPECT_EQ (browser.presetNameEditor.getText(), "C");

    // The host restores its project: no file holds that sound, so no row is picked, and save,
    // duplicate and delete have nothing to act on.
    close();
    const auto chunk = projectChunk ("Big Hall");
    // After the restore no row is picked; the three presses that follow change no file and no
    // sound, and open no question.
    f.processor->setStateInformation (chunk.getData(), (int) chunk.getSize());
    reopen();
    EXPECT_TRUE (f.list().getSelectedEntries().isEmpty());
    EXPECT_EQ (browser.presetNameEditor.getText(), "");
    const auto before = presetFilesIn (f.folder);
    const auto size = f.size();
    for (auto* button : { browser.saveButton.get(), browser.copyButton.get(), browser.deleteButton.get() })
        BrowserFixture::press (*button);
    f.settle();
    EXPECT_EQ (presetFilesIn (f.folder), before);
    EXPECT_EQ (f.size(), size);
    EXPECT_EQ (browser.deleteDialog, nullptr);
}

TEST (PresetNames, TheNetworkAndThemeSavesKeepANameWithATildeInTheChosenFolder)
{
    ScopedTempHome home;
    EmptyWorkingDirectory cwd;
    const auto folder = home.get().getChildFile ("chosen");
    folder.createDirectory();
    for (const auto* typed : { "~Net", "~", "~root" })
    {
        SCOPED_TRACE (typed);
        juce::File written;
        // The writer only records the target it is handed and reports success, so the test sees
        // where the save would write.
        orv::saveWithExtension (below (folder, typed), "orvnimbraparam", {}, [&] (const juce::File& target)
                                {
                                    written = target;
                                    return juce::Result::ok();
                                });
        EXPECT_EQ (written, below (folder, juce::String (typed) + ".orvnimbraparam"));
        // The tilde name stays a direct child of the chosen folder.
        EXPECT_EQ (written.getParentDirectory(), folder);
    }
    // childFileOf refuses empty, dot, double dot and slashed names with an empty File.
    for (const auto* name : { "", ".", "..", "a/b" })
        EXPECT_EQ (orv::childFileOf (folder, name), juce::File()) << name;
    EXPECT_EQ (cwd.contents(), juce::StringArray());
}
