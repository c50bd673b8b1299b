#include "BrowserTestSupport.h"

#include "PresetTestSupport.h"

#include "browser/PresetComponent.h"
#include "core/PresetFileAccess.h"
#include "support/DeepDocuments.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

// A preset that cannot be read is a file the user may care about: whichever way they reach it
// (a row of the browser, the arrows), they are told which file and why, the sound and the name
// shown stay those of the preset really loaded, and nothing they do to it vanishes unseen.
namespace
{
struct Unloadable
{
    const char* name;
    const char* reason;
    // Makes the file at the path unloadable after the list has read it (the list skips what is
    // not a regular file of a preset's size, so those become so afterwards).
    std::function<void (const juce::File&)> spoil;
};

const Unloadable unloadables[] = {
    // The declaration, then the root with the author in it.
    { "Bare Amp", "XML error at line 2",
      [] (const juce::File& file) { file.replaceWithText (presetText (0.9f, R"( author="Bass & Drums")")); } },
    { "Cut Short", "cut short",
      [] (const juce::File& file)
      {
          const auto text = presetText (0.9f, R"( author="Me" tags="pad")");
          file.replaceWithText (text.substring (0, text.indexOf ("<program") + 12));
      } },
    { "Nested Deep", "nested too deeply",
      [] (const juce::File& file)
      {
          const auto text = deepdocuments::document (deepdocuments::shapes().front());
          file.replaceWithData (text.data(), text.size());
      } },
    { "Grown Huge", "too large",
      [] (const juce::File& file)
      {
          juce::FileOutputStream out (file);
          out << presetText (0.9f);
          out.writeRepeatedByte (' ', 5 * 1024 * 1024);
      } },
    { "Now A Pipe", "cannot be read",
      [] (const juce::File& file)
      {
          file.deleteFile();
          ::mkfifo (file.getFullPathName().toRawUTF8(), 0644);
      } },
};

// Every file below the folder with its bytes, without opening what is not a regular file (a pipe
// would hold the reader up); the favourites file aside.
std::map<juce::String, juce::MemoryBlock> contentsOf (const juce::File& folder)
{
    std::map<juce::String, juce::MemoryBlock> contents;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
    {
        juce::MemoryBlock data;
        if (! orv::readRegularFile (entry.getFile(), data, 64 * 1024 * 1024))
            data = juce::MemoryBlock ("not a regular file", 18);
        contents[entry.getFile().getRelativePathFrom (folder)] = data;
    }
    contents.erase ("favorite.txt");
    return contents;
}

// The browser over Good, the spoilt file and Other, with Good loaded and its row picked.
struct BrowserWithAnUnloadableRow
{
    explicit BrowserWithAnUnloadableRow (const Unloadable& u, float browserScale = 0.9f) : unloadable (u)
    {
        f.processor->getProperties().setSetting (orv::browserScaleKey, juce::String (browserScale));
        writePreset (f.folder, "Good", 0.3f);
        spoilt = writePreset (f.folder, u.name, 0.9f);
        writePreset (f.folder, "Other", 0.6f);
        f.open();
        f.select ("Good");
        u.spoil (spoilt);
    }

    juce::String message() const
    {
        auto* dialog = f.browser->messageDialog.get();
        return dialog != nullptr && dialog->getParentComponent() != nullptr ? dialog->message : juce::String();
    }

    const Unloadable& unloadable;
    mutable BrowserFixture f;
    juce::File spoilt;
};
} // namespace

TEST (UnloadablePresets, PickingTheRowSaysWhichFileAndWhyAndKeepsTheLoadedPreset)
{
    for (const auto& u : unloadables)
    {
        SCOPED_TRACE (u.name);
        BrowserWithAnUnloadableRow b (u);
        auto& f = b.f;
        ASSERT_EQ (f.processor->getCurrentPresetName(), "Good");
        ASSERT_NEAR (f.size(), 0.3f, 1.0e-4f);
        const auto goodPath = f.processor->getCurrentPresetPath();

        f.select (u.name);
        EXPECT_EQ (b.message(), "The preset \"" + juce::String (u.name) + "\" was not loaded: " + u.reason + ".");
        EXPECT_EQ (f.processor->getCurrentPresetName(), "Good");
        EXPECT_EQ (f.processor->getCurrentPresetPath(), goodPath);
        EXPECT_NEAR (f.size(), 0.3f, 1.0e-4f);
        EXPECT_EQ (f.browser->presetNameEditor.getText(), "Good");
        // The row stays picked: the file can be deleted, and the window stays open over it.
        EXPECT_EQ (f.list().getSelectedEntry().name, juce::String (u.name));
        EXPECT_TRUE (f.browser->deleteButton->isVisible());

        // A double click neither loads it nor closes the window.
        BrowserFixture::press (*f.browser->messageDialog->buttons[0]);
        f.list().cellDoubleClicked (f.rowOf (u.name), OrvPresetListBox::nameColumn, mouseAt (f.list()));
        drainMessages();
        EXPECT_NE (f.browser->getParentComponent(), nullptr);
        EXPECT_EQ (f.processor->getCurrentPresetName(), "Good");

        // Another row loads as before and gives the name field its own name.
        f.select ("Other");
        EXPECT_EQ (f.processor->getCurrentPresetName(), "Other");
        EXPECT_EQ (f.browser->presetNameEditor.getText(), "Other");
    }
}

