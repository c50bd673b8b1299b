#include "BrowserTestSupport.h"
#include "PresetTestSupport.h"

#include "browser/PresetComponent.h"
#include "core/PresetFileAccess.h"
#include "core/XmlText.h"
#include "editor/DelayTimeEditor.h"
#include "editor/OrvColourDialog.h"
#include "editor/OrvColourThemeText.h"
#include "editor/OrvPresetPopupMenu.h"

#include <gtest/gtest.h>

namespace
{
struct NoColours : IColourChanged
{
    void colourChanged (orv::ColourTheme) override {}
};

// The presets folder as a user keeps it for years: ties of case and number, an upper-case
// extension, hidden things, a link to a folder elsewhere, links that lead round.
struct FolderFixture : PresetFixture
{
    FolderFixture()
    {
        for (const char* name : { "Bass", "pad 2", "Pad 10", "Pad 9", "X", "x", "Sub/Deep", "Sub/default", "A/default", ".Hidden",
                                  ".hid/In" })
            addPreset (juce::String (name) + ".orvnimbra");
        addPreset ("Upper.ORVNIMBRA");
        const auto elsewhere = home.get().getChildFile ("elsewhere");
        addPreset (elsewhere.getChildFile ("Ext.orvnimbra").getFullPathName());
        elsewhere.createSymbolicLink (presets.getChildFile ("Linked"), true);
        presets.createSymbolicLink (presets.getChildFile ("Loop"), true);
        presets.getParentDirectory().createSymbolicLink (presets.getChildFile ("Up"), true);
        presets.getChildFile ("Sub").createSymbolicLink (presets.getChildFile ("Sub/Back"), true);
    }

    // The rule's answer, worked out by hand: hidden entries and what the links lead round to are
    // left out, the extension in any case counts, natural order ignoring case, exact on a tie.
    juce::StringArray expected() const
    {
        juce::StringArray paths;
        for (const char* name : { "A/default.orvnimbra", "Bass.orvnimbra", "Linked/Ext.orvnimbra", "pad 2.orvnimbra", "Pad 9.orvnimbra",
                                  "Pad 10.orvnimbra", "Sub/Deep.orvnimbra", "Sub/default.orvnimbra", "Upper.ORVNIMBRA", "X.orvnimbra",
                                  "x.orvnimbra" })
            paths.add (presets.getChildFile (name).getFullPathName());
        return paths;
    }
};

juce::StringArray pathsOf (const juce::Array<PresetListEntry>& rows)
{
    juce::StringArray paths;
    for (const auto& row : rows)
        paths.add (row.path);
    return paths;
}

// The browser over a content the size of the editor's, listing the processor's presets folder.
struct BrowserOver
{
    explicit BrowserOver (OrvCore& core)
    {
        content.setSize (1314, 1000);
        browser = std::make_unique<OrvPresetBrowserComponent> (content, core, core.getProperties(), core.getPresetsFolder());
        browser->showOverParent();
        settle();
    }
    ~BrowserOver()
    {
        browser.reset();
        drainMessages();
    }
    void settle()
    {
        EXPECT_TRUE (waitUntil ([this] { return ! browser->presetListBox->isLoading(); }));
        browser->timerCallback();
        drainMessages();
    }
    OrvPresetListBox& list() { return *browser->presetListBox; }

    DefaultFaces faces;
    juce::Component content;
    std::unique_ptr<OrvPresetBrowserComponent> browser;
};
} // namespace

