/*
 * Checks saving the current state as a preset, both through PresetAccessUtility directly and
 * through the toolbar's save button and its file dialog. SaveFixture connects the utility's
 * askToReplace and tellSaveFailed callbacks to records of the file asked about and of each
 * failure. A question is answered only when reply holds a value. The direct tests call
 * saveChosenFile with the file a chooser would return, then check the files on disk, the core's
 * current name and path, and the folder remembered under key. The dialog tests press the toolbar's
 * save button and pump the message loop until the dialog shows.
 */
#include "BrowserTestSupport.h"
#include "PresetTestSupport.h"

#include "browser/PresetAccessUtility.h"
#include "browser/ToolbarComponent.h"
#include "core/XmlText.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace
{
// The settings key under which the utility remembers the folder of the last save. The utility is
// given it, remembered() reads it, and the last test resets it between cases.
const juce::String key { "PreviousSampleSavePathKey" };

struct SaveFixture : PresetFixture
{
    SaveFixture()
    {
        // With reply empty the callback records the question and never answers it. The cases that
        // expect no question rely on this.
        utility.askToReplace = [this] (const juce::File& existing, std::function<void (bool)> answer)
        {
            questions.push_back (existing);
            if (reply.has_value())
                answer (*reply);
        };
        // Records the target file and the message of each failed save. Only the unwritable-folder
        // test expects any.
        utility.tellSaveFailed = [this] (const juce::File& target, const juce::String& message)
        {
            failures.push_back (target);
            messages.push_back (message);
        };
    }

    juce::String remembered() { return core->getProperties().getSetting (key, "<none>"); }

    juce::Component parent;
    // Declared after parent, so the parent component exists when the utility is built. The core
    // comes from the base class, which is built first.
    PresetAccessUtility utility { key, *core, parent, core->getProperties(), core->getPresetsFolder(), orv::presetFileExtension };
    std::optional<bool> reply;
    std::vector<juce::File> questions;
    std::vector<juce::File> failures;
    std::vector<juce::String> messages;
};

// A preset as the browser leaves it: its sound and the four metadata attributes on the root.
juce::File addPresetWithMetadata (PresetFixture& f, const juce::String& name, float size)
{
    // Writes a normal preset, parses it again and adds the four root attributes, then rewrites the
    // file. The save tests use this to see whether saving over a preset keeps those attributes.
    const auto file = f.addPreset (name, size);
    auto document = orv::parseXmlFile (file);
    document->setAttribute ("author", "Ann");
    document->setAttribute ("soundbank", "Factory");
    document->setAttribute ("tags", "pad warm");
    document->setAttribute ("description", "A slow pad.");
    file.replaceWithText (document->toString());
    return file;
}

// Returns -1 when the file does not parse or has no program element. A missing save therefore
// fails the 0.8 comparison instead of crashing.
float sizeIn (const juce::File& file)
{
    const auto document = orv::parseXmlFile (file);
    const auto* program = document != nullptr ? document->getChildByName ("program") : nullptr;
    return program != nullptr ? (float) program->getDoubleAttribute ("size", -1.0) : -1.0f;
}
} // namespace