TEST (UnloadablePresets, EditsOnTheFileAreRefusedWithTheReasonAndChangeNothing)
{
    for (const auto& u : unloadables)
    {
        SCOPED_TRACE (u.name);
        BrowserWithAnUnloadableRow b (u);
        auto& f = b.f;
        f.select (u.name);
        BrowserFixture::press (*f.browser->messageDialog->buttons[0]);
        const auto before = contentsOf (f.folder);

        // The author and tags typed, and the name field as it stands (the loaded preset's name):
        // saving renames nothing and writes nothing into the file.
        f.browser->presetInfo->authorEditor.setText ("Someone", true);
        f.browser->presetInfo->tagsEditor.setText ("warm", true);
        drainMessages();
        BrowserFixture::press (*f.browser->saveButton);
        EXPECT_EQ (b.message(), "The preset \"" + juce::String (u.name) + "\" was not changed: " + u.reason + ".");
        EXPECT_EQ (contentsOf (f.folder), before);
        EXPECT_FALSE (f.folder.getChildFile ("Good_000.orvnimbra").exists());
        EXPECT_EQ (f.processor->getCurrentPresetName(), "Good");
        EXPECT_EQ (f.browser->presetNameEditor.getText(), "Good");
        // The panel shows what the file holds: no author, no tags.
        EXPECT_EQ (f.browser->presetInfo->authorEditor.getText(), "");
    }
}

TEST (UnloadablePresets, TheArrowsStepPastAFileThatFailsAndTheBarSaysWhichAndWhy)
{
    for (const auto& u : unloadables)
    {
        SCOPED_TRACE (u.name);
        PresetFixture fixture;
        juce::Component content;
        content.setSize (1314, 1000);
        ThemedLookAndFeel lookAndFeel { defaultPalette };
        RecordingMenu menu;
        PresetComponent bar { menu, lookAndFeel, *fixture.core };
        content.addAndMakeVisible (bar);
        bar.setBounds (10, 6, 432, 31);

        const auto a = fixture.addPreset ("A.orvnimbra", 0.2f);
        const auto spoilt = fixture.addPreset (juce::String ("B ") + u.name + ".orvnimbra", 0.5f);
        const auto c = fixture.addPreset ("C.orvnimbra", 0.8f);
        u.spoil (spoilt);
        ASSERT_EQ (fixture.core->loadPreset (a.getFullPathName()), orv::PresetLoadResult::loaded);

        pressAndRelease (bar.getNextButton());
        EXPECT_EQ (fixture.core->getCurrentPresetPath(), c.getFullPathName());
        EXPECT_NEAR (fixture.sizeValue(), 0.8f, 1.0e-4f);
        EXPECT_EQ (bar.getPresetName(), "C");
        if (! orv::isRegularFileWithin (spoilt))
        {
            // Not a preset to the folder's walk (a pipe, a file of megabytes): not met at all.
            EXPECT_EQ (bar.getMessage(), nullptr);
            continue;
        }
        ASSERT_NE (bar.getMessage(), nullptr);
        EXPECT_EQ (bar.getMessage()->getParentComponent(), &content);
        EXPECT_EQ (bar.getMessage()->message,
                   "The preset \"B " + juce::String (u.name) + "\" was not loaded: " + u.reason + ".");
        BrowserFixture::press (*bar.getMessage()->buttons[0]);
        EXPECT_EQ (bar.getMessage()->getParentComponent(), nullptr);

        pressAndRelease (bar.getPreviousButton());
        EXPECT_EQ (fixture.core->getCurrentPresetPath(), a.getFullPathName());
        EXPECT_EQ (bar.getPresetName(), "A");

        // A failing file at the end: nothing loads, and the bar says why.
        c.deleteFile();
        ASSERT_TRUE (spoilt.getParentDirectory().getChildFile ("C.orvnimbra").replaceWithText ("<orv"));
        pressAndRelease (bar.getNextButton());
        pressAndRelease (bar.getNextButton());
        EXPECT_EQ (fixture.core->getCurrentPresetPath(), a.getFullPathName());
        ASSERT_NE (bar.getMessage(), nullptr);
        EXPECT_NE (bar.getMessage()->getParentComponent(), nullptr);
    }
}

