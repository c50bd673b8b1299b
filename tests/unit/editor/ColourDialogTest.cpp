/*
 * Drives the colour dialog through a fixture that builds it over the panel test content and reads
 * the processor's stored "Colors" setting. The tests check what the dialog shows on opening and
 * how it lays out its controls. They also follow how typed text, the palette buttons, X, SAVE and
 * LOAD move a four-colour theme between the colour editor, the content and the stored setting.
 * Edits typed into the editor reach the content only after pumpMessages lets the editor's change
 * message run. The file-taking methods saveChosen and loadChosen are called with files directly,
 * with askBeforeReplacing swapped for a scripted answer.
 */
#include "PanelTestSupport.h"

#include "editor/OrvColourDialog.h"

#include <gtest/gtest.h>

namespace
{
// The dialog is not created until open(), so a test can store a theme in the properties first and
// see the dialog start from it.
struct DialogFixture : PanelFixture
{
    explicit DialogFixture (const Palette& palette = defaultPalette) : PanelFixture (palette) {}

    // Replaces any dialog made earlier. Only the 500 by 400 size matters to the layout checks: the
    // close button at x 468 is 30 wide and ends 2 px inside the right edge.
    OrvColourDialog& open()
    {
        dialog = std::make_unique<OrvColourDialog> (processor->getProperties(), content, content);
        dialog->setLookAndFeel (&content.lookAndFeel);
        dialog->setBounds (407, 300, 500, 400);
        return *dialog;
    }

    juce::String storedTheme() { return processor->getProperties().getSetting ("Colors", "<none>"); }

    std::unique_ptr<OrvColourDialog> dialog;
};

// The folder may not exist yet; tests create it themselves when they need it.
juce::File documents (const ScopedTempHome& home)
{
    return home.get().getChildFile ("Documents");
}
} // namespace

TEST (OrvColourDialog, OpensWithTheStoredThemeOrTheDefault)
{
    // Each case gives the stored text, the editor text expected and the theme the content
    // receives. With three stored colours the fourth comes back as BBCCCCCC, and text that yields
    // no theme falls back to the default palette.
    const struct
    {
        const char* stored; // nullptr: nothing stored
        const char* shown;
        orv::ColourTheme applied;
    } cases[] = {
        { nullptr, "FF222222\r\nBBCCCCCC\r\nFF4488FF\r\nFF00FFFF\r\n", orv::defaultColourTheme },
        { "ff787878;ff111111;ffff0000;ffffaa00;", "FF787878\r\nFF111111\r\nFFFF0000\r\nFFFFAA00\r\n", orv::grayColourTheme },
        { "ff000000;ffffffff;ff0000ff;", "FF000000\r\nFFFFFFFF\r\nFF0000FF\r\nBBCCCCCC\r\n",
          orv::ColourTheme { (int) 0xff000000, (int) 0xffffffff, (int) 0xff0000ff, (int) 0xbbcccccc } },
        { "not a theme", "FF222222\r\nBBCCCCCC\r\nFF4488FF\r\nFF00FFFF\r\n", orv::defaultColourTheme },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored == nullptr ? "none" : c.stored);
        // A fresh fixture per case keeps one case's stored setting from reaching the next.
        DialogFixture f;
        if (c.stored != nullptr)
            f.processor->getProperties().setSetting ("Colors", c.stored);
        auto& dialog = f.open();
        // The editor keeps line ends as bare "\n" whatever it is given.
        EXPECT_EQ (dialog.colourEditor.getText().replace ("\r\n", "\n"), juce::String (c.shown).replace ("\r\n", "\n"));
        // The first entry of themes is read as the theme applied on opening, so the list must not
        // be empty.
        ASSERT_FALSE (f.content.themes.isEmpty());
        EXPECT_EQ (f.content.themes.getFirst(), c.applied);
        // The read-only label column names the four colours in the same order as the editor's
        // lines.
        EXPECT_EQ (dialog.labelEditor.getText().replace ("\r\n", "\n"), "Background\nText\nGlow1\nGlow2");
        EXPECT_TRUE (dialog.labelEditor.isReadOnly());
        EXPECT_FALSE (dialog.colourEditor.isReadOnly());
        // The editor's own text and background colours are fixed and checked in every case,
        // whatever theme is stored.
        EXPECT_EQ (dialog.colourEditor.findColour (juce::TextEditor::textColourId), juce::Colour (0xff121212));
        EXPECT_EQ (dialog.colourEditor.findColour (juce::TextEditor::backgroundColourId), juce::Colour (0xff898989));
    }
}

