/*
 * Checks ToolbarComponent as it sits over OrvSubComponent. The fixture builds the content with a
 * themed look-and-feel at 1314 by 1000 and takes the toolbar from it. The tests read the
 * children's bounds and how clicks are routed, compare snapshots of the icons against the text
 * colour and its pressed shade, and drive undo and redo through a knob attached to the "size"
 * parameter. They also hand the toolbar a browser window to show and write screenshots under both
 * palettes. Each test builds its own fixture, so no state passes between tests.
 */
#include "PresetTestSupport.h"

#include "browser/ToolbarComponent.h"
#include "editor/OrvPresetPopupMenu.h"
#include "editor/OrvSubComponent.h"
#include "uikit/widgets/OrvKnobComponent.h"

#include <gtest/gtest.h>

namespace
{
struct ThemeListener : IColourChanged
{
    void colourChanged (orv::ColourTheme) override {}
};

// The content with its toolbar, as the editor shows it.
struct ToolbarOverContent : PresetFixture
{
    // The look-and-feel is declared before the content, so it is built first and the content
    // receives a live reference to it. The toolbar reference is declared last, so it is bound only
    // once the content exists.
    explicit ToolbarOverContent (const Palette& palette = defaultPalette)
        : lookAndFeel (palette), content (*core, lookAndFeel)
    {
        // The themes are compared by address, so only a palette whose theme object is not
        // orv::defaultColourTheme gets the extra colourChanged call.
        if (palette.theme != &orv::defaultColourTheme)
            content.colourChanged (*palette.theme);
        // The toolbar is laid over the whole content, so this size is also the toolbar's bounds
        // checked in the first test.
        content.setSize (1314, 1000);
        content.setVisible (true);
    }

    ThemedLookAndFeel lookAndFeel;
    OrvSubComponent content;
    // The reference stays valid only as long as the content member it came from.
    ToolbarComponent& toolbar { content.getToolbar() };
};
} // namespace

TEST (ToolbarTest, LaysOutTheBarAndIconsAtTheContentsPlaces)
{
    ToolbarOverContent f;
    // Each entry pairs a component with its expected bounds relative to its own parent. That is
    // why the two arrows sit at the origin and the right-hand edge of the 432-wide preset bar
    // rather than at content coordinates.
    const struct
    {
        const char* name;
        juce::Component& component;
        juce::Rectangle<int> bounds;
    } places[] = {
        { "preset bar", f.toolbar.getPresetBar(), { 24, 6, 432, 31 } },
        { "open browser", f.toolbar.getOpenBrowserButton(), { 461, 4, 36, 36 } },
        { "save", f.toolbar.getSavePresetButton(), { 497, 2, 40, 40 } },
        { "undo", f.toolbar.getUndoButton(), { 544, 4, 30, 36 } },
        { "redo", f.toolbar.getRedoButton(), { 577, 4, 30, 36 } },
        { "previous arrow", f.toolbar.getPresetBar().getPreviousButton(), { 0, 0, 31, 31 } },
        { "next arrow", f.toolbar.getPresetBar().getNextButton(), { 401, 0, 31, 31 } },
    };
    // The entry's name is streamed into any failure, so a mismatch says which child moved.
    for (const auto& p : places)
        EXPECT_EQ (p.component.getBounds(), p.bounds) << p.name;

    EXPECT_EQ (f.toolbar.getBounds(), juce::Rectangle<int> (0, 0, 1314, 1000));
    // Both flags start opposite to the expected result, so the checks pass only if the call really
    // overwrites them.
    bool clicksOnItself = true, clicksOnChildren = false;
    f.toolbar.getInterceptsMouseClicks (clicksOnItself, clicksOnChildren);
    EXPECT_FALSE (clicksOnItself);
    EXPECT_TRUE (clicksOnChildren);
    // The content gives the toolbar its browser.
    EXPECT_TRUE (f.toolbar.getOpenBrowserButton().isVisible());
    EXPECT_TRUE (f.toolbar.getSavePresetButton().isVisible());

    // A click where no child of the toolbar is reaches the content below.
    auto* below = f.content.getComponentAt (700, 500);
    // The point (700, 500) lies clear of every toolbar child, so the hit must land on something of
    // the content.
    EXPECT_NE (below, nullptr);
    EXPECT_FALSE (below == &f.toolbar || f.toolbar.isParentOf (below));
    // In content coordinates (30, 20) falls in the preset bar at (24, 6), at the bar's local point
    // (6, 14). That point lies within the previous arrow's 31 by 31 bounds.
    EXPECT_EQ (f.content.getComponentAt (30, 20), &f.toolbar.getPresetBar().getPreviousButton());
}