TEST (UnloadablePresets, ScreenshotsOfTheMessages)
{
    for (const auto scale : { 0.6f, 1.0f })
    {
        BrowserWithAnUnloadableRow b (unloadables[0], scale);
        auto& f = b.f;
        f.select (unloadables[0].name);
        ASSERT_NE (b.message(), "");
        drainMessages();
        const auto image = f.content.createComponentSnapshot (f.content.getLocalBounds(), true, 1.0f);
        writePng (image, "browser-preset-not-loaded-" + juce::String (scale, 1).replaceCharacter ('.', '_') + ".png");
        const auto panel = f.browser->messageDialog->panelBounds.reduced (10, 60);
        EXPECT_GT (countPixelsNear (image, panel.withHeight (10), juce::Colour (OrvDialogComponent::panelColour), 2),
                   panel.getWidth() * 8);
    }

    // The preset bar's message over the editor content, at the editor's two usual scales.
    PresetFixture fixture;
    juce::Component content;
    content.setSize (1314, 1000);
    ThemedLookAndFeel lookAndFeel { defaultPalette };
    RecordingMenu menu;
    PresetComponent bar { menu, lookAndFeel, *fixture.core };
    content.addAndMakeVisible (bar);
    bar.setBounds (24, 6, 432, 26);
    const auto a = fixture.addPreset ("A.orvnimbra", 0.2f);
    fixture.addPreset ("B Bare Amp.orvnimbra", 0.5f).replaceWithText (presetText (0.9f, R"( author="Bass & Drums")"));
    ASSERT_EQ (fixture.core->loadPreset (a.getFullPathName()), orv::PresetLoadResult::loaded);
    pressAndRelease (bar.getNextButton());
    ASSERT_NE (bar.getMessage(), nullptr);
    drainMessages();
    for (const auto scale : { 0.6f, 1.0f })
    {
        const auto image = content.createComponentSnapshot (content.getLocalBounds(), true, scale);
        writePng (image, "preset-bar-preset-not-loaded-" + juce::String (scale, 1).replaceCharacter ('.', '_') + ".png");
        const auto panel = (bar.getMessage()->panelBounds.reduced (10, 60).toFloat() * scale).toNearestInt();
        EXPECT_GT (countPixelsNear (image, panel.withHeight (4), juce::Colour (OrvDialogComponent::panelColour), 2), panel.getWidth() * 2);
    }
}

// One shared preset file nested far beyond any of ours took the host down as the browser listed
// the folder, and every shape of the earlier bound's holes did. The browser lists them all, and
// picking one says why it does not load.
TEST (UnloadablePresets, TheBrowserListsDeeplyNestedFilesAndSaysWhyEachDoesNotLoad)
{
    BrowserFixture f;
    writePreset (f.folder, "Good", 0.3f);
    const auto& shapes = deepdocuments::shapes();
    for (size_t i = 0; i < shapes.size(); ++i)
    {
        const auto text = deepdocuments::document (shapes[i]);
        ASSERT_TRUE (f.folder.getChildFile ("Deep " + juce::String ((int) i) + ".orvnimbra").replaceWithData (text.data(), text.size()));
    }
    f.open();
    f.select ("Good");
    ASSERT_EQ (f.processor->getCurrentPresetName(), "Good");

    for (size_t i = 0; i < shapes.size(); ++i)
    {
        SCOPED_TRACE (shapes[i].name);
        const auto name = "Deep " + juce::String ((int) i);
        ASSERT_GE (f.rowOf (name), 0);
        f.select (name);
        auto* dialog = f.browser->messageDialog.get();
        ASSERT_NE (dialog, nullptr);
        EXPECT_EQ (dialog->message, "The preset \"" + name + "\" was not loaded: " + shapes[i].reason + ".");
        BrowserFixture::press (*dialog->buttons[0]);
        EXPECT_EQ (f.processor->getCurrentPresetName(), "Good");
        EXPECT_NEAR (f.size(), 0.3f, 1.0e-4f);
    }
}