TEST (PresetFolderWalk, EveryReaderListsTheSameFilesInTheSameOrder)
{
    FolderFixture f;
    const auto expected = f.expected();

    // The browser's list.
    {
        BrowserOver b (*f.core);
        EXPECT_EQ (pathsOf (b.list().allEntries), expected);
    }

    // The arrows, from before the first file to past the last.
    f.core->setCurrentPresetPath ({});
    f.core->setCurrentPresetName ("Nothing Here");
    juce::StringArray stepped;
    for (int i = 0; i < expected.size() + 2; ++i)
    {
        loadAdjacentPreset (*f.core, true, +1);
        stepped.addIfNotAlreadyThere (f.core->getCurrentPresetPath());
    }
    EXPECT_EQ (stepped, expected);

    // The preset menu: a folder's own files, then its sub-folders, each in the same order.
    {
        NoColours colours;
        juce::Component content;
        OrvPresetPopupMenu menu (*f.core, content, colours, [] { return orv::defaultColourTheme; });
        menu.createMenu();
        juce::StringArray listed;
        for (const auto& [id, path] : menu.getPresetPaths())
            listed.add (path);
        juce::StringArray menuOrder;
        for (const char* name : { "Bass.orvnimbra", "pad 2.orvnimbra", "Pad 9.orvnimbra", "Pad 10.orvnimbra", "Upper.ORVNIMBRA",
                                  "X.orvnimbra", "x.orvnimbra", "A/default.orvnimbra", "Linked/Ext.orvnimbra", "Sub/Deep.orvnimbra",
                                  "Sub/default.orvnimbra" })
            menuOrder.add (f.presets.getChildFile (name).getFullPathName());
        EXPECT_EQ (listed, menuOrder);
    }

    // The bank built from the folder.
    f.core->getProperties().buildBankFromPresetsFolder();
    const auto bank = orv::parseXmlFile (f.core->getProperties().getBankFile());
    ASSERT_NE (bank, nullptr);
    juce::StringArray banked;
    for (auto* entry : bank->getChildIterator())
        banked.add (f.presets.getChildFile (entry->getStringAttribute ("path")).getFullPathName());
    EXPECT_EQ (banked, expected);

    // The default preset a new processor opens with: the first "default" in that order.
    OrvCore next;
    EXPECT_EQ (next.getCurrentPresetPath(), f.presets.getChildFile ("A/default.orvnimbra").getFullPathName());
}

namespace
{
// A preset written straight into place: the framework's replaceWithText goes through a copy named
// "<name>_temp<hex>", which a long name would not fit.
juce::File writeDirectly (const juce::File& folder, const juce::String& relativeWithoutExtension, float size)
{
    const auto file = below (folder, relativeWithoutExtension + ".orvnimbra");
    file.getParentDirectory().createDirectory();
    juce::FileOutputStream out (file);
    if (out.openedOk())
        out << presetText (size);
    return file;
}
} // namespace

TEST (PresetNames, ALeadingDotIsRefusedWithAReasonLikeASeparator)
{
    for (const char* typed : { ".Pad", ". Pad", "..Pad", "sub/Pad" })
    {
        SCOPED_TRACE (typed);
        TwoPresets s;
        const auto before = folderContents (s.f.home.get());
        s.saveWithName (typed);
        EXPECT_EQ (folderContents (s.f.home.get()), before);
        EXPECT_EQ (s.f.browser->presetNameEditor.getText(), "A");
        EXPECT_TRUE (s.message().startsWith ("A preset name cannot")) << s.message();
    }
    // The proposed names already follow the rule: a host's ".Pad" is proposed as "Pad".
    EXPECT_EQ (orv::legalFileStem (".Pad", "Preset"), "Pad");
}

TEST (BrowserFailures, ARenameTheFileSystemRefusesSaysWhyAndKeepsTheName)
{
    TwoPresets s;
    const auto before = folderContents (s.f.home.get());
    const auto tooLong = juce::String::repeatedString ("n", 300);
    s.saveWithName (tooLong);
    EXPECT_EQ (folderContents (s.f.home.get()), before);
    EXPECT_EQ (s.f.browser->presetNameEditor.getText(), "A");
    EXPECT_EQ (s.f.processor->getCurrentPresetPath(), s.a.getFullPathName());
    EXPECT_TRUE (s.message().contains ("could not be renamed")) << s.message();
    EXPECT_TRUE (s.message().contains ("too long")) << s.message();
}

