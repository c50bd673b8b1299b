#include "BrowserTestSupport.h"

#include "browser/TextFieldEllipsis.h"
#include "browser/ToolbarComponent.h"
#include "editor/OrvColourThemeText.h"
#include "uikit/OrvFonts.h"
#include "EditorOnScreen.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
juce::Image grab (BrowserFixture& f)
{
    drainMessages();
    return f.content.createComponentSnapshot (f.content.getLocalBounds(), true, 1.0f);
}

juce::String scaleName (float scale)
{
    return juce::String (scale, 1).replaceCharacter ('.', '_');
}

// The browser over the factory bank with its first preset selected.
struct FactoryBrowser
{
    explicit FactoryBrowser (float scale)
    {
        f.processor->getProperties().setSetting (orv::browserScaleKey, juce::String (scale));
        f.open();
        f.selectRow (0);
    }
    BrowserFixture f { true };
};
} // namespace

TEST (BrowserScreenshots, TheFactoryBankAtThreeScales)
{
    for (float scale : { 0.6f, 0.9f, 1.5f })
    {
        SCOPED_TRACE (scale);
        FactoryBrowser b (scale);
        auto& f = b.f;
        EXPECT_GT (f.list().allEntries.size(), 50);
        EXPECT_FALSE (f.browser->soundbankFilterView->getList().chips.isEmpty());
        EXPECT_FALSE (f.browser->tagFilterView->getList().chips.isEmpty());

        const auto image = grab (f);
        writePng (image, "browser-factory-" + scaleName (scale) + ".png");

        const auto listArea = f.list().getBounds();
        const int header = f.list().getHeaderHeight();
        const int rowHeight = f.list().table.getRowHeight();
        // The selected first row, then the alternating shades below it.
        const juce::Rectangle<int> firstRow (listArea.getX() + 2, header + 1, listArea.getWidth() - 30, rowHeight - 2);
        EXPECT_GT (countPixelsNear (image, firstRow, juce::Colour (OrvPresetListBox::selectedRowColour), 3), firstRow.getWidth() * firstRow.getHeight() / 2);
        const juce::Rectangle<int> secondRow (firstRow.translated (0, rowHeight));
        EXPECT_GT (countPixelsNear (image, secondRow, juce::Colour (OrvPresetListBox::oddRowColour), 2), secondRow.getWidth() * secondRow.getHeight() / 2);
        // Row texts and the header texts are drawn in the label colour.
        EXPECT_GT (countPixelsNear (image, secondRow, juce::Colour (0xffcccccc), 40), 20);
        EXPECT_GT (countPixelsNear (image, { listArea.getX(), 0, listArea.getWidth(), header }, juce::Colour (0xffcccccc), 40), 20);
        // The text buttons along the bottom and the left panel's two shades.
        EXPECT_GT (countPixelsNear (image, f.browser->closeButton.getBounds(), juce::Colour (0xffaaaaaa), 30), 20);
        EXPECT_GT (countPixelsNear (image, f.browser->searchBox->getBounds().expanded (0, 2), juce::Colour (0xff202020), 2), 100);
        EXPECT_GT (countPixelsNear (image, { 0, f.browser->getHeight() - 4, 20, 4 }, juce::Colour (0xff181818), 2), 60);
    }
}

TEST (BrowserScreenshots, ChipsSelectedAndASearch)
{
    FactoryBrowser b (0.9f);
    auto& f = b.f;
    auto& banks = f.browser->soundbankFilterView->getList();
    ASSERT_FALSE (banks.chips.isEmpty());
    auto* chip = banks.chips[0];
    chip->mouseUp (mouseAt (*chip));
    drainMessages();
    const auto allOfBank = f.list().shownEntries.size();
    f.browser->searchBox->setText ("a", true);
    drainMessages();
    EXPECT_LE (f.list().shownEntries.size(), allOfBank);
    for (const auto& row : f.list().shownEntries)
    {
        EXPECT_TRUE (row.name.containsIgnoreCase ("a"));
        EXPECT_TRUE (row.soundbankKey.equalsIgnoreCase (chip->key));
    }

    const auto image = grab (f);
    writePng (image, "browser-filtered-0_9.png");
    const auto chipArea = chip->getScreenBounds().translated (-f.content.getScreenX(), -f.content.getScreenY());
    EXPECT_GT (countPixelsNear (image, chipArea, juce::Colour (0xffcccccc), 3), chipArea.getWidth() * chipArea.getHeight() / 2);
}

