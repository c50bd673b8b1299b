#include "BrowserTestSupport.h"
#include "EditorTestSupport.h"

#include "browser/ToolbarComponent.h"
#include "editor/DelayTimeEditor.h"
#include "editor/OrvColourDialog.h"
#include "editor/OrvColourThemeText.h"
#include "editor/OrvPresetPopupMenu.h"
#include "EditorOnScreen.h"
#include "support/FileSizeLimit.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
// Every file below a folder (hidden ones too), for seeing that nothing appeared elsewhere.
std::set<juce::String> filesBelow (const juce::File& folder, bool recursive)
{
    std::set<juce::String> files;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, recursive, "*", juce::File::findFiles, juce::File::FollowSymlinks::no))
        files.insert (entry.getFile().getFullPathName());
    return files;
}
} // namespace

TEST (SaveDialogsOnScreen, ATypedNameIsAFileInTheShownFolderOrIsRefusedWithAMessage)
{
    EditorOnScreen screen;
    auto& content = screen.editor.getContent();
    auto& menu = content.getPresetMenu();
    ASSERT_NE (menu.getDelayTimeEditor(), nullptr);
    ASSERT_NE (menu.getColourDialog(), nullptr);

    struct Dialog
    {
        const char* name;
        const char* extension;
        std::function<void()> show;        // the panel that holds the SAVE button, where there is one
        std::function<juce::Component&()> saveButton;
        std::function<OrvSaveDialog*()> current;
        std::function<void()> close;
    };
    auto& toolbar = content.getToolbar();
    auto& network = *menu.getDelayTimeEditor();
    auto& colours = *menu.getColourDialog();
    const Dialog dialogs[] = {
        { "preset", ".orvnimbra", [] {}, [&]() -> juce::Component& { return toolbar.getSavePresetButton(); },
          [&] { return toolbar.getPresetAccess().getSaveDialog(); }, [] {} },
        { "delay network", ".orvnimbraparam", [&] { network.showOnParent(); }, [&]() -> juce::Component& { return *network.saveButton; },
          [&] { return network.saveDialog.get(); }, [&] { network.close(); } },
        { "colour theme", ".orvnimbracolor", [&] { menu.menuItemChosen (OrvPresetPopupMenu::showColourDialogId); },
          [&]() -> juce::Component& { return *colours.saveButton; }, [&] { return colours.saveDialog.get(); }, [&] { colours.close(); } },
    };

    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    for (const auto& dialog : dialogs)
        for (const char* typed : { "~Pad", "~", "~x/y" })
        {
            SCOPED_TRACE (juce::String (dialog.name) + " <- " + typed);
            const auto homeBefore = filesBelow (home, true);
            const auto rootBefore = filesBelow (juce::File ("/"), false);
            const auto cwdBefore = filesBelow (cwd, false);

            // A press on SAVE opens a new dialog; pressed again if the press was lost on a busy machine.
            dialog.show();
            pumpMessages (50);
            auto* const before = dialog.current();
            const auto opened = [&]
            {
                auto* now = dialog.current();
                return now != before && now != nullptr && now->getDialogBox() != nullptr && now->getDialogBox()->isShowing();
            };
            for (int attempt = 0; attempt < 3 && ! opened(); ++attempt)
            {
                screen.click (dialog.saveButton());
                waitUntil (opened, 5000);
            }
            ASSERT_TRUE (opened());
            auto* save = dialog.current();
            auto& box = *save->getDialogBox();
            auto* browser = descendantOf<juce::FileBrowserComponent> (box);
            ASSERT_NE (browser, nullptr);
            const auto shown = browser->getRoot();
            ASSERT_NE (save->getNameField(), nullptr);
            ASSERT_NE (save->getSaveButton(), nullptr);
            // Save lies inside what shows the dialog, so a person can reach it.
            auto& holder = *box.getParentComponent();
            EXPECT_TRUE (holder.getLocalBounds().contains (holder.getLocalArea (save->getSaveButton(), save->getSaveButton()->getLocalBounds())));

            // As a person would: click into the field and type; when the keys went elsewhere (the
            // display's focus moved meanwhile), click again and retype.
            bool typedIn = false;
            for (int attempt = 0; attempt < 3 && ! typedIn; ++attempt)
            {
                screen.click (*save->getNameField());
                waitUntil ([&] { return save->getNameField()->hasKeyboardFocus (false); }, 2000);
                EditorOnScreen::selectAll();
                EditorOnScreen::type (typed);
                typedIn = waitUntil ([&] { return save->getNameField()->getText() == typed; }, 3000);
            }
            ASSERT_TRUE (typedIn) << save->getNameField()->getText();
            const juce::File expected (shown.getFullPathName() + "/" + typed + dialog.extension);
            const bool refused = juce::String (typed).contains ("/");
            const auto answered = [&]
            {
                return refused ? save->getMessage() != nullptr && save->getMessage()->isShowing() : expected.existsAsFile();
            };
            // Save pressed, and pressed again if a busy machine lost the press (the dialog is still up).
            for (int attempt = 0; attempt < 3 && ! answered(); ++attempt)
            {
                if (attempt > 0 && ! box.isShowing())
                    break;
                screen.click (*save->getSaveButton());
                waitUntil (answered, 5000);
            }

            if (refused)
            {
                ASSERT_TRUE (answered());
                EXPECT_TRUE (save->getMessage()->message.contains ("There is no folder \"~x\"")) << save->getMessage()->message;
                EXPECT_TRUE (box.isShowing()); // open for another try
                writePng (screen.editor.createComponentSnapshot (screen.editor.getLocalBounds()),
                          juce::String ("save-dialog-refused-") + juce::String (dialog.name).replaceCharacter (' ', '-') + ".png");
                screen.click (*save->getMessage()->buttons[0]);
                box.exitModalState (0);
            }
            else
            {
                EXPECT_TRUE (waitUntil (answered, 10000)) << expected.getFullPathName();
            }
            // Whatever happened, the next dialog starts with this one gone.
            if (box.isCurrentlyModal())
                box.exitModalState (0);
            pumpMessages (100);

            // Nothing appeared anywhere but the file in the shown folder.
            auto homeAfter = filesBelow (home, true);
            if (! refused)
                homeAfter.erase (expected.getFullPathName());
            for (const auto& file : homeAfter)
                if (homeBefore.count (file) == 0 && ! file.endsWith (".xml")) // the settings file
                    ADD_FAILURE() << "appeared: " << file;
            EXPECT_EQ (filesBelow (juce::File ("/"), false), rootBefore);
            EXPECT_EQ (filesBelow (cwd, false), cwdBefore);
            expected.deleteFile();
            dialog.close();
            pumpMessages (50);
        }
}

