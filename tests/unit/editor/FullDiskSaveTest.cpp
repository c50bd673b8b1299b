#include "BrowserTestSupport.h"
#include "PanelTestSupport.h"

#include "browser/PresetAccessUtility.h"
#include "editor/DelayTimeEditor.h"
#include "editor/OrvColourDialog.h"
#include "support/FileSizeLimit.h"

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

namespace
{
// What stands in a write's way, and what the user reads then: the file-size limit that stands in
// for a full disk, and a file the user made read-only (where the write would replace one).
struct Obstacle
{
    const char* name;
    const char* reason;
    bool onlyOverAFile;
};

const Obstacle kObstacles[] = {
    { "a full disk", "the file would be larger than the system allows", false },
    { "a read-only file", "the file is read-only", true },
};

// Two presets in the browser (Bank/A, current and a favourite; Bank/B), the toolbar's save, the
// colour dialog and the delay-network editor, all on one processor, as in one editor.
struct EveryWriter
{
    EveryWriter()
    {
        toolbarSave.askToReplace = [] (const juce::File&, std::function<void (bool)> answer) { answer (true); };
        toolbarSave.tellSaveFailed = [this] (const juce::File&, const juce::String& message) { toolbarMessage = message; };
        colours->setBounds (407, 300, 500, 400);
        colours->askBeforeReplacing = yes.question();
        network->setBounds (0, 44, 1314, 956);
        network->askBeforeReplacing = yes.question();
    }

    ~EveryWriter()
    {
        network.reset();
        colours.reset();
    }

    OrvCore& processor() { return *presets.f.processor; }

    static juce::String messageOf (const std::unique_ptr<OrvDialogComponent>& dialog)
    {
        return dialog != nullptr && dialog->getParentComponent() != nullptr ? dialog->message : juce::String();
    }

    TwoPresets presets;
    ContentStandIn content { processor() };
    PresetAccessUtility toolbarSave { "PreviousSampleSavePathKey", processor(), content, processor().getProperties(),
                                      presets.f.folder.getFullPathName(), orv::presetFileExtension };
    juce::String toolbarMessage;
    ScriptedReplaceAnswer yes { true, {} };
    std::unique_ptr<OrvColourDialog> colours = std::make_unique<OrvColourDialog> (processor().getProperties(), content, content);
    std::unique_ptr<DelayTimeEditor> network = std::make_unique<DelayTimeEditor> (processor(), content, content);
};

struct WriteCase
{
    const char* name;
    // The file the user's action writes; whatever it holds, or that it is not there, must stay.
    std::function<juce::File (EveryWriter&)> target;
    // What the user does (in full, as far as the write); gives back what they are told.
    std::function<juce::String (EveryWriter&)> act;
    // The wording of the panel that tells it.
    const char* told;
    // Further checks of what the panels show afterwards, where there is something to check.
    std::function<void (EveryWriter&)> showsAfterwards = {};
};
} // namespace