TEST (ToolbarTest, IconsTakeTheTextColourAndItsPressedShade)
{
    ToolbarOverContent f;
    const auto text = juce::Colour (0xccbbbbbb);
    // Each channel of 0xbb is scaled by the factor and truncated, so 187 becomes 133, while the
    // alpha stays 0xcc.
    const auto pressed = juce::Colour ((juce::uint8) (int) (0xbb * 0.714285731f), (juce::uint8) (int) (0xbb * 0.714285731f),
                                       (juce::uint8) (int) (0xbb * 0.714285731f), (juce::uint8) 0xcc);
    const char* names[] = { "open-browser", "save", "undo", "redo" };
    int index = 0;
    for (auto* button : { &f.toolbar.getOpenBrowserButton(), &f.toolbar.getSavePresetButton(), &f.toolbar.getUndoButton(),
                          &f.toolbar.getRedoButton() })
    {
        // The button is made visible before its snapshot is taken.
        button->setVisible (true);
        // This four-times snapshot is written out only to be looked at; nothing below checks it.
        writePng (snapshot (*button, 4.0f), juce::String ("toolbar-icon-") + names[index++] + ".png");
        const auto off = snapshot (*button);
        // More than 40 pixels within 3 levels of the text colour count as the icon being drawn in
        // that colour.
        EXPECT_GT (countPixelsNear (off, off.getBounds(), text, 3), 40);
        button->setToggleState (true, juce::dontSendNotification);
        const auto on = snapshot (*button);
        EXPECT_GT (countPixelsNear (on, on.getBounds(), pressed, 3), 40);
        // A pressed icon must show no pixel of the plain text colour, which shows the whole icon
        // switched shade.
        EXPECT_EQ (countPixelsNear (on, on.getBounds(), text, 3), 0);
        // The toggle is reset without a notification, so the toolbar is left as it was found.
        button->setToggleState (false, juce::dontSendNotification);
    }
}

TEST (ToolbarTest, UndoAndRedoActOncePerPress)
{
    ToolbarOverContent f;
    OrvKnobComponent knob ("SIZE");
    // The attachment ties the knob to the "size" parameter, so knob moves go through the parameter
    // and into the undo manager.
    juce::AudioProcessorValueTreeState::SliderAttachment attachment (*f.core->getParams().treeState, "size", knob);
    pumpMessages (100);
    auto& undoManager = f.core->getParams().undoManager;
    // Clearing the history leaves exactly the two moves below to undo.
    undoManager.clearUndoHistory();

    const auto* size = f.core->getParams().getParameter ("size");
    const auto start = size->getValue();
    // Two moves of the knob, each one step of the history.
    for (double value : { 20.0, 70.0 })
    {
        // A new transaction for each move makes each move one undo step rather than merging both
        // into one.
        undoManager.beginNewTransaction();
        // The value is a percentage of the knob's range. For example, 20 on a range of 0 to 1 sets
        // 0.2.
        knob.setValue (knob.getMinimum() + (knob.getMaximum() - knob.getMinimum()) * value / 100.0);
        pumpMessages (100);
    }
    const auto moved = size->getValue();
    // The rest of the test is meaningless if the moves never reached the parameter.
    ASSERT_NE (moved, start);

    // The knob catches up with the parameter only as messages are pumped. This waits up to 5000 ms
    // until the knob's proportion matches the parameter's normalised value within 1e-4.
    const auto waitForKnob = [&knob, size]
    {
        const auto until = juce::Time::getMillisecondCounter() + 5000;
        while (std::abs ((float) knob.valueToProportionOfLength (knob.getValue()) - size->getValue()) > 1e-4f
               && juce::Time::getMillisecondCounter() < until)
            pumpMessages (10);
    };

    // One press undoes one move, not two: the release does nothing.
    pressAndRelease (f.toolbar.getUndoButton());
    const auto undone = size->getValue();
    // The release must not undo a second time, so the value must sit at the first move, neither at
    // the last move nor at the start.
    EXPECT_NE (undone, moved);
    EXPECT_NE (undone, start);
    waitForKnob();
    EXPECT_NEAR (knob.valueToProportionOfLength (knob.getValue()), undone, 1e-4);

    pressAndRelease (f.toolbar.getUndoButton());
    // The second press undoes the first move and returns the parameter to where it began.
    EXPECT_NEAR (size->getValue(), start, 1e-6f);

    pressAndRelease (f.toolbar.getRedoButton());
    // Redo retraces the same steps forwards, first to the first move and then to the last.
    EXPECT_NEAR (size->getValue(), undone, 1e-6f);
    pressAndRelease (f.toolbar.getRedoButton());
    EXPECT_NEAR (size->getValue(), moved, 1e-6f);
    waitForKnob();
    EXPECT_NEAR (knob.valueToProportionOfLength (knob.getValue()), moved, 1e-4);
}