// The disk has no room for a preset saved over another: the user types the name into the
// toolbar's save dialog, presses Save, answers OK to the replace question, and is told in the dialog,
// which stays open for another try, that the preset was not saved and why. The preset on disk and
// the name in the preset bar stay as they were. (A file-size limit stands in for the full disk.)
TEST (SaveDialogsOnScreen, APresetSaveThatDoesNotFitIsToldInTheOpenDialogAndTheBarKeepsItsName)
{
    const struct
    {
        const char* scale;
        const Palette& palette;
    } looks[] = { { "1.0", defaultPalette }, { "0.6", defaultPalette }, { "1.0", whitePalette }, { "0.6", whitePalette } };
    for (const auto& look : looks)
    {
        const auto name = juce::String (look.palette.name).toLowerCase() + "-" + look.scale;
        SCOPED_TRACE (name);
        juce::File keep;
        juce::MemoryBlock kept;
        EditorOnScreen screen (look.scale, [&] (OrvCore& core)
                               {
                                   core.getProperties().setSetting (orv::colourThemeSettingKey, orv::coloursToText (*look.palette.theme));
                                   const juce::File presets (core.getPresetsFolder());
                                   keep = presets.getChildFile ("Keep.orvnimbra");
                                   ASSERT_TRUE (core.savePreset (keep.getFullPathName()));
                                   ASSERT_TRUE (keep.loadFileAsData (kept));
                                   ASSERT_TRUE (core.savePreset (presets.getChildFile ("Before.orvnimbra").getFullPathName()));
                               });
        auto& content = screen.editor.getContent();
        auto& toolbar = content.getToolbar();
        auto& bar = toolbar.getPresetBar();
        ASSERT_TRUE (waitUntil ([&] { return bar.getPresetName() == "Before"; }, 5000));
        auto& undo = screen.fixture.processor->getParams().undoManager;
        const auto undoSteps = undo.getUndoDescriptions();
        const auto filesBefore = filesBelow (keep.getParentDirectory(), true);

        // The save icon, pressed again if a busy machine lost the press.
        const auto opened = [&]
        {
            auto* dialog = toolbar.getPresetAccess().getSaveDialog();
            return dialog != nullptr && dialog->getDialogBox() != nullptr && dialog->getDialogBox()->isShowing();
        };
        for (int attempt = 0; attempt < 3 && ! opened(); ++attempt)
        {
            screen.click (toolbar.getSavePresetButton());
            waitUntil (opened, 5000);
        }
        ASSERT_TRUE (opened());
        auto& save = *toolbar.getPresetAccess().getSaveDialog();
        auto& box = *save.getDialogBox();

        bool typedIn = false;
        for (int attempt = 0; attempt < 3 && ! typedIn; ++attempt)
        {
            screen.click (*save.getNameField());
            waitUntil ([&] { return save.getNameField()->hasKeyboardFocus (false); }, 2000);
            EditorOnScreen::selectAll();
            EditorOnScreen::type ("Keep");
            typedIn = waitUntil ([&] { return save.getNameField()->getText() == "Keep"; }, 3000);
        }
        ASSERT_TRUE (typedIn) << save.getNameField()->getText();

        // Save: the file is there, so the question comes, in a window of its own.
        const auto question = []
        {
            return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
        };
        for (int attempt = 0; attempt < 3 && question() == nullptr; ++attempt)
        {
            screen.click (*save.getSaveButton());
            waitUntil ([&] { return question() != nullptr && question()->isShowing(); }, 5000);
        }
        auto* alert = question();
        ASSERT_NE (alert, nullptr);
        EXPECT_EQ (alert->getName(), PresetAccessUtility::dialogTitle);

        // OK (Return, the question's key for it: the editor's test window stays above the question's
        // own window on this display), with no room left for the file.
        const auto told = [&] { return save.getMessage() != nullptr && save.getMessage()->isShowing(); };
        {
            ScopedFileSizeLimit limit (1024);
            if (! limit.took())
                GTEST_SKIP() << "this system takes no file-size limit";
            ASSERT_TRUE (waitUntil ([&] { return x11test::windowOf (*alert) != 0; }, 5000));
            for (int attempt = 0; attempt < 3 && ! told(); ++attempt)
            {
                if (question() == nullptr)
                    break;
                XSetInputFocus (x11test::display(), x11test::windowOf (*alert), RevertToParent, 0L);
                XFlush (x11test::display());
                waitUntil ([&]
                           {
                               auto* focused = juce::Component::getCurrentlyFocusedComponent();
                               return focused == alert || (focused != nullptr && alert->isParentOf (focused));
                           },
                           2000);
                x11test::key (XK_Return);
                waitUntil (told, 5000);
            }
        }
        ASSERT_TRUE (told());
        EXPECT_EQ (save.getMessage()->message, "The preset \"Keep\" was not saved: the file would be larger than the system allows.");
        EXPECT_TRUE (box.isShowing()); // open for another try
        EXPECT_TRUE (box.isCurrentlyModal (false));

        // What is on disk, and so what shows: the old preset whole, nothing beside it, the bar's
        // name, the current preset and the undo history as they were.
        juce::MemoryBlock after;
        keep.loadFileAsData (after);
        EXPECT_EQ (after, kept);
        EXPECT_EQ (filesBelow (keep.getParentDirectory(), true), filesBefore);
        pumpMessages (100);
        EXPECT_EQ (bar.getPresetName(), "Before");
        EXPECT_EQ (screen.fixture.processor->getCurrentPresetName(), "Before");
        EXPECT_TRUE (screen.fixture.processor->getCurrentPresetPath().endsWith ("/Before.orvnimbra"));
        EXPECT_EQ (undo.getUndoDescriptions(), undoSteps);
        writePng (screen.editor.createComponentSnapshot (screen.editor.getLocalBounds()), "save-failed-in-dialog-" + name + ".png");

        // OK on the message, then Cancel: the dialog goes, nothing was saved.
        screen.click (*save.getMessage()->buttons[0]);
        EXPECT_TRUE (waitUntil ([&] { return ! told(); }, 5000));
        box.exitModalState (0);
        pumpMessages (100);
        EXPECT_EQ (filesBelow (keep.getParentDirectory(), true), filesBefore);
    }
}