// The extension is appended unless the name already ends with it, compared without case: "Pad.txt"
// becomes "Pad.txt.orvnimbra", while "pad.ORVNIMBRA" is kept as typed. The question is always
// about the final "Pad.orvnimbra". A plain file named "Pad" is no clash, so it stays and the
// preset is added beside it.
TEST (PresetSaveTest, TheChosenNameBecomesOnePresetFileAndNothingIsReplacedUnasked)
{
    const struct
    {
        const char* name;
        std::vector<const char*> existing;
        const char* typed;
        std::optional<bool> answer;
        bool asked;
        std::set<std::string> filesAfter;
        const char* savedAs; // nullptr: nothing saved
    } cases[] = {
        { "no extension", {}, "Pad", std::nullopt, false, { "Pad.orvnimbra" }, "Pad.orvnimbra" },
        { "other extension", {}, "Pad.txt", std::nullopt, false, { "Pad.txt.orvnimbra" }, "Pad.txt.orvnimbra" },
        { "extension in capitals", {}, "pad.ORVNIMBRA", std::nullopt, false, { "pad.ORVNIMBRA" }, "pad.ORVNIMBRA" },
        { "appended name exists, Cancel", { "Pad.orvnimbra" }, "Pad", false, true, { "Pad.orvnimbra" }, nullptr },
        { "appended name exists, OK", { "Pad.orvnimbra" }, "Pad", true, true, { "Pad.orvnimbra" }, "Pad.orvnimbra" },
        // The dialog asks nothing itself: a name typed with the extension is asked about here, once.
        { "typed with extension exists, Cancel", { "Pad.orvnimbra" }, "Pad.orvnimbra", false, true, { "Pad.orvnimbra" }, nullptr },
        { "typed with extension exists, OK", { "Pad.orvnimbra" }, "Pad.orvnimbra", true, true, { "Pad.orvnimbra" }, "Pad.orvnimbra" },
        { "a file of the typed name only", { "Pad" }, "Pad", std::nullopt, false, { "Pad", "Pad.orvnimbra" }, "Pad.orvnimbra" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SaveFixture f;
        juce::StringArray before;
        for (const auto* existing : c.existing)
        {
            // Existing names ending in the extension become presets with metadata. Any other name
            // is a plain file, written at 371 with text so it exists.
            const auto file = juce::String (existing).endsWith (".orvnimbra") ? addPresetWithMetadata (f, existing, 0.1f)
                                                                              : f.presets.getChildFile (existing);
            if (! file.exists())
                file.replaceWithText ("someone's file");
            // The contents are kept so the nothing-saved branch can check that every existing file
            // is byte for byte unchanged.
            before.add (file.loadFileAsString());
        }
        f.core->setCurrentPresetName ("Before");
        f.core->setCurrentPresetPath ("/before.orvnimbra");
        f.setSize (0.8f);
        // Set for each case. An empty reply leaves any question open, which must then never have
        // been asked.
        f.reply = c.answer;

        f.utility.saveChosenFile (f.presets.getChildFile (c.typed));

        EXPECT_EQ (f.questions.size(), c.asked ? 1u : 0u);
        if (c.asked)
        {
            EXPECT_EQ (f.questions.front(), f.presets.getChildFile ("Pad.orvnimbra"));
        }
        EXPECT_EQ (f.relativeFiles(), c.filesAfter);
        EXPECT_TRUE (f.failures.empty());

        // Nothing saved: existing files, current name and path are as before, and no folder is
        // remembered.
        if (c.savedAs == nullptr)
        {
            for (int i = 0; i < (int) c.existing.size(); ++i)
                EXPECT_EQ (f.presets.getChildFile (c.existing[(size_t) i]).loadFileAsString(), before[i]);
            EXPECT_EQ (f.core->getCurrentPresetName(), "Before");
            EXPECT_EQ (f.core->getCurrentPresetPath(), "/before.orvnimbra");
            EXPECT_EQ (f.remembered(), "<none>");
            continue;
        }

        // Saved: the file holds the size set at 0.8, the core takes its path and its name without
        // the extension, and the presets folder becomes the remembered folder.
        const auto saved = f.presets.getChildFile (c.savedAs);
        EXPECT_NEAR (sizeIn (saved), 0.8f, 1e-6f);
        EXPECT_EQ (f.core->getCurrentPresetPath(), saved.getFullPathName());
        EXPECT_EQ (f.core->getCurrentPresetName(), saved.getFileNameWithoutExtension());
        EXPECT_EQ (f.remembered(), f.presets.getFullPathName());

        // A preset saved over keeps what the browser gave it.
        const auto document = orv::parseXmlFile (saved);
        ASSERT_NE (document, nullptr);
        // True only when the file saved over was one of the existing presets, which are the two OK
        // cases. Only then must the author, soundbank, tags and description carry over.
        const bool hadMetadata = std::find_if (c.existing.begin(), c.existing.end(), [&c] (const char* e)
                                               { return juce::String (e) == juce::String (c.savedAs); })
                                 != c.existing.end();
        EXPECT_EQ (document->getStringAttribute ("author"), hadMetadata ? "Ann" : "");
        EXPECT_EQ (document->getStringAttribute ("soundbank"), hadMetadata ? "Factory" : "");
        EXPECT_EQ (document->getStringAttribute ("tags"), hadMetadata ? "pad warm" : "");
        EXPECT_EQ (document->getStringAttribute ("description"), hadMetadata ? "A slow pad." : "");
    }
}

// An empty File is what a cancelled chooser returns: no file is written and no state changes.
TEST (PresetSaveTest, ACancelledDialogSavesNothing)
{
    SaveFixture f;
    f.core->setCurrentPresetPath ("/before.orvnimbra");
    f.utility.saveChosenFile (juce::File());
    EXPECT_TRUE (f.relativeFiles().empty());
    EXPECT_EQ (f.core->getCurrentPresetPath(), "/before.orvnimbra");
    EXPECT_EQ (f.remembered(), "<none>");
}

// The three names cover saving over the existing preset, with reply set so the overwrite is
// attempted, a new name and a name with the extension. Each attempt must report exactly one
// failure and leave the name, path and remembered folder set beforehand. After undo, the existing
// file is unchanged and no other file appeared.
TEST (PresetSaveTest, ASaveThatCannotBeWrittenIsToldAndChangesNothing)
{
    SaveFixture f;
    const auto folder = f.presets.getChildFile ("Locked");
    const auto existing = addPresetWithMetadata (f, "Locked/Pad.orvnimbra", 0.1f);
    const auto bytes = existing.loadFileAsString();
    f.core->getProperties().setSetting (key, "/remembered/folder");
    f.core->setCurrentPresetName ("Before");
    f.core->setCurrentPresetPath ("/before.orvnimbra");
    f.setSize (0.8f);

    // The test stops unless the folder really refused a probe file, so the failures below come
    // from the locked folder.
    UnwritableFolder locked (folder);
    ASSERT_TRUE (locked.took);
    for (const char* typed : { "Pad.orvnimbra", "New", "Other.orvnimbra" })
    {
        SCOPED_TRACE (typed);
        // Cleared for each name so that the count of one belongs to this attempt.
        f.failures.clear();
        f.reply = true;
        f.utility.saveChosenFile (folder.getChildFile (typed));
        ASSERT_EQ (f.failures.size(), 1u);
        EXPECT_EQ (f.core->getCurrentPresetName(), "Before");
        EXPECT_EQ (f.core->getCurrentPresetPath(), "/before.orvnimbra");
        EXPECT_EQ (f.remembered(), "/remembered/folder");
    }
    locked.undo();
    EXPECT_EQ (existing.loadFileAsString(), bytes);
    EXPECT_EQ (f.relativeFiles(), (std::set<std::string> { "Locked/Pad.orvnimbra" }));
}

// The proposal follows an order. First it is the existing current preset file's folder with the
// current name. Failing that, it is the remembered folder. If that folder is gone, it is the
// presets folder. The extension is always appended.
TEST (PresetSaveTest, TheDialogProposesTheCurrentPresetElseTheLastFolderElseThePresetsFolder)
{
    SaveFixture f;
    f.core->setCurrentPresetName ("Warm Room");
    // The first time: the presets folder.
    EXPECT_EQ (f.utility.proposedFile(), f.presets.getChildFile ("Warm Room.orvnimbra"));

    // After a save elsewhere the current preset is that file: its folder and name.
    const auto elsewhere = f.home.get().getChildFile ("Mine");
    elsewhere.createDirectory();
    f.utility.saveChosenFile (elsewhere.getChildFile ("Big Hall"));
    EXPECT_EQ (f.utility.proposedFile(), elsewhere.getChildFile ("Big Hall.orvnimbra"));

    // With no current preset file, the folder of the last save.
    f.core->setCurrentPresetPath (f.presets.getChildFile ("vanished.orvnimbra").getFullPathName());
    f.core->setCurrentPresetName ("Loaded From Host");
    EXPECT_EQ (f.utility.proposedFile(), elsewhere.getChildFile ("Loaded From Host.orvnimbra"));

    // A remembered folder that is gone: the presets folder.
    ASSERT_TRUE (elsewhere.deleteRecursively());
    EXPECT_EQ (f.utility.proposedFile(), f.presets.getChildFile ("Loaded From Host.orvnimbra"));
    elsewhere.createDirectory();

    // A name that would lead out of the folder stays in it.
    for (const char* name : { "../../escape", "..", "a/b" })
    {
        f.core->setCurrentPresetName (name);
        EXPECT_EQ (f.utility.proposedFile().getParentDirectory(), elsewhere) << name;
    }
}

// The dialog exists right after mouseDown and is the same object after mouseUp. After a second
// press a dialog exists again.
TEST (PresetSaveTest, TheSaveIconOpensOneDialogPerPress)
{
    PresetFixture f;
    ThemedLookAndFeel lookAndFeel { defaultPalette };
    RecordingMenu menu;
    ToolbarComponent toolbar (*f.core, f.core->getProperties(), lookAndFeel, menu);
    toolbar.barX = 10;
    toolbar.barWidth = 460.0f;
    toolbar.setBounds (0, 0, 1314, 1000);

    auto& save = toolbar.getSavePresetButton();
    const auto event = mouseAt (save);
    save.mouseDown (event);
    auto* chooser = toolbar.getPresetAccess().getSaveDialog();
    ASSERT_NE (chooser, nullptr);
    save.mouseUp (event);
    EXPECT_EQ (toolbar.getPresetAccess().getSaveDialog(), chooser);

    // A second press replaces the dialog.
    save.mouseDown (event);
    save.mouseUp (event);
    EXPECT_NE (toolbar.getPresetAccess().getSaveDialog(), nullptr);
}

// The existing files are a preset-named file with another root tag and a file that is not XML.
// Saving over either writes an "orv" document without the four metadata attributes, even though
// both contain them as text.
TEST (PresetSaveTest, OnlyOurOwnDocumentsLendTheirMetadata)
{
    SaveFixture f;
    const auto foreign = f.presets.getChildFile ("Foreign.orvnimbra");
    foreign.replaceWithText (R"(<something author="Ann" soundbank="B" tags="t" description="d"/>)");
    const auto notXml = f.presets.getChildFile ("Text.orvnimbra");
    notXml.replaceWithText ("author=\"Ann\" soundbank=\"B\"");
    f.reply = true;
    for (const auto& file : { foreign, notXml })
    {
        SCOPED_TRACE (file.getFileName());
        f.utility.saveChosenFile (file);
        const auto document = orv::parseXmlFile (file);
        ASSERT_NE (document, nullptr);
        EXPECT_EQ (document->getTagName(), "orv");
        for (const char* key : { "author", "soundbank", "tags", "description" })
            EXPECT_FALSE (document->hasAttribute (key)) << key;
    }
}

// The loaded preset in Halls sets the current path, so the dialog must open on that folder with
// "Big Hall.orvnimbra" in its name field.
TEST (PresetSaveTest, TheSaveIconOpensTheDialogOnTheProposedFile)
{
    PresetFixture f;
    f.addPreset ("Halls/Big Hall.orvnimbra");
    f.core->loadPreset (f.presets.getChildFile ("Halls/Big Hall.orvnimbra").getFullPathName());
    ThemedLookAndFeel lookAndFeel { defaultPalette };
    RecordingMenu menu;
    auto toolbar = std::make_unique<ToolbarComponent> (*f.core, f.core->getProperties(), lookAndFeel, menu);
    toolbar->setBounds (0, 0, 1314, 1000);
    toolbar->setVisible (true);

    pressAndRelease (toolbar->getSavePresetButton());

    // Without a desktop's own dialog (zenity, kdialog) the framework shows its own, inside the
    // toolbar, so inside the editor.
    juce::FileChooserDialogBox* dialog = nullptr;
    // The dialog is built asynchronously, so messages are pumped for up to ten seconds until it
    // appears below the toolbar.
    const auto until = juce::Time::getMillisecondCounter() + 10000;
    while (dialog == nullptr && juce::Time::getMillisecondCounter() < until)
    {
        pumpMessages (20);
        dialog = descendantOf<juce::FileChooserDialogBox> (*toolbar);
    }
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "Save preset.");
    // The whole dialog must lie inside the toolbar's bounds.
    EXPECT_TRUE (toolbar->getLocalBounds().contains (dialog->getBounds()));
    auto* browser = descendantOf<juce::FileBrowserComponent> (*dialog);
    ASSERT_NE (browser, nullptr);
    EXPECT_EQ (browser->getRoot(), f.presets.getChildFile ("Halls"));
    EXPECT_TRUE (browser->isSaveMode());
    // The file name box: a text editor directly in the browser.
    bool nameShown = false;
    // Only text editors that are direct children of the browser are checked for the proposed name.
    for (auto* child : browser->getChildren())
        if (auto* editor = dynamic_cast<juce::TextEditor*> (child))
            nameShown = nameShown || editor->getText() == "Big Hall.orvnimbra";
    EXPECT_TRUE (nameShown);
    writePng (toolbar->createComponentSnapshot (dialog->getBounds()), "preset-save-dialog.png");

    // The dialog goes with its owner.
    juce::Component::SafePointer<juce::Component> open (dialog);
    toolbar.reset();
    pumpMessages (50);
    EXPECT_EQ (open.getComponent(), nullptr);
}