TEST (BrowserScreenshots, TheMetadataPanelInTwoColumnsAndInOne)
{
    for (int width : { 1314, 700 })
    {
        SCOPED_TRACE (width);
        BrowserFixture f (true);
        f.processor->getProperties().setSetting (orv::browserScaleKey, "1");
        f.content.setSize (width, 1000);
        f.open();
        f.selectRow (2);
        auto& info = *f.browser->presetInfo;
        const bool twoColumns = info.getWidth() >= PresetInfoComponent::kTwoColumnsFromWidth;
        EXPECT_EQ (twoColumns, width == 1314);
        EXPECT_EQ (info.authorEditor.getY(), twoColumns ? 0 : 2 * 34);
        EXPECT_EQ (info.descriptionEditor.getBottom(), twoColumns ? 66 : 3 * 34 + 32);
        EXPECT_EQ (f.browser->searchBox->getY(), info.getBottom() + 10);
        info.authorEditor.setText ("Factory", true);
        drainMessages();
        writePng (grab (f), juce::String ("browser-info-") + (twoColumns ? "two" : "one") + "-columns.png");
    }
}

TEST (BrowserScreenshots, TheDeleteQuestion)
{
    FactoryBrowser b (0.9f);
    auto& f = b.f;
    const auto before = grab (f);
    BrowserFixture::press (*f.browser->deleteButton);
    ASSERT_NE (f.browser->deleteDialog, nullptr);
    auto& dialog = *f.browser->deleteDialog;
    EXPECT_EQ (dialog.panelBounds.getWidth(), (int) (600 * 0.9f));
    EXPECT_EQ (dialog.panelBounds.getHeight(), (int) (300 * 0.9f));

    const auto image = grab (f);
    writePng (image, "browser-delete-question-0_9.png");
    // The panel is dark, the veil darkens what lies beneath.
    const auto panel = dialog.panelBounds.reduced (10, 60);
    EXPECT_GT (countPixelsNear (image, panel.withHeight (10), juce::Colour (OrvDialogComponent::panelColour), 2), panel.getWidth() * 8);
    EXPECT_LT (image.getPixelAt (5, f.content.getHeight() - 20).getBrightness(), before.getPixelAt (5, f.content.getHeight() - 20).getBrightness());
    EXPECT_GT (countPixelsNear (image, dialog.buttons[1]->getBounds(), juce::Colour (0xffa0a0a0), 30), 10);
    BrowserFixture::press (*dialog.buttons[0]);
}

TEST (BrowserScreenshots, TheSortedColumnShowsItsTriangle)
{
    FactoryBrowser b (1.0f);
    auto& f = b.f;
    auto& header = f.list().table.getHeader();
    const auto nameColumn = header.getColumnPosition (1);
    const auto listX = f.list().getX();
    // The strip at the right of the NAME header cell, where the triangle goes.
    const juce::Rectangle<int> strip (listX + nameColumn.getRight() - 20 - 25, 0, 25, header.getHeight());

    const auto unsorted = grab (f);
    header.setSortColumnId (OrvPresetListBox::nameColumn, true);
    const auto forwards = grab (f);
    writePng (forwards, "browser-sorted-by-name-1_0.png");
    header.setSortColumnId (OrvPresetListBox::nameColumn, false);
    const auto backwards = grab (f);

    const juce::Colour text (0xffcccccc);
    EXPECT_EQ (countPixelsNear (unsorted, strip, text, 30), 0);
    EXPECT_GT (countPixelsNear (forwards, strip, text, 30), 20);
    EXPECT_GT (countPixelsNear (backwards, strip, text, 30), 20);
    // Forwards points up, backwards down: the wide end lies at the bottom, then at the top.
    const auto upper = strip.withHeight (strip.getHeight() / 2);
    const auto lower = strip.withTrimmedTop (strip.getHeight() / 2);
    EXPECT_GT (countPixelsNear (forwards, lower, text, 30), countPixelsNear (forwards, upper, text, 30));
    EXPECT_GT (countPixelsNear (backwards, upper, text, 30), countPixelsNear (backwards, lower, text, 30));
    EXPECT_GE (f.shownNames()[0].compareNatural (f.shownNames()[1], false), 0); // last sorted backwards
}