TEST (ToolbarTest, TheBrowserIconShowsAGivenWindowAsTheTopmostChild)
{
    ToolbarOverContent f;
    auto window = std::make_unique<juce::Component>();
    auto* browser = window.get();
    // Ownership passes to the toolbar, and the raw pointer is kept only to inspect the window.
    f.toolbar.setBrowserWindow (std::move (window));
    EXPECT_TRUE (f.toolbar.getOpenBrowserButton().isVisible());
    // Handing over a window shows the icon but leaves the window hidden until the icon is pressed.
    EXPECT_FALSE (browser->isVisible());

    pressAndRelease (f.toolbar.getOpenBrowserButton());
    EXPECT_TRUE (browser->isVisible());
    // The last child is the topmost in z-order, so the window is drawn over everything else in the
    // toolbar.
    EXPECT_EQ (f.toolbar.getChildComponent (f.toolbar.getNumChildComponents() - 1), browser);
    EXPECT_EQ (browser->getBounds(), f.toolbar.getLocalBounds());
    // The toolbar is checked to be always on top once the browser has been opened.
    EXPECT_TRUE (f.toolbar.isAlwaysOnTop());
}

TEST (ToolbarTest, ScreenshotsOverTheContent)
{
    for (const auto* palette : { &defaultPalette, &whitePalette })
    {
        ToolbarOverContent f (*palette);
        f.core->setCurrentPresetName ("Cathedral 10");
        f.toolbar.getPresetBar().refreshName();

        for (float scale : { 1.0f, 1.5f })
        {
            SCOPED_TRACE (juce::String (palette->name) + " " + juce::String (scale));
            // The snapshot is taken of the whole content, so the toolbar is seen over what lies
            // below it.
            const auto image = f.content.createComponentSnapshot (f.content.getLocalBounds(), true, scale);
            writePng (image, "toolbar-" + juce::String (palette->name) + "-" + juce::String (scale, 1) + ".png");

            // The lambda maps a rectangle in content coordinates to image pixels. At scale 1.5,
            // the undo icon at (544, 4, 30, 36) becomes (816, 6, 45, 54).
            const auto at = [scale] (juce::Rectangle<int> r) { return (r.toFloat() * scale).toNearestInt(); };
            writePng (image.getClippedImage (at ({ 0, 0, 620, 46 })),
                      "toolbar-strip-" + juce::String (palette->name) + "-" + juce::String (scale, 1) + ".png");
            // The icons and arrows in the text colour over the strip's dark fill.
            const auto iconColour = juce::Colour (0xffbbbbbb).interpolatedWith (juce::Colour (0xff121212), 0.2f);
            // The regions are the save, undo and redo icons and the two arrows. The next arrow's
            // 425 is the bar's 24 plus the arrow's 401. The minimum count grows with pixel area,
            // from 60 at scale 1 to 135 at scale 1.5.
            for (const auto& region : { juce::Rectangle<int> (497, 2, 40, 40), juce::Rectangle<int> (544, 4, 30, 36),
                                        juce::Rectangle<int> (577, 4, 30, 36), juce::Rectangle<int> (24, 6, 31, 31),
                                        juce::Rectangle<int> (425, 6, 31, 31) })
                EXPECT_GT (countPixelsNear (image, at (region), iconColour, 36), (int) (60 * scale * scale)) << region.toString();
            // The content gives the toolbar its browser, so its icon shows too.
            EXPECT_GT (countPixelsNear (image, at ({ 463, 6, 32, 32 }), iconColour, 36), (int) (60 * scale * scale));
            // The name, centred between the arrows.
            const auto name = at ({ 55, 6, 370, 31 });
            // The name area between the arrows is split at its middle and each half is counted on
            // its own.
            const auto left = countPixelsNear (image, name.withWidth (name.getWidth() / 2), iconColour, 40);
            const auto right = countPixelsNear (image, name.withTrimmedLeft (name.getWidth() / 2), iconColour, 40);
            EXPECT_GT (left, (int) (100 * scale * scale));
            EXPECT_GT (right, (int) (100 * scale * scale));
            // A centred name puts roughly equal ink on both sides. The halves may differ by less
            // than a third of their total; for example, 150 and 120 differ by 30, which is below
            // 90.
            EXPECT_LT (std::abs (left - right), (left + right) / 3);
        }
    }
}

TEST (ToolbarTest, ABrowserWindowThatShowsItselfIsShownItsOwnWay)
{
    ToolbarOverContent f;
    int shown = 0;
    // Given a function that shows the window, the toolbar calls it on each press, and the function
    // only counts the calls.
    f.toolbar.setBrowserWindow (std::make_unique<juce::Component>(), [&shown] (juce::Component&) { ++shown; });
    pressAndRelease (f.toolbar.getOpenBrowserButton());
    // Each press calls the function again, so two presses give a count of two.
    EXPECT_EQ (shown, 1);
    pressAndRelease (f.toolbar.getOpenBrowserButton());
    EXPECT_EQ (shown, 2);
    // Even when the window shows itself, the toolbar stays always on top.
    EXPECT_TRUE (f.toolbar.isAlwaysOnTop());
}