// The dialog's name field is read by the one rule for typed names alone: Save is there for every
// text that names no folder, and pressing it does what that rule says, "Sub//Pad" included.
TEST (PresetSaveTest, TheDialogReadsItsNameFieldByTheOneRuleAlone)
{
    // "Sub//Pad" and "Sub/Pad" both save into the existing Sub folder. Text that names a folder,
    // "Sub" or "Sub/", leaves Save disabled. "Missing/Pad" can be pressed, but it writes nothing
    // and shows a message while the dialog stays open.
    PresetFixture f;
    f.presets.getChildFile ("Sub").createDirectory();
    ThemedLookAndFeel lookAndFeel { defaultPalette };
    RecordingMenu menu;
    auto toolbar = std::make_unique<ToolbarComponent> (*f.core, f.core->getProperties(), lookAndFeel, menu);
    toolbar->setBounds (0, 0, 1314, 1000);
    toolbar->setVisible (true);

    const struct
    {
        const char* typed;
        bool saveEnabled;
        const char* savedAs; // below the presets folder; nullptr: nothing saved
        const char* told;    // the message in the dialog; nullptr: none
    } cases[] = {
        { "Sub//Pad", true, "Sub/Pad.orvnimbra", nullptr },
        { "Sub/Pad", true, "Sub/Pad.orvnimbra", nullptr },
        { "Pad", true, "Pad.orvnimbra", nullptr },
        { "Sub", false, nullptr, nullptr },
        { "Sub/", false, nullptr, nullptr },
        { "Missing/Pad", true, nullptr, "There is no folder \"Missing\" in \"presets\"." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        // Each case opens its own dialog through the save button.
        pressAndRelease (toolbar->getSavePresetButton());
        auto* save = toolbar->getPresetAccess().getSaveDialog();
        ASSERT_NE (save, nullptr);
        ASSERT_TRUE (waitUntil ([&] { return save->getDialogBox() != nullptr && save->getDialogBox()->isVisible(); }, 10000));
        // Passing true sends the change notification, so the dialog reacts as it would to typing.
        save->getNameField()->setText (c.typed, true);
        EXPECT_TRUE (waitUntil ([&] { return save->getSaveButton()->isEnabled() == c.saveEnabled; }, 2000));

        if (c.saveEnabled)
        {
            save->getSaveButton()->triggerClick();
            const auto saved = c.savedAs != nullptr ? f.presets.getChildFile (c.savedAs) : juce::File();
            // Waits until either the expected file exists or the dialog shows a message, whichever
            // the case looks for.
            EXPECT_TRUE (waitUntil ([&] { return c.savedAs != nullptr ? saved.existsAsFile() : save->getMessage() != nullptr; }, 5000));
        }
        if (c.told != nullptr)
        {
            ASSERT_NE (save->getMessage(), nullptr);
            EXPECT_EQ (save->getMessage()->message, c.told);
            EXPECT_TRUE (save->getDialogBox()->isVisible()); // open for another try
        }
        const std::set<std::string> expected = c.savedAs != nullptr ? std::set<std::string> { c.savedAs } : std::set<std::string> {};
        EXPECT_EQ (f.relativeFiles(), expected);

        // A dialog left open is closed so the next press starts a new one.
        if (save->getDialogBox()->isCurrentlyModal (false))
            save->getDialogBox()->exitModalState (0);
        pumpMessages (20);
        // Saved files are removed so each case's file check sees only its own save.
        for (const auto& file : f.relativeFiles())
            f.presets.getChildFile (file).deleteFile();
        // The next dialog starts in the presets folder again.
        f.core->setCurrentPresetPath ({});
        f.core->getProperties().setSetting (key, f.presets.getFullPathName());
    }
}