TEST (BrowserScreenshots, ARefusedNameIsExplained)
{
    for (const auto scale : { 0.6f, 1.0f })
    {
        FactoryBrowser b (scale);
        auto& f = b.f;
        auto before = folderContents (f.folder);
        before.erase ("favorite.txt"); // written by every save
        f.browser->presetNameEditor.setText ("Pads/Soft", true);
        BrowserFixture::press (*f.browser->saveButton);
        ASSERT_NE (f.browser->messageDialog, nullptr);
        auto& dialog = *f.browser->messageDialog;
        EXPECT_EQ (dialog.buttons.size(), 1);
        const auto image = grab (f);
        writePng (image, "browser-refused-name-" + scaleName (scale) + ".png");
        const auto panel = dialog.panelBounds.reduced (10, 60);
        EXPECT_GT (countPixelsNear (image, panel.withHeight (10), juce::Colour (OrvDialogComponent::panelColour), 2), panel.getWidth() * 8);

        BrowserFixture::press (*dialog.buttons[0]);
        EXPECT_EQ (dialog.getParentComponent(), nullptr);
        auto after = folderContents (f.folder);
        after.erase ("favorite.txt");
        EXPECT_EQ (after, before);
    }
}

// The messages of things that did not happen, as the user sees them: the whole text inside the
// panel, above the OK button.
TEST (BrowserScreenshots, EveryFailureMessageFitsItsPanel)
{
    const struct
    {
        const char* name;
        std::function<void (BrowserFixture&)> cause;
    } cases[] = {
        { "leading-dot", [] (BrowserFixture& f)
          {
              f.browser->presetNameEditor.setText (".Hidden Pad", true);
              BrowserFixture::press (*f.browser->saveButton);
          } },
        { "rename-too-long", [] (BrowserFixture& f)
          {
              f.browser->presetNameEditor.setText (juce::String::repeatedString ("Long ", 60), true);
              BrowserFixture::press (*f.browser->saveButton);
          } },
        { "no-file-browser", [] (BrowserFixture& f)
          {
              f.browser->folderRevealer.opener = "no-such-opener-anywhere";
              f.browser->openFolderButton.triggerClick();
          } },
        { "xml-error-far-down", [] (BrowserFixture& f)
          {
              juce::String text = "<orv version=\"3\">\n";
              for (int line = 2; line < 1234; ++line)
                  text << "  <!-- kept for later -->\n";
              text << "  <program author=\"Bass & Drums\"/>\n</orv>\n";
              below (f.folder, "A Preset Edited By Hand Long Ago.orvnimbra").replaceWithText (text);
              f.reload (true);
              f.select ("A Preset Edited By Hand Long Ago");
              EXPECT_TRUE (f.browser->messageDialog->message.endsWith ("XML error at line 1234."));
          } },
        { "cut-short", [] (BrowserFixture& f)
          {
              below (f.folder, "A Preset Whose Save Stopped.orvnimbra").replaceWithText ("<orv version=\"3\">\n  <program size=\"0.");
              f.reload (true);
              f.select ("A Preset Whose Save Stopped");
              EXPECT_TRUE (f.browser->messageDialog->message.endsWith ("cut short."));
          } },
        { "favourites", [] (BrowserFixture& f)
          {
              f.browser->tellUser ("The favourites could not be saved to " + f.list().getFavouritesFile().getFullPathName()
                                   + ": a folder stands where the file should be.");
          } },
    };
    for (const auto scale : { 0.6f, 1.0f })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.name) + " at " + juce::String (scale));
            FactoryBrowser b (scale);
            auto& f = b.f;
            c.cause (f);
            drainMessages();
            ASSERT_NE (f.browser->messageDialog, nullptr);
            auto& dialog = *f.browser->messageDialog;
            ASSERT_EQ (dialog.getParentComponent(), f.browser.get());
            writePng (grab (f), "browser-message-" + juce::String (c.name) + "-" + scaleName (scale) + ".png");

            // Laid out as the dialog draws it: at most its lines in the text area, above the button.
            juce::GlyphArrangement text;
            const juce::Rectangle<float> area (40.0f, 40.0f, (float) dialog.panelWidth - 80.0f, (float) dialog.panelHeight - 80.0f);
            text.addFittedText (getOrvFont (dialog.textHeight, 0, orv::defaultTypefaceName), dialog.message, area.getX(), area.getY(),
                                area.getWidth(), area.getHeight(), juce::Justification::centredTop, dialog.maximumLines, 0.0f);
            const auto drawn = text.getBoundingBox (0, -1, true);
            // Inside the panel, clear of its edges and above the button.
            const auto panel = juce::Rectangle<float> ((float) dialog.panelWidth, (float) dialog.panelHeight).reduced (10.0f);
            EXPECT_TRUE (panel.contains (drawn)) << drawn.toString() << " in " << panel.toString();
            EXPECT_LT (drawn.getBottom(), (float) (dialog.panelHeight - dialog.buttonHeight));
        }
}