// The disk has no room for a preset's details: the user picks the preset in the browser, clicks
// into the author field, types, presses the save icon and is told the details were not saved. What
// they typed stays in the field, the save icon stays lit, and the file stays as it was; once there
// is room again the same press saves it. (A file-size limit stands in for the full disk, as the
// fault showed in a host on a full disk.)
TEST (SaveDialogsOnScreen, DetailsTypedIntoTheBrowserStayInTheirFieldWhenTheSaveDoesNotFit)
{
    juce::File pad;
    EditorOnScreen screen ("1.0", [&] (OrvCore& core)
                           {
                               core.getProperties().setSetting (orv::browserScaleKey, "1");
                               pad = writePreset (juce::File (core.getPresetsFolder()), "Mine/Pad", 0.3f, " author=\"Bo\"");
                           });
    auto& toolbar = screen.editor.getContent().getToolbar();
    toolbar.openBrowser();
    auto* browser = dynamic_cast<OrvPresetBrowserComponent*> (toolbar.getBrowserWindow());
    ASSERT_NE (browser, nullptr);
    auto& list = *browser->presetListBox;
    const auto rowOfPad = [&]
    {
        for (int r = 0; r < list.shownEntries.size(); ++r)
            if (list.shownEntries.getReference (r).path == pad.getFullPathName())
                return r;
        return -1;
    };
    // The rows in, and the window's refresh step done with them (it selects the current preset).
    ASSERT_TRUE (waitUntil ([&] { return ! list.isLoading() && ! list.refreshPending && ! browser->reloadPending.load() && rowOfPad() >= 0; },
                            20000));
    list.table.selectRow (rowOfPad());
    list.table.scrollToEnsureRowIsOnscreen (rowOfPad());
    auto& info = *browser->presetInfo;
    ASSERT_TRUE (waitUntil ([&] { return info.authorEditor.getText() == "Bo"; }, 5000));
    juce::MemoryBlock kept;
    ASSERT_TRUE (pad.loadFileAsData (kept));

    // Into the author field, as a person types; again if the keys went elsewhere meanwhile.
    bool typedIn = false;
    for (int attempt = 0; attempt < 3 && ! typedIn; ++attempt)
    {
        screen.click (info.authorEditor);
        waitUntil ([&] { return info.authorEditor.hasKeyboardFocus (false); }, 2000);
        EditorOnScreen::selectAll();
        EditorOnScreen::type ("Ann Lee");
        typedIn = waitUntil ([&] { return info.authorEditor.getText() == "Ann Lee"; }, 3000);
    }
    ASSERT_TRUE (typedIn) << info.authorEditor.getText();
    EXPECT_NEAR (browser->saveButton->getAlpha(), 1.0f, 0.01f);

    const auto told = [&] { return browser->messageDialog != nullptr && browser->messageDialog->isShowing(); };
    {
        ScopedFileSizeLimit limit (16);
        if (! limit.took())
            GTEST_SKIP() << "this system takes no file-size limit";
        for (int attempt = 0; attempt < 3 && ! told(); ++attempt)
        {
            screen.click (*browser->saveButton);
            waitUntil (told, 5000);
        }
    }
    ASSERT_TRUE (told());
    EXPECT_EQ (browser->messageDialog->message, "The details could not be saved to \"Pad\": the file would be larger than the system allows.");
    pumpMessages (100);
    EXPECT_EQ (info.authorEditor.getText(), "Ann Lee");
    EXPECT_TRUE (info.authorEdited);
    EXPECT_NEAR (browser->saveButton->getAlpha(), 1.0f, 0.01f);
    juce::MemoryBlock after;
    pad.loadFileAsData (after);
    EXPECT_EQ (after, kept);
    EXPECT_EQ (list.getSelectedEntry().author, "Bo"); // the row shows the file
    writePng (x11test::grab (screen.editor), "browser-details-not-saved-1_0.png");

    // OK, and the same press again with room on the disk: the typed text goes into the file.
    screen.click (*browser->messageDialog->buttons[0]);
    ASSERT_TRUE (waitUntil ([&] { return ! told(); }, 5000));
    EXPECT_EQ (info.authorEditor.getText(), "Ann Lee");
    const auto saved = [&] { return pad.loadFileAsString().contains ("author=\"Ann Lee\""); };
    for (int attempt = 0; attempt < 3 && ! saved(); ++attempt)
    {
        screen.click (*browser->saveButton);
        waitUntil (saved, 5000);
    }
    EXPECT_TRUE (saved());
    EXPECT_FALSE (told());
    EXPECT_EQ (info.authorEditor.getText(), "Ann Lee");
    EXPECT_FALSE (info.anyEdited());
    EXPECT_NEAR (browser->saveButton->getAlpha(), PresetInfoComponent::kIdleSaveAlpha, 0.01f);
    EXPECT_EQ (list.getSelectedEntry().author, "Ann Lee");
}