TEST (BrowserFailures, AMetadataRewriteThatFailsIsToldAndTheFieldsShowTheFile)
{
    // A folder where the file was read stops root too. A long name is no failure: the copy
    // written beside the file has a short name of its own.
    // Long enough that a copy named after it ("<name>_temp<hex>") would not fit: written directly.
    const auto longName = juce::String::repeatedString ("m", 235);
    for (const bool folderInPlace : { true, false })
    {
        SCOPED_TRACE (folderInPlace ? "a folder in the file's place" : "a long name");
        TwoPresets s;
        juce::File file = s.a;
        if (! folderInPlace)
        {
            file = writeDirectly (s.f.folder, "Bank/" + longName, 0.4f);
            ASSERT_TRUE (file.existsAsFile());
            s.f.reload (true);
            s.f.select (longName);
        }
        auto& info = *s.f.browser->presetInfo;
        info.authorEditor.setText ("Ann", true);
        drainMessages();
        ASSERT_TRUE (info.anyEdited());
        if (folderInPlace)
        {
            // Between the typing and the save.
            ASSERT_TRUE (s.a.deleteFile());
            ASSERT_TRUE (s.a.createDirectory());
        }
        s.f.browser->saveSelectedPreset();
        drainMessages();
        if (folderInPlace)
        {
            // Found before the write: what stands there now is no preset it could change.
            EXPECT_TRUE (s.message().contains ("was not changed")) << s.message();
            EXPECT_TRUE (s.message().contains ("\"A\"")) << s.message();
            EXPECT_EQ (info.authorEditor.getText(), ""); // what the file holds: nothing
        }
        else
        {
            EXPECT_EQ (s.message(), "");
            EXPECT_EQ (orv::parseXmlFile (file)->getStringAttribute ("author"), "Ann");
            EXPECT_EQ (info.authorEditor.getText(), "Ann");
        }
    }
}

TEST (BrowserFailures, AFavouriteThatCannotBeWrittenIsToldAndTheStarShowsTheFile)
{
    TwoPresets s;
    const auto favourites = s.f.list().getFavouritesFile();
    favourites.deleteFile();
    // A folder where the file belongs, with something in it: not even root replaces that.
    ASSERT_TRUE (favourites.getChildFile ("kept").create().wasOk());
    const int row = s.f.rowOf ("B");
    s.f.list().cellClicked (row, OrvPresetListBox::favouriteColumn, mouseAt (s.f.list()));
    drainMessages();
    EXPECT_FALSE (s.f.list().shownEntries[row].favourite);
    EXPECT_TRUE (s.message().contains ("favourites could not be saved")) << s.message();
    EXPECT_TRUE (favourites.isDirectory());
}

TEST (BrowserFailures, ADeleteThatFailsAfterYesIsToldAndTheRowStays)
{
    TwoPresets s;
    // Put aside under "<name>.deleted": a name one byte too long for that.
    const auto longName = juce::String::repeatedString ("d", 255 - 10 - 2);
    const auto file = writeDirectly (s.f.folder, "Bank/" + longName, 0.4f);
    ASSERT_TRUE (file.existsAsFile());
    s.f.reload (true);
    s.f.select (longName);
    BrowserFixture::press (*s.f.browser->deleteButton);
    ASSERT_NE (s.f.browser->deleteDialog, nullptr);
    BrowserFixture::press (*s.f.browser->deleteDialog->buttons[1]);
    s.f.settle();
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_GE (s.f.rowOf (longName), 0);
    EXPECT_TRUE (s.message().contains ("was not deleted")) << s.message();
    EXPECT_TRUE (s.message().contains ("too long")) << s.message();
}

TEST (BrowserFailures, OpenFolderWithoutAFileBrowserSaysWhereTheFolderIs)
{
    const struct
    {
        const char* opener;
        bool told;
    } cases[] = { { "no-such-opener-anywhere", true }, { "false", true }, { "true", false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.opener);
        TwoPresets s;
        s.f.browser->folderRevealer.opener = c.opener;
        s.f.browser->openFolderButton.triggerClick();
        if (c.told)
        {
            EXPECT_TRUE (waitUntil ([&] { return s.message().isNotEmpty(); }, 15000));
            EXPECT_TRUE (s.message().contains ("No file browser could be started")) << s.message();
            EXPECT_TRUE (s.message().contains (s.f.folder.getFullPathName())) << s.message();
        }
        else
        {
            EXPECT_TRUE (waitUntil ([&] { return ! s.f.browser->folderRevealer.isWatching(); }, 15000));
            EXPECT_EQ (s.message(), "");
        }
    }

    // The preset menu's "Show Presets Folder..." tells it over the editor's content.
    PresetFixture p;
    NoColours colours;
    juce::Component content;
    content.setSize (1314, 1000);
    OrvPresetPopupMenu menu (*p.core, content, colours, [] { return orv::defaultColourTheme; });
    menu.folderRevealer.opener = "no-such-opener-anywhere";
    menu.createMenu();
    menu.menuItemChosen (OrvPresetPopupMenu::showPresetsFolderId);
    ASSERT_NE (menu.getMessage(), nullptr);
    EXPECT_EQ (menu.getMessage()->getParentComponent(), &content);
    EXPECT_TRUE (menu.getMessage()->message.contains (p.presets.getFullPathName()));
}

