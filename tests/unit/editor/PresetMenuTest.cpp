/*
 * Checks the preset popup menu that is built from the presets folder on disk. Each test lays out
 * files through the fixture, builds the menu with createMenu, flattens it with collect into Entry
 * records, and compares them as text. Other tests pass item ids to menuItemChosen and check the
 * core's size, name and path afterwards. Every test that chooses a preset builds the menu first,
 * so the id of each preset is known by then. The last test opens the real menu window on the
 * desktop and inspects it.
 */
#include "PresetTestSupport.h"

#include "browser/PresetComponent.h"
#include "core/PresetLoadResult.h"
#include "editor/OrvPresetPopupMenu.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Keeps every theme passed to colourChanged, in order, so a test can count how often the menu
// applied a theme and see which one.
struct RecordingColourListener : IColourChanged
{
    void colourChanged (orv::ColourTheme theme) override { themes.push_back (theme); }
    std::vector<orv::ColourTheme> themes;
};

// One entry of a built menu, as a person reads it: sub-menus indented below their names.
struct Entry
{
    juce::String text;
    int id = 0;
    bool enabled = true, ticked = false, isSubMenu = false;
    int depth = 0;
};

// Walks the menu depth-first and in display order, skipping separators. A sub-menu's own entry is
// recorded before its children, which sit at depth + 1, so each folder line comes before the lines
// of its contents.
void collect (const juce::PopupMenu& menu, std::vector<Entry>& entries, int depth = 0)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSeparator)
            continue;
        entries.push_back ({ item.text, item.itemID, item.isEnabled, item.isTicked, item.subMenu != nullptr, depth });
        if (item.subMenu != nullptr)
            collect (*item.subMenu, entries, depth + 1);
    }
}

// Members are built in declaration order after the PresetFixture base, so core, content, colours
// and shownTheme all exist before the menu takes references to them. The menu's theme lambda reads
// shownTheme when it is called, not when the menu is built.
struct MenuFixture : PresetFixture
{
    // Each call builds a new menu, so it picks up the folder and the current preset path as they
    // are at that moment.
    std::vector<Entry> build()
    {
        std::vector<Entry> entries;
        collect (menu.createMenu(), entries);
        return entries;
    }

    // The entries after the fixed items, as "text id ticked depth" lines.
    juce::StringArray presetLines()
    {
        // Keeps the preset entries (ids from firstPresetId up) and every sub-menu header, and
        // drops the fixed items. A folder "A" at depth 0 reads "0 A/", a preset "Top" with id 101
        // at depth 1 reads "1 Top 101", and " ticked" or " disabled" is appended when it applies.
        juce::StringArray lines;
        for (const auto& e : build())
            if (e.id >= OrvPresetPopupMenu::firstPresetId || e.isSubMenu)
                lines.add (juce::String (e.depth) + " " + e.text + (e.isSubMenu ? "/" : " " + juce::String (e.id))
                           + (e.ticked ? " ticked" : "") + (e.enabled ? "" : " disabled"));
        return lines;
    }

    juce::Component content;
    RecordingColourListener colours;
    orv::ColourTheme shownTheme = orv::whiteColourTheme;
    OrvPresetPopupMenu menu { *core, content, colours, [this] { return shownTheme; } };
};
} // namespace

