/*
 * Tests the preset bar and the file walks behind it. One test checks that the shown name follows
 * the processor after refreshName. Others check that the arrows step through the preset files in a
 * fixed order and count each load, and that holding an arrow loads only on the press. The
 * on-screen tests press the name to open the menu, find the menu's window before any message is
 * pumped, and then check what the menu hands back. The last test checks that links back into the
 * presets folder end the file search, the adjacent step and the popup's path list.
 */
#include "PresetTestSupport.h"

#include "browser/PresetComponent.h"
#include "core/PresetFileAccess.h"
#include "editor/OrvPresetPopupMenu.h"

#include <gtest/gtest.h>

namespace
{
// Members are built in declaration order, so the bar is constructed after, and destroyed before,
// the look-and-feel, the recording menu and the counting processor it is given.
struct PresetBar : PresetFixture
{
    PresetBar()
    {
        bar.setBounds (0, 0, 432, 31);
    }

    ThemedLookAndFeel lookAndFeel { defaultPalette };
    RecordingMenu menu;
    // Wraps the fixture's core so each load made through the bar adds one to loads, which the
    // arrow test resets before every case.
    CountingProcessor processor { *core };
    PresetComponent bar { menu, lookAndFeel, processor };
};

// The menu's window, which the press creates at once: found before the message loop turns, since
// a menu closes at a later turn when no window of the process has the keyboard focus (as here,
// where other tests share the display).
juce::Component* menuWindowBesides (juce::Component& owner)
{
    // Returns the first visible desktop component that is not the owner, or null when the press
    // opened no window.
    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
        if (auto* c = juce::Desktop::getInstance().getComponent (i); c != &owner && c->isVisible())
            return c;
    return nullptr;
}

struct NullColourListener : IColourChanged
{
    void colourChanged (orv::ColourTheme) override {}
};
} // namespace

// The editor's tick polls the bar (the on-screen idle tests follow a name through it).
TEST (PresetBarTest, ShownNameFollowsTheProcessorWithinOneTick)
{
    PresetBar f;
    EXPECT_EQ (f.bar.getPresetName(), "Default");

    // Both cases of one name and an empty name: after refreshName the bar shows the processor's
    // name exactly, case kept and empty shown as empty.
    for (const char* name : { "Night Hall", "night hall", "" })
    {
        f.core->setCurrentPresetName (name);
        f.bar.refreshName();
        EXPECT_EQ (f.bar.getPresetName(), juce::String (name));
    }
}