TEST (OrvColourDialog, LaysOutItsButtonsAndEditors)
{
    DialogFixture f;
    auto& d = f.open();
    // Palette buttons step 34 px (30 tall plus a 4 px gap) from y 52, so WHITE ends at 218. LOAD
    // leaves a 24 px gap before it at 242, and SAVE follows 34 px later at 276.
    const struct
    {
        juce::Component* component;
        juce::Rectangle<int> bounds;
        const char* text;
    } rows[] = {
        { d.closeButton.get(), { 468, 2, 30, 30 }, "X" },
        { &d.labelEditor, { 40, 52, 120, 300 }, nullptr },
        { &d.colourEditor, { 180, 52, 100, 300 }, nullptr },
        { d.defaultButton.get(), { 300, 52, 100, 30 }, "DEFAULT" },
        { d.grayButton.get(), { 300, 86, 100, 30 }, "GRAY" },
        { d.brownButton.get(), { 300, 120, 100, 30 }, "BROWN" },
        { d.blueButton.get(), { 300, 154, 100, 30 }, "BLUE" },
        { d.whiteButton.get(), { 300, 188, 100, 30 }, "WHITE" },
        { d.loadButton.get(), { 300, 242, 100, 30 }, "LOAD" },
        { d.saveButton.get(), { 300, 276, 100, 30 }, "SAVE" },
    };
    for (const auto& r : rows)
    {
        // The component's name is streamed so that a failing row identifies itself.
        EXPECT_EQ (r.component->getBounds(), r.bounds) << r.component->getName();
        EXPECT_TRUE (r.component->isVisible());
        if (r.text != nullptr)
        {
            // Only rows with text are buttons, so the cast must succeed before the text and
            // momentary flag can be read.
            auto* button = dynamic_cast<OrvTextButton*> (r.component);
            ASSERT_NE (button, nullptr);
            EXPECT_EQ (button->getButtonText(), r.text);
            EXPECT_TRUE (button->momentary) << r.text;
        }
    }
}

TEST (OrvColourDialog, TypedColourReachesTheContentWithTheChangeMessage)
{
    DialogFixture f;
    auto& dialog = f.open();
    // Lets the messages posted while opening run, so the starting background is settled before the
    // edit.
    pumpMessages (30);
    ASSERT_EQ (f.content.colour (OrvColourIds::backgroundColourId), juce::Colour (0xff222222));

    // Characters 0 to 8 are the first line's eight hex digits, the background colour, which the
    // insert replaces.
    dialog.colourEditor.setHighlightedRegion ({ 0, 8 });
    dialog.colourEditor.insertTextAtCaret ("ff336699");
    // The editor announces its change asynchronously.
    EXPECT_EQ (f.content.colour (OrvColourIds::backgroundColourId), juce::Colour (0xff222222));
    pumpMessages (30);
    // Only the first colour changed; the other three keep the default palette's values.
    EXPECT_EQ (f.content.colour (OrvColourIds::backgroundColourId), juce::Colour (0xff336699));
    EXPECT_EQ (f.content.colour (OrvColourIds::textColourId), juce::Colour (0xbbcccccc));
    EXPECT_EQ (dialog.colours, (orv::ColourTheme { (int) 0xff336699, (int) 0xbbcccccc, (int) 0xff4488ff, (int) 0xff00ffff }));

    // An incomplete text applies the DEFAULT palette until it yields colours again.
    dialog.colourEditor.setText ("FF000000", true);
    pumpMessages (30);
    EXPECT_EQ (dialog.colours, orv::defaultColourTheme);
    // Nothing is stored without X.
    EXPECT_EQ (f.storedTheme(), "<none>");
}