// Every file the plug-in writes for a user, written while the disk has no room for it, and each
// that would replace a file over one the user made read-only: the file that was there stays byte
// for byte (or stays absent), nothing cut off or of the write's own is left anywhere in its folder,
// the user is told which save did not happen and why, and what the panels show is what is on disk,
// but for the details typed into the browser: they stay in their fields for another try.
TEST (FullDisk, EveryUserFileWriteKeepsTheOldFileAndSaysWhy)
{
    const WriteCase cases[] = {
        { "a new preset from the toolbar",
          [] (EveryWriter& w) { return w.presets.f.folder.getChildFile ("Full.orvnimbra"); },
          [] (EveryWriter& w)
          {
              w.toolbarSave.saveChosenFile (w.presets.f.folder.getChildFile ("Full"));
              return w.toolbarMessage;
          },
          "The preset \"Full\" was not saved: " },
        { "over an existing preset, after OK to the replace question",
          [] (EveryWriter& w) { return w.presets.a; },
          [] (EveryWriter& w)
          {
              w.toolbarSave.saveChosenFile (w.presets.a);
              return w.toolbarMessage;
          },
          "The preset \"A\" was not saved: " },
        { "a preset's details from the browser",
          [] (EveryWriter& w) { return w.presets.a; },
          [] (EveryWriter& w)
          {
              w.presets.f.browser->presetInfo->authorEditor.setText ("Ann", true);
              drainMessages();
              BrowserFixture::press (*w.presets.f.browser->saveButton);
              return w.presets.message();
          },
          "The details could not be saved to \"A\": ",
          [] (EveryWriter& w)
          {
              auto& browser = *w.presets.f.browser;
              // The row shows the file's details; the field and the lit save button what is typed.
              EXPECT_EQ (w.presets.f.list().getSelectedEntry().author, "");
              EXPECT_EQ (browser.presetInfo->authorEditor.getText(), "Ann");
              EXPECT_TRUE (browser.presetInfo->authorEdited);
              EXPECT_NEAR (browser.saveButton->getAlpha(), 1.0f, 0.01f);
          } },
        { "a copy of a preset from the browser",
          [] (EveryWriter& w) { return w.presets.f.folder.getChildFile ("Bank/A_000.orvnimbra"); },
          [] (EveryWriter& w)
          {
              BrowserFixture::press (*w.presets.f.browser->copyButton);
              w.presets.f.settle();
              return w.presets.message();
          },
          "\"A\" could not be duplicated: " },
        { "a favourite star",
          [] (EveryWriter& w) { return w.presets.f.list().getFavouritesFile(); },
          [] (EveryWriter& w)
          {
              auto& list = w.presets.f.list();
              list.cellClicked (w.presets.f.rowOf ("B"), OrvPresetListBox::favouriteColumn, mouseAt (list));
              drainMessages();
              return w.presets.message();
          },
          "The favourites could not be saved to ",
          [] (EveryWriter& w) { EXPECT_FALSE (w.presets.f.list().shownEntries[w.presets.f.rowOf ("B")].favourite); } },
        { "a colour theme over an existing one",
          [] (EveryWriter& w)
          {
              const auto file = w.presets.f.home.get().getChildFile ("themes/Mine.orvnimbracolor");
              file.getParentDirectory().createDirectory();
              file.replaceWithText ("ff787878;ff111111;ffff0000;ffffaa00;", false, false, nullptr);
              return file;
          },
          [] (EveryWriter& w)
          {
              w.colours->saveChosen (w.presets.f.home.get().getChildFile ("themes/Mine"));
              return EveryWriter::messageOf (w.colours->message);
          },
          "The colors could not be saved as \"Mine.orvnimbracolor\": " },
        { "a delay-network setting over an existing one",
          [] (EveryWriter& w)
          {
              const auto file = juce::File (w.processor().getPresetsFolder()).getChildFile ("Room Big.orvnimbraparam");
              EXPECT_TRUE (file.existsAsFile()); // installed with the bank
              return file;
          },
          [] (EveryWriter& w)
          {
              w.network->saveChosen (juce::File (w.processor().getPresetsFolder()).getChildFile ("Room Big"));
              return EveryWriter::messageOf (w.network->message);
          },
          "The setting could not be saved as \"Room Big.orvnimbraparam\": " },
        { "the settings file, as the colour dialog's X keeps the theme",
          [] (EveryWriter& w)
          {
              w.colours->showOnParent();
              click (*w.colours->grayButton);
              drainMessages();
              return w.processor().getProperties().getSettingsFile();
          },
          [] (EveryWriter& w)
          {
              w.colours->close();
              return EveryWriter::messageOf (w.colours->message);
          },
          "The settings could not be saved to " },
    };

    for (const auto& obstacle : kObstacles)
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.name) + ", " + obstacle.name);
            EveryWriter w;
            const auto target = c.target (w);
            const auto folder = target.getParentDirectory();
            const bool existed = target.existsAsFile();
            if (obstacle.onlyOverAFile && ! existed)
                continue;
            const bool readOnly = juce::String (obstacle.reason).contains ("read-only");
            if (readOnly)
                ASSERT_EQ (::chmod (target.getFullPathName().toRawUTF8(), 0444), 0);
            const auto before = folderContents (folder);
            const auto presetName = w.processor().getCurrentPresetName();
            const auto presetPath = w.processor().getCurrentPresetPath();
            auto& undo = w.processor().getParams().undoManager;
            // The tree state records parameter changes for undo on a timer of its own; copying the
            // state records what is pending now, so the history compared is the same on any machine.
            const auto recordPendingChanges = [&w] { w.processor().getParams().treeState->copyState(); };
            recordPendingChanges();
            const auto undoSteps = undo.getUndoDescriptions();
            const auto rows = w.presets.f.shownNames();

            juce::String told;
            if (readOnly)
                told = c.act (w);
            else
            {
                ScopedFileSizeLimit limit (8);
                if (! limit.took())
                    GTEST_SKIP() << "this system takes no file-size limit";
                told = c.act (w);
            }

            EXPECT_EQ (target.existsAsFile(), existed);
            EXPECT_EQ (folderContents (folder), before); // the old file whole, nothing cut off, nothing of the write left
            EXPECT_TRUE (told.startsWith (c.told)) << told;
            EXPECT_TRUE (told.contains (obstacle.reason)) << told;
            struct stat info {};
            if (readOnly && ::stat (target.getFullPathName().toRawUTF8(), &info) == 0)
                EXPECT_EQ (info.st_mode & 0777, 0444u);

            // The preset bar, the undo history and the browser's list show what is on disk.
            EXPECT_EQ (w.processor().getCurrentPresetName(), presetName);
            EXPECT_EQ (w.processor().getCurrentPresetPath(), presetPath);
            recordPendingChanges();
            EXPECT_EQ (undo.getUndoDescriptions(), undoSteps);
            if (c.showsAfterwards != nullptr)
                c.showsAfterwards (w);
            w.presets.f.reload (true);
            EXPECT_EQ (w.presets.f.shownNames(), rows);
            if (readOnly)
                ::chmod (target.getFullPathName().toRawUTF8(), 0644);
        }
}