TEST (PresetBarTest, ArrowsStepThroughEveryPresetFileInNaturalOrder)
{
    PresetBar f;
    // The cases below give the walk order as pad 2, Pad 9, Pad 10, Sub/Alpha, Sub/Deep/Beta, X, x.
    // Numbers compare by value (9 before 10), case alone does not put Pad ahead of pad, and files
    // in subfolders take their place by relative path.
    for (const char* name : { "Pad 9.orvnimbra", "Pad 10.orvnimbra", "pad 2.orvnimbra", "Sub/Alpha.orvnimbra",
                              "Sub/Deep/Beta.orvnimbra", "X.orvnimbra", "x.orvnimbra" })
        f.addPreset (name);
    // Lacks the preset extension, so no step ever lands on it.
    f.presets.getChildFile ("notes.txt").replaceWithText ("not a preset");
    // A preset outside the presets folder, given by its full path, so it is not part of the walk.
    const auto outside = f.addPreset (f.home.get().getChildFile ("Elsewhere/Out.orvnimbra").getFullPathName());

    const auto path = [&f] (const char* relative) { return f.presets.getChildFile (relative).getFullPathName(); };
    // Edge cases in the table: previous from the first file and next from the last stay put with
    // no load. A path with a different case (PAD 9) still finds its place and steps on to Pad 10.
    // From the outside file or from no path at all, next goes to the first file, and previous
    // changes nothing.
    const struct
    {
        juce::String current;
        int step;
        juce::String expected; // the current path afterwards
        int loads;
    } cases[] = {
        { path ("pad 2.orvnimbra"), +1, path ("Pad 9.orvnimbra"), 1 },
        { path ("pad 2.orvnimbra"), -1, path ("pad 2.orvnimbra"), 0 },
        { path ("Pad 9.orvnimbra"), +1, path ("Pad 10.orvnimbra"), 1 },
        { path ("Pad 10.orvnimbra"), -1, path ("Pad 9.orvnimbra"), 1 },
        { path ("Pad 10.orvnimbra"), +1, path ("Sub/Alpha.orvnimbra"), 1 },
        { path ("Sub/Alpha.orvnimbra"), +1, path ("Sub/Deep/Beta.orvnimbra"), 1 },
        { path ("Sub/Deep/Beta.orvnimbra"), +1, path ("X.orvnimbra"), 1 },
        { path ("X.orvnimbra"), +1, path ("x.orvnimbra"), 1 },
        { path ("x.orvnimbra"), -1, path ("X.orvnimbra"), 1 },
        { path ("x.orvnimbra"), +1, path ("x.orvnimbra"), 0 },
        { path ("PAD 9.orvnimbra"), +1, path ("Pad 10.orvnimbra"), 1 },
        { outside.getFullPathName(), +1, path ("pad 2.orvnimbra"), 1 },
        { outside.getFullPathName(), -1, outside.getFullPathName(), 0 },
        { {}, +1, path ("pad 2.orvnimbra"), 1 },
        { {}, -1, {}, 0 },
    };
    for (const auto& c : cases)
    {
        // Labels a failing case with its start path and direction.
        SCOPED_TRACE ((c.current + (c.step > 0 ? " next" : " previous")).toStdString());
        f.core->setCurrentPresetPath (c.current);
        // Without a path the name decides (a host's restore names its preset): one no file has.
        if (c.current.isEmpty())
            f.core->setCurrentPresetName ("From A Project");
        // Reset per case so that only this press's loads are counted.
        f.processor.loads = 0;
        // Both branches are cast to Component& so the conditional operator has one type for
        // pressAndRelease.
        pressAndRelease (c.step > 0 ? (juce::Component&) f.bar.getNextButton() : (juce::Component&) f.bar.getPreviousButton());
        EXPECT_EQ (f.core->getCurrentPresetPath(), c.expected);
        EXPECT_EQ (f.processor.loads, c.loads);
        // The name is checked only when a load happened; otherwise the bar keeps the name from
        // before.
        if (c.loads > 0)
        {
            EXPECT_EQ (f.bar.getPresetName(), juce::File (c.expected).getFileNameWithoutExtension());
        }
    }
}

TEST (PresetBarTest, HoldingAnArrowLoadsOnceAndItsReleaseLoadsNothing)
{
    PresetBar f;
    // Each file holds its own size value, so sizeValue shows which file was really loaded.
    const auto first = f.addPreset ("A.orvnimbra", 0.2f);
    const auto second = f.addPreset ("B.orvnimbra", 0.7f);
    f.addPreset ("C.orvnimbra", 0.9f);
    f.core->loadPreset (first.getFullPathName());
    // The name is changed after loading A, so the later "B" can only come from the press itself.
    f.core->setCurrentPresetName ("Held");

    auto& next = f.bar.getNextButton();
    const auto event = mouseAt (next);
    next.mouseDown (event);
    // The button stays toggled while held, and the single load has already happened on mouseDown.
    EXPECT_TRUE (next.getToggleState());
    EXPECT_EQ (f.processor.loads, 1);
    EXPECT_EQ (f.core->getCurrentPresetPath(), second.getFullPathName());
    EXPECT_NEAR (f.sizeValue(), 0.7f, 1e-6f);
    // The name shows at once, not at the next tick.
    EXPECT_EQ (f.bar.getPresetName(), "B");

    // Drag and release are sent through the Component reference, the way the mouse delivers them.
    // Neither may load again or move past B.
    juce::Component& held = next;
    held.mouseDrag (event);
    held.mouseUp (event);
    EXPECT_FALSE (next.getToggleState());
    EXPECT_EQ (f.processor.loads, 1);
    EXPECT_EQ (f.core->getCurrentPresetPath(), second.getFullPathName());
}