TEST (OrvColourDialog, PaletteThenCloseStoresTheThemeAndHides)
{
    DialogFixture f;
    auto& dialog = f.open();
    dialog.showOnParent();
    EXPECT_EQ (dialog.getParentComponent(), &f.content);
    EXPECT_TRUE (dialog.isVisible());

    const struct
    {
        OrvTextButton* button;
        const orv::ColourTheme* palette;
        const char* stored;
    } cases[] = {
        { dialog.grayButton.get(), &orv::grayColourTheme, "ff787878;ff111111;ffff0000;ffffaa00;" },
        { dialog.blueButton.get(), &orv::blueColourTheme, "ff27363f;ffcccccc;ffff0000;ffffaa00;" },
        { dialog.brownButton.get(), &orv::brownColourTheme, "ff3f3833;ffaaaaaa;ffff0000;ffffaa00;" },
        { dialog.defaultButton.get(), &orv::defaultColourTheme, "ff222222;bbcccccc;ff4488ff;ff00ffff;" },
        { dialog.whiteButton.get(), &orv::whiteColourTheme, "ffcccccc;ff121212;ff4488ff;ff00ffff;" },
    };
    // Each case reopens the dialog on its parent, because X both hides it and takes it off the
    // content.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored);
        dialog.showOnParent();
        click (*c.button);
        pumpMessages (30);
        EXPECT_EQ (dialog.colours, *c.palette);
        EXPECT_EQ (f.content.themes.getLast(), *c.palette);
        // Entry 0 of a palette is the background; the stored int is cast back to uint32 to build
        // the Colour.
        EXPECT_EQ (f.content.colour (OrvColourIds::backgroundColourId), juce::Colour ((juce::uint32) (*c.palette)[0]));
        click (*dialog.closeButton);
        // The stored form is lowercase hex, each colour followed by ';', and it is written only
        // when X is clicked.
        EXPECT_EQ (f.storedTheme(), c.stored);
        EXPECT_EQ (dialog.getParentComponent(), nullptr);
        EXPECT_FALSE (dialog.isVisible());
    }
    // The stored theme is what the next editor opens with.
    f.dialog.reset();
    EXPECT_EQ (f.open().colours, orv::whiteColourTheme);
}

TEST (OrvColourDialog, SaveAppendsTheExtensionAndAsksBeforeReplacing)
{
    const juce::String grayText = "ff787878;ff111111;ffff0000;ffffaa00;";
    // Across the cases the extension is appended unless the typed name already ends with it, and
    // ".txt" stays part of the name. An existing file is replaced only on a yes to the question.
    const struct
    {
        const char* existing;   // a file there before, holding "old", or nullptr
        const char* typed;      // the name the dialog returns
        bool answer;            // to the replace question, when asked
        const char* written;    // the file that holds the theme afterwards, or nullptr
        bool asked;
    } cases[] = {
        { nullptr, "Mine", false, "Mine.orvnimbracolor", false },
        { nullptr, "Mine.orvnimbracolor", false, "Mine.orvnimbracolor", false },
        { nullptr, "Mine.txt", false, "Mine.txt.orvnimbracolor", false },
        { "Mine.orvnimbracolor", "Mine", false, nullptr, true },
        { "Mine.orvnimbracolor", "Mine", true, "Mine.orvnimbracolor", true },
        // Typed with the extension: the dialog asks nothing itself, so this does, once.
        { "Mine.orvnimbracolor", "Mine.orvnimbracolor", false, nullptr, true },
        { "Mine.orvnimbracolor", "Mine.orvnimbracolor", true, "Mine.orvnimbracolor", true },
        { "Mine", "Mine", false, "Mine.orvnimbracolor", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.existing == nullptr ? "-" : c.existing) + " <- " + c.typed);
        DialogFixture f;
        auto& dialog = f.open();
        // The asked list records each file the question was put for, so the test can count the
        // questions.
        ScriptedReplaceAnswer answer { c.answer, {} };
        dialog.askBeforeReplacing = answer.question();
        // GRAY gives the dialog a known theme whose text can be compared with the file afterwards.
        click (*dialog.grayButton);
        pumpMessages (20);

        const auto folder = documents (f.home);
        folder.createDirectory();
        if (c.existing != nullptr)
            folder.getChildFile (c.existing).replaceWithText ("old");

        // The typed name stands for what the save dialog returns; saveChosen then decides the real
        // file name.
        dialog.saveChosen (folder.getChildFile (c.typed));
        EXPECT_EQ (answer.asked.size(), c.asked ? 1 : 0);
        if (c.asked)
            EXPECT_EQ (answer.asked.getFirst(), folder.getChildFile ("Mine.orvnimbracolor"));
        if (c.written != nullptr)
            EXPECT_EQ (folder.getChildFile (c.written).loadFileAsString(), grayText);
        // A file that was there before must be untouched unless it is the very file that received
        // the theme.
        if (c.existing != nullptr && (c.written == nullptr || juce::String (c.written) != c.existing))
            EXPECT_EQ (folder.getChildFile (c.existing).loadFileAsString(), "old"); // byte for byte
        // Nothing else appears in the folder.
        EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false).size(),
                   (c.existing != nullptr ? 1 : 0) + (c.written != nullptr && (c.existing == nullptr || juce::String (c.written) != c.existing) ? 1 : 0));
    }

    // A cancelled dialog writes nothing.
    DialogFixture f;
    // An empty File stands for a cancelled save.
    f.open().saveChosen (juce::File());
    // Passes when the folder was never created or holds no files.
    EXPECT_FALSE (documents (f.home).exists() && documents (f.home).getNumberOfChildFiles (juce::File::findFiles) > 0);
}