namespace
{
// Tags that run from a few letters past the TAGS column to far past it, and a description of
// several sentences: a preset as a user describes it.
juce::String longTags (int extraWords)
{
    juce::StringArray words { "ambient", "shimmer", "evolving", "granular", "cinematic", "lush", "dark", "airy", "bright", "wide" };
    juce::StringArray tags;
    for (int i = 0; i < 2 + extraWords; ++i)
        tags.add (words[i % words.size()] + (i < words.size() ? juce::String() : juce::String (i)));
    return tags.joinIntoString (" ");
}

const char* const kLongDescription = "A slow bloom of grains over a long dark hall, for pads and drones; "
                                     "turn SIZE down for vocals and keep the mix low on drums.";

// Columns of text-coloured pixels from the right edge of a region inward, up to the first one
// with ink: how far the letters stay from that edge.
int clearColumnsAtRight (const juce::Image& image, juce::Rectangle<int> region, juce::Colour ink, int tolerance)
{
    int clear = 0;
    for (int x = region.getRight() - 1; x >= region.getX(); --x, ++clear)
        if (countPixelsNear (image, { x, region.getY(), 1, region.getHeight() }, ink, tolerance) > 0)
            break;
    return clear;
}
} // namespace

// The info panel shows each field of a preset from its start, the description wrapped within its
// width, and the list ends a text that does not fit with an ellipsis inside its cell, never with a
// letter cut by the cell's edge. In the editor at two scales, each in both palettes.
TEST (BrowserScreenshots, LongTagsAndDescriptionsShowFromTheirStartAndEndInsideTheirCells)
{
    for (const auto scale : { 0.6f, 1.0f })
        for (const bool white : { false, true })
        {
            const auto suffix = scaleName (scale) + (white ? "-white" : "");
            SCOPED_TRACE (suffix);
            EditorFixture fixture { juce::String (scale) };
            auto& properties = fixture.processor->getProperties();
            properties.setSetting (orv::browserScaleKey, juce::String (scale));
            if (white)
                properties.setSetting (orv::colourThemeSettingKey, orv::coloursToText (orv::whiteColourTheme));
            const juce::File folder (fixture.processor->getPresetsFolder());
            constexpr int kRows = 12;
            for (int i = 0; i < kRows; ++i)
                writePreset (folder, "Long/Long " + juce::String (i).paddedLeft ('0', 2), 0.5f,
                             " author=\"Someone With A Rather Long Name, And A Studio Name Too\" tags=\"" + longTags (i)
                                 + "\" description=\"" + kLongDescription + "\"");

            auto& editor = fixture.open();
            auto& toolbar = editor.getContent().getToolbar();
            toolbar.openBrowser();
            auto* browser = dynamic_cast<OrvPresetBrowserComponent*> (toolbar.getBrowserWindow());
            ASSERT_NE (browser, nullptr);
            auto& list = *browser->presetListBox;
            ASSERT_TRUE (waitUntil ([&] { return ! list.isLoading(); }));
            browser->timerCallback();
            drainMessages();

            auto rowOf = [&] (const juce::String& name)
            {
                for (int r = 0; r < list.shownEntries.size(); ++r)
                    if (list.shownEntries.getReference (r).name == name)
                        return r;
                return -1;
            };
            const auto first = rowOf ("Long 00");
            ASSERT_GE (first, 0);
            list.table.selectRow (first + kRows - 1);
            drainMessages();

            // Every field from its first letter; the tags and the description do not fit.
            auto& info = *browser->presetInfo;
            ASSERT_EQ (info.tagsEditor.getText(), longTags (kRows - 1));
            EXPECT_GT (info.tagsEditor.getTextWidth(), info.tagsEditor.getWidth());
            for (auto* field : { &info.soundbankEditor, &info.tagsEditor, &info.authorEditor, &info.descriptionEditor })
            {
                const auto start = field->getCaretRectangleForCharIndex (0);
                EXPECT_GE (start.getX(), 0) << field->getText();
                EXPECT_LE (start.getX(), field->getLeftIndent() + 2) << field->getText();
                EXPECT_GE (start.getY(), 0) << field->getText();
            }
            // The description's lines stay within the field, clear of its right edge.
            const auto& description = info.descriptionEditor;
            const auto lines = description.getTextBounds ({ 0, description.getTotalNumChars() });
            EXPECT_GT (lines.getNumRectangles(), 1);
            EXPECT_LE (lines.getBounds().getRight(), description.getWidth()) << lines.getBounds().toString();

            const auto image = editor.createComponentSnapshot (editor.getLocalBounds());
            writePng (image, "browser-long-tags-" + suffix + ".png");

            // A field whose text does not fit ends it with an ellipsis after a whole letter, inside
            // the field; one that fits has none.
            EXPECT_TRUE (info.getEllipsisArea (info.soundbankEditor).isEmpty());
            for (auto* field : { &info.tagsEditor, &info.authorEditor, &info.descriptionEditor })
            {
                SCOPED_TRACE (field->getText());
                const auto area = info.getEllipsisArea (*field);
                ASSERT_FALSE (area.isEmpty());
                EXPECT_TRUE (field->getBounds().contains (area)) << area.toString() << " in " << field->getBounds().toString();
                // Right after a letter: the caret after some character stands at the area's left.
                const auto index = field->getTextIndexAt (area.getX() - field->getX(), area.getCentreY() - field->getY());
                EXPECT_NEAR (field->getCaretRectangleForCharIndex (index).getX() + field->getX(), area.getX(), 1);
                EXPECT_FALSE (juce::CharacterFunctions::isWhitespace (field->getText()[index - 1]));
                // On screen: the ellipsis in the text colour at the area's left, no letter after it.
                const auto ellipsisWidth = juce::GlyphArrangement::getStringWidthInt (info.panelFont, juce::String::charToString (0x2026));
                const juce::Colour text (0xffcccccc);
                EXPECT_GT (countPixelsNear (image, editor.getLocalArea (&info, area.withWidth (ellipsisWidth)), text, 70), 0);
                // Past the ellipsis the field's own shade, to its last pixel: no trace of a letter.
                const auto under = juce::Colour (OrvPresetBrowserComponent::panelColour)
                                       .overlaidWith (juce::Colour (PresetInfoComponent::editorBackground));
                const auto after = editor.getLocalArea (&info, area.withTrimmedLeft (ellipsisWidth + 1)).getIntersection (image.getBounds());
                EXPECT_EQ (countPixelsNear (image, after, under, 12), after.getWidth() * after.getHeight()) << after.toString();
            }

            // Each cell of a text too long for it ends clear of the cell's right edge. The rows
            // in view: the long ones around the selected one.
            const juce::Colour ink (0xffcccccc);
            int tagCellsChecked = 0;
            const auto shownArea = list.table.getLocalBounds().withTrimmedTop (list.getHeaderHeight());
            for (int r = first; r < first + kRows; ++r)
                for (const int column : { (int) OrvPresetListBox::tagsColumn, (int) OrvPresetListBox::nameColumn })
                {
                    const auto cellInTable = list.table.getCellPosition (column, r, true);
                    if (! shownArea.contains (cellInTable))
                        continue;
                    const auto cell = editor.getLocalArea (&list.table, cellInTable);
                    SCOPED_TRACE ("row " + juce::String (r) + " column " + juce::String (column) + " " + cell.toString());
                    EXPECT_GE (clearColumnsAtRight (image, cell.reduced (0, 2), ink, 70), juce::jmax (1, (int) (3.0f * scale * scale)));
                    tagCellsChecked += column == OrvPresetListBox::tagsColumn ? 1 : 0;
                }
            EXPECT_GE (tagCellsChecked, 4);
        }
}