TEST (PresetMenuOnScreen, APressOnTheNameOpensTheMenuAtLeastAsWideAsTheBarAndHandsBackTheChoice)
{
    PresetBar f;
    // Puts the bar far from the other tests' windows before it gets a real desktop window, so the
    // menu has a peer to open from.
    f.bar.setBounds (kFarCorner.x, kFarCorner.y, 432, 31);
    f.bar.addToDesktop (0);
    f.bar.setVisible (true);

    // The press must create exactly one menu, and its window is looked up at once (see
    // menuWindowBesides).
    f.bar.mouseDown (mouseAt (f.bar));
    EXPECT_EQ (f.menu.created, 1);
    auto* window = menuWindowBesides (f.bar);
    ASSERT_NE (window, nullptr);
    EXPECT_GE (window->getWidth(), f.bar.getWidth());
    EXPECT_TRUE (f.menu.chosen.empty());

    // Dismissing the menu reports its result asynchronously, so messages are pumped for up to five
    // seconds until the result arrives. The result expected is 0, meaning no item was picked.
    juce::PopupMenu::dismissAllActiveMenus();
    const auto until = juce::Time::getMillisecondCounter() + 5000;
    while (f.menu.chosen.empty() && juce::Time::getMillisecondCounter() < until)
        pumpMessages (10);
    EXPECT_EQ (f.menu.chosen, std::vector<int> { 0 });
    f.bar.removeFromDesktop();
}

TEST (PresetMenuOnScreen, AMenuClosingAfterTheBarIsGoneHandsNothingBack)
{
    PresetFixture fixture;
    ThemedLookAndFeel lookAndFeel { defaultPalette };
    RecordingMenu menu;
    auto bar = std::make_unique<PresetComponent> (menu, lookAndFeel, *fixture.core);
    bar->setBounds (kFarCorner.x, kFarCorner.y, 432, 31);
    bar->addToDesktop (0);
    bar->setVisible (true);
    bar->mouseDown (mouseAt (*bar));
    ASSERT_NE (menuWindowBesides (*bar), nullptr);

    // Destroys the bar while its menu window is still open. The dismissal that follows must not
    // reach the gone bar, so chosen stays empty.
    bar.reset();
    juce::PopupMenu::dismissAllActiveMenus();
    pumpMessages (200);
    EXPECT_EQ (menu.created, 1);
    EXPECT_TRUE (menu.chosen.empty());
}

TEST (PresetBarTest, ALinkBackToThePresetsFolderEndsTheWalks)
{
    PresetFixture f;
    for (const char* name : { "A.orvnimbra", "B.orvnimbra", "Sub/C.orvnimbra" })
        f.addPreset (name);
    // Loop points from the root back to the root, and Sub/Up points from Sub back to the root, so
    // a walk that followed links would never end.
    ASSERT_TRUE (f.presets.createSymbolicLink (f.presets.getChildFile ("Loop"), true));
    ASSERT_TRUE (f.presets.createSymbolicLink (f.presets.getChildFile ("Sub/Up"), true));

    // Each walk sees every real file once and so comes to an end.
    const auto files = orv::findPresetFiles (f.presets, orv::presetFileExtension, true);
    EXPECT_EQ (files.size(), 3);

    f.core->setCurrentPresetPath (f.presets.getChildFile ("Sub/C.orvnimbra").getFullPathName());
    // A step forward from the last real file finds nothing after it and leaves the current path
    // unchanged.
    loadAdjacentPreset (*f.core, true, +1);
    EXPECT_EQ (f.core->getCurrentPresetPath(), f.presets.getChildFile ("Sub/C.orvnimbra").getFullPathName());

    juce::Component content;
    NullColourListener colours;
    // The popup gets a bare component for content, a colour listener that ignores every theme, and
    // the default theme.
    OrvPresetPopupMenu popup (*f.core, content, colours, [] { return orv::defaultColourTheme; });
    popup.createMenu();
    EXPECT_EQ (popup.getPresetPaths().size(), 3u);
}