// In the cases, a folder's own files come before its sub-folders, and ids are numbered in that
// depth-first order. In the second case Zed gets 100, A/Top 101, A/Deeper/Low 102 and B/Inner 103,
// while the empty folder shows as a disabled sub-menu. Ticks follow the current path component by
// component and with case: "Pads" is not ticked for "Pads 2/P", and "PADS/p" ticks nothing.
TEST (PresetMenuTest, ListsThePresetsFolderAsATreeWithTicksOnTheCurrentPath)
{
    const struct
    {
        const char* name;
        std::vector<const char*> files;
        std::vector<const char*> emptyFolders;
        const char* current; // relative to the presets folder
        std::vector<const char*> lines;
    } cases[] = {
        { "natural order ignoring case", { "Pad 10.orvnimbra", "pad 2.orvnimbra", "Bass.orvnimbra" }, {}, nullptr,
          { "0 Bass 100", "0 pad 2 101", "0 Pad 10 102" } },
        { "other extensions and deeper files stay out of a folder's own list; sub-folders after files",
          { "B/Inner.orvnimbra", "Zed.orvnimbra", "notes.txt", "A/Deeper/Low.orvnimbra", "A/Top.orvnimbra" }, { "Empty" }, nullptr,
          { "0 Zed 100", "0 A/", "1 Top 101", "1 Deeper/", "2 Low 102", "0 B/", "1 Inner 103", "0 Empty/ disabled" } },
        { "a preset three folders deep ticks its folders and itself",
          { "One/Two/Three/Deep.orvnimbra", "One/Two/Three/Other.orvnimbra", "One/Side.orvnimbra" }, {},
          "One/Two/Three/Deep.orvnimbra",
          { "0 One/ ticked", "1 Side 100", "1 Two/ ticked", "2 Three/ ticked", "3 Deep 101 ticked", "3 Other 102" } },
        { "a folder whose name begins like another is not on its path",
          { "Pads/P.orvnimbra", "Pads 2/P.orvnimbra" }, {}, "Pads 2/P.orvnimbra",
          { "0 Pads/", "1 P 100", "0 Pads 2/ ticked", "1 P 101 ticked" } },
        { "a path differing only in case ticks nothing",
          { "Pads/P.orvnimbra" }, {}, "PADS/p.orvnimbra", { "0 Pads/", "1 P 100" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A fresh fixture for each case, so files and the current path from one case never reach
        // the next.
        MenuFixture f;
        for (const auto* file : c.files)
            f.addPreset (file);
        for (const auto* folder : c.emptyFolders)
            f.presets.getChildFile (folder).createDirectory();
        if (c.current != nullptr)
            f.core->setCurrentPresetPath (f.presets.getChildFile (c.current).getFullPathName());

        juce::StringArray expected;
        for (const auto* line : c.lines)
            expected.add (line);
        // The lines are compared as one joined string, so a failure prints the whole listing side
        // by side.
        EXPECT_EQ (f.presetLines().joinIntoString ("\n"), expected.joinIntoString ("\n"));
    }
}

// The fixed items are expected with ids 4 and 8. openFolder is replaced so that choosing the first
// item only records the folder it would open, and that folder must be the presets folder.
TEST (PresetMenuTest, FixedItemsComeFirstInTheEditorsLookAndFeel)
{
    MenuFixture f;
    const auto entries = f.build();
    ASSERT_GE (entries.size(), 2u);
    EXPECT_EQ (entries[0].id, 4);
    EXPECT_EQ (entries[0].text, "Show Presets Folder...");
    EXPECT_EQ (entries[1].id, 8);
    EXPECT_EQ (entries[1].text, "Track Color (when supported by DAW)");

    juce::File opened;
    f.menu.openFolder = [&opened] (const juce::File& folder) { opened = folder; };
    f.menu.menuItemChosen (OrvPresetPopupMenu::showPresetsFolderId);
    EXPECT_EQ (opened, f.presets);
}

TEST (PresetMenuTest, TrackColourItemTogglesTheSettingAndAppliesTheThemeAgain)
{
    MenuFixture f;
    auto& properties = f.core->getProperties();
    const auto ticked = [&f]
    {
        for (const auto& e : f.build())
            if (e.id == OrvPresetPopupMenu::trackColourId)
                return e.ticked;
        return false;
    };

    EXPECT_FALSE (ticked());
    const char* expected[] = { "true", "", "true" };
    for (size_t i = 0; i < 3; ++i)
    {
        // The menu is rebuilt before each choice, as it would be before it is shown.
        f.menu.createMenu();
        f.menu.menuItemChosen (OrvPresetPopupMenu::trackColourId);
        EXPECT_EQ (properties.getSetting (orv::takeTrackColourKey, "<none>"), juce::String (expected[i]));
        EXPECT_EQ (ticked(), juce::String (expected[i]).isNotEmpty());
        ASSERT_EQ (f.colours.themes.size(), i + 1);
        EXPECT_EQ (f.colours.themes.back(), orv::whiteColourTheme);
    }
}

// "Gone" sorts before "Kept", so they get firstPresetId and firstPresetId + 1. Gone is deleted
// after the menu was built. Choosing it must leave the size at 0.6 and the name and path at their
// earlier values, and so must the loose ids, none of which names a preset here.
TEST (PresetMenuTest, ChoosingAPresetLoadsItAndAVanishedOneChangesNothing)
{
    MenuFixture f;
    const auto kept = f.addPreset ("Kept.orvnimbra", 0.3f);
    const auto gone = f.addPreset ("Gone.orvnimbra", 0.9f);
    f.setSize (0.6f);
    f.core->setCurrentPresetName ("Before");
    f.core->setCurrentPresetPath ("/before.orvnimbra");
    f.menu.createMenu();

    ASSERT_TRUE (gone.deleteFile());
    f.menu.menuItemChosen (OrvPresetPopupMenu::firstPresetId); // "Gone" sorts first
    EXPECT_NEAR (f.sizeValue(), 0.6f, 1e-6f);
    EXPECT_EQ (f.core->getCurrentPresetName(), "Before");
    EXPECT_EQ (f.core->getCurrentPresetPath(), "/before.orvnimbra");

    for (int id : { 0, 1, 7, 99, 5000 })
        f.menu.menuItemChosen (id);
    EXPECT_NEAR (f.sizeValue(), 0.6f, 1e-6f);

    // Kept still exists, so choosing it loads its size of 0.3 and takes over its path and its name
    // without the extension.
    f.menu.menuItemChosen (OrvPresetPopupMenu::firstPresetId + 1);
    EXPECT_NEAR (f.sizeValue(), 0.3f, 1e-6f);
    EXPECT_EQ (f.core->getCurrentPresetPath(), kept.getFullPathName());
    EXPECT_EQ (f.core->getCurrentPresetName(), "Kept");
}

// The file is valid when the menu lists it and is overwritten with XML that does not parse before
// it is chosen. The load must leave size, name and path as they were and must leave a message that
// equals what presetNotLoadedMessage gives for this file and result.
TEST (PresetMenuTest, ChoosingAPresetThatDoesNotLoadSaysWhyAndChangesNothing)
{
    MenuFixture f;
    // Written after the menu was built, as a hand edit or a cut-short copy would leave it.
    const auto broken = f.addPreset ("Broken.orvnimbra", 0.9f);
    f.setSize (0.6f);
    f.core->setCurrentPresetName ("Before");
    f.core->setCurrentPresetPath ("/before.orvnimbra");
    f.menu.createMenu();
    ASSERT_TRUE (broken.replaceWithText ("<orv><program size=\"0.9\" & </orv>"));

    f.menu.menuItemChosen (OrvPresetPopupMenu::firstPresetId);
    EXPECT_NEAR (f.sizeValue(), 0.6f, 1e-6f);
    EXPECT_EQ (f.core->getCurrentPresetName(), "Before");
    EXPECT_EQ (f.core->getCurrentPresetPath(), "/before.orvnimbra");
    ASSERT_NE (f.menu.getMessage(), nullptr);
    EXPECT_EQ (f.menu.getMessage()->message,
               orv::presetNotLoadedMessage (broken, orv::PresetLoadResult::xmlErrorAt (1)));
}

// Folder names are padded to four digits, so alphabetical order matches numeric order. The walk
// covers the presets folder and f0000 to f0999, which is 1001 folders and 1000 presets. The folder
// counter still reaches 1004 because f1000 to f1002 are counted, and those three show up as the
// disabled sub-menus.
TEST (PresetMenuTest, AtMostOneThousandAndOneFoldersAreWalked)
{
    MenuFixture f;
    // The presets folder and 1003 folders below it, one preset in each: the last three are past the
    // limit and show as empty sub-menus.
    for (int i = 0; i < 1003; ++i)
    {
        const auto folder = f.presets.getChildFile ("f" + juce::String (i).paddedLeft ('0', 4));
        ASSERT_TRUE (folder.createDirectory().wasOk()) << i;
        folder.getChildFile ("P.orvnimbra").replaceWithText ("<orv/>");
    }

    juce::PopupMenu menu;
    std::map<int, juce::String> paths;
    int folders = 0, ids = 0;
    // Called directly with an empty menu, an empty path map and zeroed counters, so the counts
    // reflect this one walk only.
    f.menu.addPresetFolder (menu, paths, f.presets.getFullPathName(), orv::presetFileExtension, {}, folders, ids);
    EXPECT_EQ (folders, 1004);
    EXPECT_EQ (paths.size(), 1000u);
    // The path map is keyed by id, so its last entry belongs to the highest id, which is the last
    // preset walked.
    EXPECT_EQ (paths.rbegin()->second, f.presets.getChildFile ("f0999/P.orvnimbra").getFullPathName());

    std::vector<Entry> entries;
    collect (menu, entries);
    int disabled = 0;
    for (const auto& e : entries)
        disabled += e.isSubMenu && ! e.enabled ? 1 : 0;
    EXPECT_EQ (disabled, 3);
}

// The editor's look-and-feel goes on content, and a different one goes on the bar itself. The
// window that opens must carry the editor's look-and-feel.
TEST (PresetMenuOnScreen, TheShownMenuTakesTheEditorsLookAndFeel)
{
    PresetFixture f;
    for (const char* name : { "Bass.orvnimbra", "pad 2.orvnimbra", "Pad 10.orvnimbra", "Halls/Big Hall.orvnimbra",
                              "Halls/Small Hall.orvnimbra", "Rooms/Booth.orvnimbra" })
        f.addPreset (name);
    f.core->setCurrentPresetPath (f.presets.getChildFile ("Halls/Big Hall.orvnimbra").getFullPathName());

    // The bar sits in a window whose look-and-feel is another one: the menu must not take it.
    ThemedLookAndFeel editorLookAndFeel { defaultPalette };
    juce::LookAndFeel_V4 otherLookAndFeel;
    juce::Component content;
    content.setLookAndFeel (&editorLookAndFeel);
    RecordingColourListener colours;
    OrvPresetPopupMenu menu (*f.core, content, colours, [] { return orv::defaultColourTheme; });
    PresetComponent bar (menu, editorLookAndFeel, *f.core);
    bar.setLookAndFeel (&otherLookAndFeel);
    bar.setBounds (kFarCorner.x, kFarCorner.y, 432, 31);
    bar.addToDesktop (0);
    bar.setVisible (true);

    // Found before the message loop turns: see the preset bar's tests.
    bar.mouseDown (mouseAt (bar));
    juce::Component* window = nullptr;
    // The menu window is found as the last visible desktop component other than the bar.
    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
        if (auto* c = juce::Desktop::getInstance().getComponent (i); c != &bar && c->isVisible())
            window = c;
    ASSERT_NE (window, nullptr);
    // The cast makes both sides the same pointer type, so the check compares identity.
    EXPECT_EQ (&window->getLookAndFeel(), (juce::LookAndFeel*) &editorLookAndFeel);
    EXPECT_GE (window->getWidth(), bar.getWidth());
    int items = 0;
    for (auto* item : window->getChildren())
        if (item->isVisible() && item->getHeight() > 0)
        {
            ++items;
            EXPECT_EQ (item->getHeight(), OrvLookAndFeel::popupMenuItemHeight);
        }
    EXPECT_EQ (items, 9); // two items, two separators, three presets, two folders
    EXPECT_EQ (editorLookAndFeel.getPopupMenuFont().getHeightInPoints(), 21.0f);
    // At once: the window may close at any later turn of the message loop.
    writePng (window->createComponentSnapshot (window->getLocalBounds()), "preset-menu-inprocess.png");

    // The menu is dismissed and the queue pumped before the bar leaves the desktop. Then both
    // look-and-feels are cleared, so no component still refers to them when the locals are
    // destroyed.
    juce::PopupMenu::dismissAllActiveMenus();
    pumpMessages (50);
    bar.removeFromDesktop();
    bar.setLookAndFeel (nullptr);
    content.setLookAndFeel (nullptr);
}