namespace
{
// The processes whose parent is this one and that have ended without being collected, as
// "pid (name)": whatever left one behind shows by its name.
juce::StringArray zombieChildren()
{
    juce::StringArray zombies;
    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
    {
        const auto stat = entry.getFile().getChildFile ("stat").loadFileAsString();
        // pid (name) state ppid ...: the name may hold blanks and brackets, so read after its end.
        const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false).trim(), " ", "");
        if (fields.size() >= 2 && fields[0] == "Z" && fields[1].getIntValue() == (int) ::getpid())
            zombies.add (stat.upToLastOccurrenceOf (")", true, false));
    }
    return zombies;
}

bool processHasEnded (int pid)
{
    const auto stat = juce::File ("/proc/" + juce::String (pid) + "/stat").loadFileAsString();
    return stat.isEmpty() || stat.fromLastOccurrenceOf (")", false, false).trim().startsWith ("Z");
}
} // namespace

// A file browser that stays open for as long as the user keeps it (some openers run that long)
// outlasts the watch, or the editor that started it; when it finally ends, it leaves nothing
// uncollected in the host.
TEST (BrowserFailures, AnOpenerThatRunsOnLeavesNoZombieInTheHost)
{
    const struct
    {
        const char* name;
        bool editorCloses; // else the watch ends while the opener runs
    } cases[] = { { "editor closes", true }, { "watch ends", false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TwoPresets s;
        const auto pidFile = s.f.home.get().getChildFile ("opener.pid");
        const auto release = s.f.home.get().getChildFile ("opener.release");
        const auto opener = s.f.home.get().getChildFile ("stays-open");
        opener.replaceWithText ("#!/bin/sh\necho $$ > '" + pidFile.getFullPathName() + "'\nwhile [ ! -e '"
                                    + release.getFullPathName()
                                    + "' ]; do sleep 0.02; done\n",
                                false, false, "\n");
        opener.setExecutePermission (true);
        s.f.browser->folderRevealer.opener = opener.getFullPathName();
        s.f.browser->folderRevealer.watchMs = 300;

        s.f.browser->openFolderButton.triggerClick();
        ASSERT_TRUE (waitUntil ([&] { return pidFile.loadFileAsString().trim().getIntValue() > 0; }));
        const int pid = pidFile.loadFileAsString().trim().getIntValue();

        if (c.editorCloses)
            s.f.browser.reset();
        else
            ASSERT_TRUE (waitUntil ([&] { return ! s.f.browser->folderRevealer.isWatching(); }));
        ASSERT_FALSE (processHasEnded (pid)) << "the opener was stopped: it is the user's file browser";

        release.create();
        EXPECT_TRUE (waitUntil ([&] { return processHasEnded (pid); }));
        EXPECT_TRUE (waitUntil ([] { return zombieChildren().isEmpty(); }, 2000)) << "uncollected: " << zombieChildren().joinIntoString (", ");
        if (! c.editorCloses)
            EXPECT_EQ (s.message(), "") << "an opener that ran past the watch has opened";
    }
}

namespace
{
// A project's chunk whose sound came from the preset of that name, with one knob turned after.
juce::MemoryBlock tweakedChunkOf (const juce::File& preset, float tweakedSize)
{
    OrvCore other;
    other.loadPreset (preset.getFullPathName());
    other.getParams().getParameter ("size")->setValueNotifyingHost (tweakedSize);
    juce::MemoryBlock chunk;
    other.getStateInformation (chunk);
    return chunk;
}
} // namespace

TEST (RestoredPreset, TheArrowsStepFromThePresetOfTheRestoredName)
{
    PresetFixture f;
    const auto a = f.addPreset ("Bank/A.orvnimbra", 0.2f);
    const auto b = f.addPreset ("Bank/B.orvnimbra", 0.4f);
    const auto c = f.addPreset ("Bank/C.orvnimbra", 0.6f);
    const auto chunk = tweakedChunkOf (b, 0.9f);

    for (const int step : { +1, -1 })
    {
        SCOPED_TRACE (step);
        f.core->loadPreset (a.getFullPathName());
        f.core->setStateInformation (chunk.getData(), (int) chunk.getSize());
        ASSERT_EQ (f.core->getCurrentPresetName(), "B");
        ASSERT_EQ (f.core->getCurrentPresetPath(), "");
        loadAdjacentPreset (*f.core, true, step);
        EXPECT_EQ (f.core->getCurrentPresetPath(), (step > 0 ? c : a).getFullPathName());
    }

    // A name no file has: the arrows start from the top as before.
    f.core->setCurrentPresetPath ({});
    f.core->setCurrentPresetName ("Nowhere");
    loadAdjacentPreset (*f.core, true, +1);
    EXPECT_EQ (f.core->getCurrentPresetPath(), a.getFullPathName());
}

TEST (RestoredPreset, TheBrowserShowsItsRowWithoutLoadingItAndASaveRenamesNothing)
{
    PresetFixture f;
    f.addPreset ("Bank/A.orvnimbra", 0.2f);
    const auto b = f.addPreset ("Bank/B.orvnimbra", 0.4f);
    const auto chunk = tweakedChunkOf (b, 0.9f);
    f.core->setStateInformation (chunk.getData(), (int) chunk.getSize());
    ASSERT_NEAR (f.sizeValue(), 0.9f, 1e-4f);
    const auto presetFiles = [&f]
    {
        auto files = f.relativeFiles();
        files.erase ("favorite.txt");
        return files;
    };
    const auto before = presetFiles();

    BrowserOver over (*f.core);
    auto& browser = *over.browser;
    EXPECT_EQ (over.list().getSelectedEntry().path, b.getFullPathName());
    EXPECT_EQ (browser.presetNameEditor.getText(), "B");
    for (auto* button : { browser.saveButton.get(), browser.copyButton.get(), browser.deleteButton.get() })
        EXPECT_TRUE (button->isVisible());
    // The restored tweak stays: the file was not loaded over it.
    EXPECT_NEAR (f.sizeValue(), 0.9f, 1e-4f);
    EXPECT_EQ (f.core->getCurrentPresetPath(), "");

    BrowserFixture::press (*browser.saveButton);
    EXPECT_EQ (presetFiles(), before);
    EXPECT_NEAR (f.sizeValue(), 0.9f, 1e-4f);
    EXPECT_EQ (f.core->getCurrentPresetPath(), "");

    // Closed and opened again, as after a reload: still that row, still nothing loaded.
    browser.closeWindow();
    browser.showOverParent();
    drainMessages();
    EXPECT_EQ (over.list().getSelectedEntry().path, b.getFullPathName());
    EXPECT_NEAR (f.sizeValue(), 0.9f, 1e-4f);
}

// Runs `check (fixture, editor, suffix)` on the editor opened at scales 0.6 and 1.0, each in the
// default and the white palette; `suffix` ("0_6", "1_0-white", ...) names its pictures.
template <typename Check>
void atTwoScalesAndTwoPalettes (Check&& check)
{
    for (const auto* scale : { "0.6", "1.0" })
        for (const bool white : { false, true })
        {
            SCOPED_TRACE (juce::String (scale) + (white ? " white" : " default"));
            EditorFixture fixture (scale);
            // Stored as the user's choice: the editor applies it on opening and again on its
            // track-colour poll, which would undo a theme only handed to the open editor.
            if (white)
                fixture.processor->getProperties().setSetting (orv::colourThemeSettingKey,
                                                               orv::coloursToText (orv::whiteColourTheme));
            auto& editor = fixture.open();
            check (fixture, editor, juce::String (scale).replaceCharacter ('.', '_') + (white ? "-white" : ""));
        }
}

// "Show Presets Folder..." where no file browser can be started, as the editor shows it.
TEST (PresetBarMessages, NoFileBrowserIsToldOverTheEditorAtTwoScalesAndTwoPalettes)
{
    atTwoScalesAndTwoPalettes ([] (EditorFixture&, auto& editor, const juce::String& suffix)
    {
        auto& content = editor.getContent();
        auto& menu = content.getPresetMenu();
        menu.folderRevealer.opener = "no-such-opener-anywhere";
        menu.menuItemChosen (OrvPresetPopupMenu::showPresetsFolderId);
        drainMessages();
        ASSERT_NE (menu.getMessage(), nullptr);
        EXPECT_EQ (menu.getMessage()->getParentComponent(), &content);
        EXPECT_TRUE (content.getLocalBounds().contains (menu.getMessage()->getBounds()));
        writePng (editor.createComponentSnapshot (editor.getLocalBounds()), "preset-bar-message-no-file-browser-" + suffix + ".png");
    });
}

// A theme or delay-network setting that cannot be written is told, over its panel, with why.
TEST (SaveFailures, TheThemeAndNetworkSavesSayWhyAtTwoScalesAndTwoPalettes)
{
    atTwoScalesAndTwoPalettes ([] (EditorFixture& w, auto& editor, const juce::String& suffix)
    {
        auto& menu = editor.getContent().getPresetMenu();
        const auto tooLong = w.home.get().getChildFile (juce::String::repeatedString ("t", 300));

        auto& colours = *menu.getColourDialog();
        menu.menuItemChosen (OrvPresetPopupMenu::showColourDialogId);
        colours.saveChosen (tooLong);
        drainMessages();
        ASSERT_NE (colours.message, nullptr);
        EXPECT_EQ (colours.message->getParentComponent(), &colours);
        EXPECT_TRUE (colours.message->message.contains ("too long")) << colours.message->message;
        writePng (editor.createComponentSnapshot (editor.getLocalBounds()), "colour-dialog-save-failed-" + suffix + ".png");
        colours.close();

        auto& network = *menu.getDelayTimeEditor();
        network.showOnParent();
        network.saveChosen (tooLong);
        drainMessages();
        ASSERT_NE (network.message, nullptr);
        EXPECT_EQ (network.message->getParentComponent(), &network);
        EXPECT_TRUE (network.message->message.contains ("too long")) << network.message->message;
        writePng (editor.createComponentSnapshot (editor.getLocalBounds()), "delay-network-save-failed-" + suffix + ".png");
        network.close();
    });
}

// A setting file the delay-network editor cannot take changes nothing in it and is told, over its
// panel, with what is wrong: a preset chosen in its place, a file cut short, an XML error at a line.
TEST (LoadFailures, TheNetworkEditorSaysWhatIsWrongWithASettingFileAtTwoScalesAndTwoPalettes)
{
    atTwoScalesAndTwoPalettes ([] (EditorFixture& w, auto& editor, const juce::String& suffix)
    {
        const auto folder = w.home.get().getChildFile ("settings");
        ASSERT_TRUE (folder.createDirectory());
        const struct
        {
            const char* name;
            const char* text;
            const char* reason;
        } cases[] = {
            { "A Preset", "<orv version=\"3\">\n  <program size=\"0.5\"/>\n</orv>\n", "not a setting file" },
            { "Cut Short", "<orv>\n  <customreverbsettings name=\"Hall\" delay00=\"12", "cut short" },
            { "Hand Edited", "<orv>\n  <customreverbsettings\n    name=\"Bass & Drums\"/>\n</orv>\n", "XML error at line 3" },
            { "Nothing", "", "the file is empty" },
        };
        auto& network = *editor.getContent().getPresetMenu().getDelayTimeEditor();
        network.showOnParent();
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            const auto file = folder.getChildFile (juce::String (c.name) + "." + orv::customSettingFileExtension);
            {
                juce::FileOutputStream out (file);
                ASSERT_TRUE (out.openedOk());
                out.writeText (c.text, false, false, nullptr);
            }
            const auto before = network.workingSetting;
            const auto name = network.nameEditor.getText();
            network.loadChosen (file);
            drainMessages();
            EXPECT_EQ (network.workingSetting, before);
            EXPECT_EQ (network.nameEditor.getText(), name);
            ASSERT_NE (network.message, nullptr);
            EXPECT_EQ (network.message->getParentComponent(), &network);
            EXPECT_EQ (network.message->message, "The setting \"" + juce::String (c.name) + "\" was not loaded: " + c.reason + ".");
            writePng (editor.createComponentSnapshot (editor.getLocalBounds()),
                      "delay-network-load-failed-" + juce::String (c.name).toLowerCase().replaceCharacter (' ', '-') + "-" + suffix + ".png");
            network.message.reset();
        }
        network.close();
    });
}