TEST (OrvColourDialog, LoadGivesTheSavedThemeAndDefaultForForeignFiles)
{
    DialogFixture f;
    auto& dialog = f.open();
    const auto folder = f.home.get().getChildFile ("themes");
    folder.createDirectory();

    // BROWN followed by a first colour of zero gives a theme that differs from every palette.
    click (*dialog.brownButton);
    pumpMessages (20);
    dialog.colourEditor.setHighlightedRegion ({ 0, 8 });
    dialog.colourEditor.insertTextAtCaret ("00000000");
    pumpMessages (20);
    const auto saved = dialog.colours;
    ASSERT_EQ (saved[0], 0);
    dialog.saveChosen (folder.getChildFile ("Brown"));
    // A zero colour is written as a bare "0", without padding.
    EXPECT_EQ (folder.getChildFile ("Brown.orvnimbracolor").loadFileAsString(), "0;ffaaaaaa;ffff0000;ffffaa00;");

    const struct
    {
        const char* name;
        const char* content; // nullptr: the saved theme file
        orv::ColourTheme expected;
    } cases[] = {
        { "Brown.orvnimbracolor", nullptr, saved },
        { "preset.orvnimbracolor", "<?xml version=\"1.0\"?>\n<orv name=\"x\"><a b=\"1\"/></orv>", orv::defaultColourTheme },
        { "empty.orvnimbracolor", "", orv::defaultColourTheme },
        { "binary.orvnimbracolor", "\x01\x02\xff\xfe;;;;;;;;", orv::defaultColourTheme },
        { "missing.orvnimbracolor", nullptr, orv::defaultColourTheme },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Switching to WHITE before each load proves that a foreign file actively sets the default
        // theme rather than leaving the previous one.
        click (*dialog.whiteButton);
        pumpMessages (20);
        const auto file = folder.getChildFile (c.name);
        if (c.content != nullptr)
            file.replaceWithText (c.content);
        // loadChosen updates colours and the content at once, without waiting for messages.
        dialog.loadChosen (file);
        EXPECT_EQ (dialog.colours, c.expected);
        EXPECT_EQ (f.content.themes.getLast(), c.expected);
        // Once the editor's own change message has run, its parsed text must give the same theme
        // that loadChosen set.
        pumpMessages (20);
        EXPECT_EQ (dialog.colours, c.expected); // the editor's own change message agrees
    }
    // A cancelled dialog changes nothing.
    dialog.loadChosen (juce::File());
    EXPECT_EQ (dialog.colours, orv::defaultColourTheme);
}

TEST (OrvColourDialog, FileDialogsStartInDocumentsOrHome)
{
    ScopedTempHome home;
    // With no Documents folder under the temporary home, the start folder is the home itself.
    EXPECT_EQ (OrvColourDialog::startFolder(), home.get());
    documents (home).createDirectory();
    EXPECT_EQ (OrvColourDialog::startFolder(), documents (home));
}