// A preset name as long as a file's name may be, in the browser's name field beside the save,
// duplicate and delete icons: shown from its start and cut with an ellipsis left of the icons, as
// the list cuts it; while the user edits it, it scrolls left of them. The icons look as they do
// beside a short name. In a real window at two scales, each in both palettes.
TEST (BrowserScreenshots, OnScreenALongNameEndsInAnEllipsisClearOfTheIcons)
{
    // With the extension, the 255 bytes a file name may have.
    juce::String longName;
    for (int i = 1; longName.length() < 245; ++i)
        longName << "Evolving Shimmer Pad " << i << " ";
    longName = longName.substring (0, 245);
    if (juce::CharacterFunctions::isWhitespace (longName.getLastCharacter()))
        longName = longName.dropLastCharacters (1) + "x";

    const juce::Colour ink (0xffcccccc), window (OrvPresetBrowserComponent::windowColour);
    for (const auto scale : { 0.6f, 1.0f })
        for (const auto* palette : { &defaultPalette, &whitePalette })
        {
            const auto suffix = juce::String (palette->name).toLowerCase() + "-" + scaleName (scale);
            SCOPED_TRACE (suffix);
            juce::File folder;
            EditorOnScreen screen (juce::String (scale), [&] (OrvCore& core)
                                   {
                                       core.getProperties().setSetting (orv::browserScaleKey, juce::String (scale));
                                       core.getProperties().setSetting (orv::colourThemeSettingKey, orv::coloursToText (*palette->theme));
                                       folder = juce::File (core.getPresetsFolder());
                                       writePreset (folder, "Long/Short");
                                       // Written as it stands: the framework's replace would need a
                                       // longer name of its own beside it.
                                       const auto file = folder.getChildFile ("Long/" + longName + ".orvnimbra");
                                       juce::FileOutputStream out (file);
                                       ASSERT_TRUE (out.openedOk());
                                       out << presetText (0.5f);
                                   });
            auto& editor = screen.editor;
            auto& toolbar = editor.getContent().getToolbar();
            toolbar.openBrowser();
            auto* browser = dynamic_cast<OrvPresetBrowserComponent*> (toolbar.getBrowserWindow());
            ASSERT_NE (browser, nullptr);
            auto& list = *browser->presetListBox;
            auto& field = browser->presetNameEditor;
            const auto rowOf = [&] (const juce::String& name)
            {
                for (int r = 0; r < list.shownEntries.size(); ++r)
                    if (list.shownEntries.getReference (r).name == name)
                        return r;
                return -1;
            };
            // The rows in, and the window's refresh step done with them (it selects the current preset).
            ASSERT_TRUE (waitUntil ([&]
                                    {
                                        return ! list.isLoading() && ! list.refreshPending && ! browser->reloadPending.load()
                                               && rowOf (longName) >= 0 && rowOf ("Short") >= 0;
                                    },
                                    20000));

            // The strip from where the name's text ends to past the delete icon, over the field:
            // as it looks beside a short name.
            const auto layout = OrvPresetBrowserComponent::computeLayout (browser->getScale(), browser->getWidth(), browser->getHeight(),
                                                                          list.getHeaderHeight());
            // (From the first whole pixel past the text's edge, which may fall inside a pixel.)
            const auto stripArea = editor.getLocalArea (browser, juce::Rectangle<float>::leftTopRightBottom (
                                                                     (float) layout.presetNameTextRight, 0.0f,
                                                                     (float) layout.deleteButton.getRight() + 2.0f, (float) field.getBottom()));
            const auto strip = juce::Rectangle<int>::leftTopRightBottom ((int) std::ceil (stripArea.getX()), 0, (int) std::ceil (stripArea.getRight()),
                                                                        (int) stripArea.getBottom());
            const auto show = [&] (const juce::String& name)
            {
                list.table.selectRow (rowOf (name));
                EXPECT_TRUE (waitUntil ([&] { return field.getText() == name; }, 5000));
                pumpMessages (150);
            };
            show ("Short");
            ASSERT_TRUE (browser->saveButton->isVisible());
            const auto beside = x11test::grab (editor, strip);
            ASSERT_TRUE (beside.isValid());

            show (longName);
            // Its ellipsis placed and painted before the picture is taken.
            ASSERT_TRUE (waitUntil ([&] { return ! field.getEllipsisArea().isEmpty(); }, 5000)) << "the long name never got its ellipsis";
            pumpMessages (150);
            const auto image = x11test::grab (editor);
            ASSERT_TRUE (image.isValid());
            writePng (image, "browser-long-name-" + suffix + ".png");
            const auto differences = [&] (const juce::Image& now)
            {
                int count = 0;
                for (int y = 0; y < beside.getHeight(); ++y)
                    for (int x = 0; x < beside.getWidth(); ++x)
                    {
                        // A letter stands well apart from the window's shade; a cover's edge
                        // drawn over the same shade may differ from it by a level or two.
                        const auto a = now.getPixelAt (x, y), b = beside.getPixelAt (x, y);
                        count += std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen())
                                             + std::abs (a.getBlue() - b.getBlue()) > 6 ? 1 : 0;
                    }
                return count;
            };
            EXPECT_EQ (differences (image.getClippedImage (strip)), 0) << "a letter reaches the icons";

            // From its first letter, to an ellipsis in the text colour; past it the window's shade
            // up to where the text ends.
            EXPECT_LE (field.getCaretRectangleForCharIndex (0).getX(), field.getLeftIndent() + 2);
            const auto area = field.getEllipsisArea();
            const auto ellipsisWidth = juce::GlyphArrangement::getStringWidthInt (field.getFont(), orv::textEllipsis());
            const auto index = field.getTextIndexAt (area.getX(), area.getCentreY());
            EXPECT_FALSE (juce::CharacterFunctions::isWhitespace (longName[index - 1]));
            EXPECT_GT (countPixelsNear (image, editor.getLocalArea (&field, area.withWidth (ellipsisWidth)), ink, 70), 0);
            const auto after = editor.getLocalArea (&field, area.withTrimmedLeft (ellipsisWidth + 1))
                                   .withRight (strip.getX())
                                   .getIntersection (image.getBounds());
            EXPECT_EQ (countPixelsNear (image, after, window, 12), after.getWidth() * after.getHeight()) << after.toString();

            // Edited: a click into the field and the End key take it to the name's last letters,
            // which stay left of the icons too.
            bool atEnd = false;
            for (int attempt = 0; attempt < 3 && ! atEnd; ++attempt)
            {
                screen.click (field);
                waitUntil ([&] { return field.hasKeyboardFocus (false); }, 2000);
                x11test::key (XK_End);
                atEnd = waitUntil ([&] { return field.hasKeyboardFocus (false) && field.getCaretPosition() == longName.length(); }, 3000);
            }
            ASSERT_TRUE (atEnd);
            pumpMessages (150);
            const auto editing = x11test::grab (editor);
            writePng (editing, "browser-long-name-edited-" + suffix + ".png");
            EXPECT_EQ (differences (editing.getClippedImage (strip)), 0) << "a letter reaches the icons";
            EXPECT_TRUE (field.getEllipsisArea().isEmpty());
            EXPECT_GT (countPixelsNear (editing, strip.withRight (strip.getX()).withLeft (strip.getX() - 40), ink, 70), 0);
        }
}
