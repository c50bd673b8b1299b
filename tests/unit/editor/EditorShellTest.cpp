#include "EditorTestSupport.h"

#include "core/OrvConstants.h"
#include "support/X11Desktop.h"
#include "editor/WindowFit.h"
#include "uikit/OrvColourIds.h"

#include <gtest/gtest.h>

TEST (EditorShell, OpensAtTheStoredScaleWithinTheSizeLimits)
{
    const struct
    {
        const char* stored; // empty: no setting
        int width, height;
    } cases[] = {
        { "", 788, 600 },
        { "1.0", 1314, 1000 },
        { "0.05", 131, 100 },   // below the scale range
        { "10", 2000, 1522 },   // the window's limits, at the design's aspect ratio
        { "abc", 788, 600 },    // not a number: as if missing
        { "inf", 788, 600 },
    };
    for (const auto& c : cases)
    {
        EditorFixture fixture (c.stored);
        auto& editor = fixture.open();
        EXPECT_EQ (editor.getWidth(), c.width) << c.stored;
        EXPECT_EQ (editor.getHeight(), c.height) << c.stored;
        EXPECT_EQ (fixture.editor->getContent().getBounds(), juce::Rectangle<int> (0, 0, 1314, 1000));
        EXPECT_FLOAT_EQ (editor.getContent().getTransform().mat00, (float) c.width * OrvComponent::widthToScale) << c.stored;
    }
}

TEST (EditorShell, AnOpeningOrAHostsLayoutBeforeTheEditorShowsStoresNoScale)
{
    EditorFixture fixture;
    fixture.open();
    EXPECT_EQ (fixture.storedScale(), juce::String());

    // Reopening at the stored scale gives the same window, again and again.
    for (int i = 0; i < 3; ++i)
    {
        fixture.close();
        auto& again = fixture.open();
        EXPECT_EQ (again.getBounds(), juce::Rectangle<int> (0, 0, 788, 600));
    }

    // A host lays the editor out at sizes of its own before it shows it (GTK's 1 x 1 first): the
    // content follows, and nothing is stored.
    for (const auto size : { juce::Rectangle<int> (1, 1), juce::Rectangle<int> (1000, 761) })
        fixture.editor->setSize (size.getWidth(), size.getHeight());
    EXPECT_FLOAT_EQ (fixture.editor->getContent().getTransform().mat00, 1000.0f / 1314.0f);
    EXPECT_FLOAT_EQ (fixture.editor->getContent().getTransform().mat11, 1000.0f / 1314.0f);
    fixture.close();
    EXPECT_EQ (fixture.storedScale(), juce::String());

    // Nor does a stored scale change by being opened.
    fixture.processor->getProperties().setSetting (fixture.processor->getProperties().scaleKey, "1.0");
    auto& reopened = fixture.open();
    EXPECT_EQ (reopened.getBounds(), juce::Rectangle<int> (0, 0, 1314, 1000));
    fixture.close();
    EXPECT_EQ (fixture.storedScale(), "1.0");
}

// Two instances in one host: the scale the user chose in the one's editor opens the other's next,
// and what the other then saves for itself keeps it.
TEST (EditorShell, AnEditorOpensAtTheScaleChosenInAnotherInstance)
{
    EditorFixture fixture;
    OrvCore other;
    other.getProperties().setSetting (other.getProperties().scaleKey, "1.0");

    EXPECT_EQ (fixture.open().getBounds(), juce::Rectangle<int> (0, 0, 1314, 1000));
    fixture.close();
    fixture.processor->getProperties().setSetting ("BrowserScale", "0.75");
    EXPECT_EQ (OrvCore().getProperties().getSetting (other.getProperties().scaleKey, {}), "1.0");
}

TEST (EditorShell, OnScreenAHostsResizeAndACornerDragAreKeptForTheNextOpening)
{
    EditorFixture fixture ("0.6");
    auto& editor = fixture.open();
    x11test::keepForgivingErrorHandler();
    editor.setTopLeftPosition (20, 20);
    editor.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    editor.setVisible (true);
    const auto pump = [] (int milliseconds) { pumpMessages (milliseconds); };
    ASSERT_TRUE (x11test::waitFor ([&] { return editor.isShowing() && x11test::windowOf (editor) != 0; }, 10000, pump));
    pumpMessages (100);
    ASSERT_EQ (editor.getBounds().withZeroOrigin(), juce::Rectangle<int> (0, 0, 788, 600));
    const auto stored = [&] { return fixture.storedScale().getDoubleValue(); };

    // A host resizes the editor while it shows it: its user's size.
    editor.setSize (1000, 761);
    EXPECT_TRUE (x11test::waitFor ([&] { return std::abs (stored() - 1000.0 / 1314.0) < 1.0e-4; }, 5000, pump)) << stored();

    // The user drags the corner's grip up and left, as a person does.
    const auto grip = x11test::screenOrigin (editor) + juce::Point<int> (editor.getWidth() - 6, editor.getHeight() - 6);
    x11test::movePointer (grip);
    pumpMessages (60);
    x11test::button (true);
    pumpMessages (60);
    for (int i = 1; i <= 8; ++i)
    {
        x11test::movePointer (grip - juce::Point<int> (200 * i / 8, 152 * i / 8));
        pumpMessages (40);
    }
    x11test::button (false);
    // 1000 - 200 wide; 761 - 152 = 609 high, which 800 / 1.314 = 608.8 rounds to.
    EXPECT_TRUE (x11test::waitFor ([&] { return editor.getBounds().withZeroOrigin() == juce::Rectangle<int> (0, 0, 800, 609); }, 5000, pump))
        << editor.getBounds().toString();
    EXPECT_NEAR (stored(), 800.0 / 1314.0, 1.0e-4);

    // Closing writes the settings file, so a new processor (the host restarted) reopens alike.
    editor.removeFromDesktop();
    fixture.close();
    fixture.processor = std::make_unique<OrvCore>();
    EXPECT_EQ (fixture.open().getBounds(), juce::Rectangle<int> (0, 0, 800, 609));
}

TEST (EditorShell, HostResizesKeepTheAspectRatioAndLimits)
{
    EditorFixture fixture;
    auto& editor = fixture.open();
    auto* constrainer = editor.getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_TRUE (editor.isResizable());
    EXPECT_FLOAT_EQ ((float) constrainer->getFixedAspectRatio(), 1.314f);

    const struct
    {
        int askWidth, askHeight;
        int width, height;
    } cases[] = {
        { 1000, 500, 1000, 761 },
        { 2500, 900, 2000, 1522 },
        { 50, 50, 131, 100 },
    };
    for (const auto& c : cases)
    {
        auto bounds = juce::Rectangle<int> (c.askWidth, c.askHeight);
        constrainer->checkBounds (bounds, editor.getBounds(), juce::Desktop::getInstance().getDisplays().getTotalBounds (true),
                                  false, false, true, true);
        EXPECT_NEAR (bounds.getWidth(), c.width, 1) << c.askWidth << " x " << c.askHeight;
        EXPECT_NEAR (bounds.getHeight(), c.height, 1) << c.askWidth << " x " << c.askHeight;
    }
}

TEST (EditorShell, DrawsTheTitleInTheTitleFaceAndTheDefaultPalette)
{
    EditorFixture fixture ("1.0");
    auto& editor = fixture.open();
    const auto image = editor.createComponentSnapshot (editor.getLocalBounds());
    writePng (image, "editor-shell-1.0.png");

    EXPECT_GT (countColours (image), 8);
    const juce::Colour text ((juce::uint32) orv::defaultColourTheme[1]);
    EXPECT_GT (countPixelsNear (image, { 830, 40, 484, 117 }, text.withAlpha (1.0f), 40), 500);
    // The bar along the top stays dark between the toolbar and the output meter; only the fine
    // grain laid over the whole window moves its pixels, by a few levels.
    EXPECT_EQ (countPixelsNear (image, { 620, 0, 470, 40 }, juce::Colour (0xff121212), 12), 470 * 40);
}

TEST (EditorShell, ManyEditorsOpenAndCloseInAnyOrder)
{
    auto titleFaceName = []
    {
        const auto face = getOrvFont (40.0f, juce::Font::bold, "title").getTypefacePtr();
        return face != nullptr ? face->getName() : juce::String();
    };

    EditorFixture first, second;
    first.open();
    EXPECT_TRUE (titleFaceName().containsIgnoreCase ("Jersey"));
    second.open();
    second.close(); // the newer one goes first

    EXPECT_TRUE (titleFaceName().containsIgnoreCase ("Jersey"));
    const auto image = first.editor->createComponentSnapshot (first.editor->getLocalBounds());
    EXPECT_GT (countColours (image), 4);

    for (int i = 0; i < 20; ++i)
    {
        second.open();
        second.close();
    }
    first.close();
    EXPECT_FALSE (titleFaceName().containsIgnoreCase ("Jersey")); // the framework's default is back
}

TEST (EditorShell, AWindowOffTheAspectRatioShowsTheWholeDesignCentredOnTheBackground)
{
    // Sizes a host may give without asking for our constraints, and two at the aspect ratio.
    const struct
    {
        int width, height;
        float scale; // the largest at which the whole design fits
    } cases[] = {
        { 1250, 760, 0.76f },  { 900, 1000, 900.0f / 1314.0f }, { 2000, 600, 0.6f }, { 300, 1500, 300.0f / 1314.0f },
        { 1314, 1000, 1.0f }, { 1000, 761, 1000.0f / 1314.0f },
    };
    EditorFixture fixture ("1.0");
    auto& editor = fixture.open();
    const auto background = editor.getOrvLookAndFeel().findColour (OrvColourIds::backgroundColourId);
    for (const auto& c : cases)
    {
        const auto where = juce::String (c.width) + " x " + juce::String (c.height);
        editor.setSize (c.width, c.height);
        const auto transform = editor.getContent().getTransform();
        EXPECT_NEAR (transform.mat00, c.scale, 1.0e-6f) << where;
        EXPECT_FLOAT_EQ (transform.mat11, transform.mat00) << where;

        // The whole design, centred: every control of the layout inside the window, and the
        // margins on either side of the design equal.
        const auto window = editor.getLocalBounds().toFloat().expanded (0.5f);
        for (const auto& row : OrvSubComponent::layout())
            EXPECT_TRUE (window.contains (row.bounds().toFloat().transformedBy (transform))) << row.role << " at " << where;
        const auto design = juce::Rectangle<float> (1314.0f, 1000.0f).transformedBy (transform);
        EXPECT_NEAR (design.getX(), (float) c.width - design.getRight(), 1.0f) << where;
        EXPECT_NEAR (design.getY(), (float) c.height - design.getBottom(), 1.0f) << where;
        EXPECT_TRUE (design.getWidth() >= (float) c.width - 1.0f || design.getHeight() >= (float) c.height - 1.0f) << where;


        // Beside the design, the background colour: no band of anything else.
        const auto image = editor.createComponentSnapshot (editor.getLocalBounds());
        const auto shown = design.getSmallestIntegerContainer();
        juce::RectangleList<int> bands (editor.getLocalBounds());
        bands.subtract (shown);
        // The corner grip stays in the window's corner, whatever lies under it.
        for (auto* child : editor.getChildren())
            if (dynamic_cast<juce::ResizableCornerComponent*> (child) != nullptr)
                bands.subtract (child->getBounds());
        for (const auto& band : bands)
            EXPECT_EQ (countPixelsNear (image, band, background, 2), band.getWidth() * band.getHeight()) << band.toString() << " at " << where;
        if (c.width == 1250 || c.width == 900)
            writePng (image, "editor-shell-" + juce::String (c.width) + "x" + juce::String (c.height) + ".png");
    }
}

TEST (EditorShell, AStoredScaleTooLargeForTheRoomOpensAtTheLargestSizeThatFits)
{
    const struct
    {
        float scale;
        juce::Rectangle<int> workArea;
        int width, height;
    } cases[] = {
        // 1920 x 1461 on a 1920 x 1200 screen: 1136 pixels high are left under the host's frame
        // (1136 x 1.314 = 1492.7; 1493 / 1.314 = 1136.2 rounds to 1136, 1494 / 1.314 to 1137).
        { 1.4611872f, { 0, 0, 1920, 1200 }, 1493, 1136 },
        { 1.0f, { 0, 0, 2560, 1600 }, 1314, 1000 },             // room enough: as stored
        { 1.0f, { 0, 0, 1280, 800 }, 967, 736 },               // 736 high: 967 / 1.314 = 735.9 rounds to 736, 968 / 1.314 to 737
        { 1.0f, { 1920, 0, 1024, 1500 }, 1008, 767 },          // narrow: 1008 wide
        { 0.6f, { 0, 0, 1280, 800 }, 788, 600 },               // room enough
        { 6.0f, { 0, 0, 7680, 4320 }, 2000, 1522 },            // the size limits still hold
        { 0.6f, { 0, 0, 64, 48 }, 788, 600 },                  // a work area that makes no sense: as stored
        { 1.0f, {}, 1314, 1000 },                              // none known
    };
    for (const auto& c : cases)
    {
        const auto size = OrvComponent::openingSize (c.scale, OrvComponent::roomForOpening (c.workArea));
        EXPECT_EQ (size, juce::Rectangle<int> (c.width, c.height)) << c.scale << " on " << c.workArea.toString();
    }
}

TEST (EditorShell, TheRoomOnTheScreenIsTheWorkAreaLessTheHostsFrameWhereverTheWindowStands)
{
    const juce::Rectangle<int> workArea (0, 0, 1920, 1160);
    const struct
    {
        juce::Rectangle<int> editor, frame, inner, area;
        bool edgeOnlyAcross, edgeOnlyDown; // the host's window does not say what it adds there
        int width, height;                 // 0 x 0: no room known, nothing changes
        const char* what;
    } cases[] = {
        // A 21-pixel title bar and 1-pixel borders round a host's window as large as the editor:
        // 1920 - 2 wide, 1160 - 23 high, wherever the window stands.
        { { 1, 22, 788, 600 }, { 0, 0, 790, 623 }, {}, workArea, false, false, 1918, 1137, "at the top left" },
        { { 1501, 922, 788, 600 }, { 1500, 900, 790, 623 }, {}, workArea, false, false, 1918, 1137, "low and right, reaching past the area" },
        { { -299, -178, 788, 600 }, { -300, -200, 790, 623 }, {}, workArea, false, false, 1918, 1137, "partly off the top left" },
        // Ardour's window: a 19-pixel title bar, its bar of 34 above the editor and 6 pixels below
        // it in a frame whose bottom edge is 5: 54 above and 11 below, also once the window is as
        // tall as the area.
        { { 101, 154, 788, 600 }, { 100, 100, 790, 665 }, { 101, 120, 788, 640 }, workArea, false, false, 1918, 1095, "under and over a host's bars" },
        { { 101, 54, 1491, 1135 }, { 100, 0, 1493, 1200 }, { 101, 20, 1491, 1175 }, workArea, false, false, 1918, 1095, "a host window as tall as the area" },
        // Under a host's bar of 240 in a window the window manager cut down to the screen: what
        // lies above the editor, and the frame's bottom edge.
        { { 1, 262, 1440, 1096 }, { 0, 0, 1442, 1160 }, { 1, 22, 1440, 1137 }, workArea, false, true, 1918, 897, "in a window cut down to the screen" },
        // Maximised around a smaller editor: the room beside and below the editor is the host's
        // to give, and the window manager's title bar is all the frame there is.
        { { 0, 21, 1496, 1139 }, { 0, 0, 1920, 1160 }, { 0, 21, 1920, 1139 }, workArea, true, true, 1920, 1139, "in a maximised window" },
        // A window grown larger than the editor, not maximised: what lies beside it counts.
        { { 1, 22, 788, 600 }, { 0, 0, 1200, 900 }, { 1, 22, 1198, 877 }, workArea, false, false, 1508, 860, "in a larger window" },
        { { 2001, 523, 788, 600 }, { 2000, 501, 790, 623 }, {}, { 1920, 0, 1280, 1024 }, false, false, 1278, 1001, "on a second display" },
        // Looks that make no sense change nothing.
        { { 1, 22, 1000, 761 }, { 0, 0, 790, 623 }, {}, workArea, false, false, 0, 0, "a frame yet to follow a larger editor" },
        { { 1, 22, 788, 600 }, { 0, 0, 790, 623 }, {}, {}, false, false, 0, 0, "no work area" },
        { { 1, 22, 788, 600 }, { 0, 0, 790, 623 }, {}, { 0, 0, 64, 48 }, false, false, 0, 0, "a work area smaller than any window" },
    };
    for (const auto& c : cases)
    {
        const auto around = OrvComponent::hostFrameAround (c.editor, c.frame, c.inner, c.edgeOnlyAcross, c.edgeOnlyDown);
        const auto room = around.has_value() ? OrvComponent::roomOnScreen (c.area, *around) : juce::Rectangle<int>();
        EXPECT_EQ (room, juce::Rectangle<int> (c.width, c.height)) << c.what;
    }
}

TEST (WindowFit, TheWorkAreaIsTheDisplaysTheWindowLiesOnMostLessThePanels)
{
    const juce::Array<juce::Rectangle<int>> displays { juce::Rectangle<int> (0, 0, 1920, 1200), juce::Rectangle<int> (1920, 0, 1280, 800) };
    // A 30-pixel panel along the bottom of the main display: the desktop's work area spans both.
    const juce::Rectangle<int> desktop (0, 0, 3200, 1170);
    const struct
    {
        juce::Rectangle<int> where;
        juce::Rectangle<int> workArea;
        const char* what;
    } cases[] = {
        { { 100, 100, 0, 0 }, { 0, 0, 1920, 1170 }, "the pointer on the main display" },
        { { 2500, 300, 0, 0 }, { 1920, 0, 1280, 800 }, "the pointer on the second display" },
        { { 1800, 100, 800, 600 }, { 1920, 0, 1280, 800 }, "a window mostly on the second display" },
        { { 1000, 100, 800, 600 }, { 0, 0, 1920, 1170 }, "a window mostly on the main display" },
        { { 5000, 5000, 10, 10 }, { 0, 0, 1920, 1170 }, "beside every display: the main one" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (WindowFit::workAreaFor (c.where, displays, desktop), c.workArea) << c.what;

    // Without a work area from the window manager, the display's whole area.
    EXPECT_EQ (WindowFit::workAreaFor ({ 2500, 300, 0, 0 }, displays, {}), displays[1]);
}

TEST (WindowFit, TheLargestSizeWithinARoomKeepsTheLimitsAndTheAspectRatio)
{
    juce::ComponentBoundsConstrainer limits;
    limits.setSizeLimits (100, 100, 2000, 2000);
    limits.setFixedAspectRatio (1.5);
    const struct
    {
        int roomWidth, roomHeight, width, height;
    } cases[] = {
        { 1500, 1000, 1500, 1000 }, { 1500, 999, 1499, 999 }, { 1000, 2000, 1000, 667 }, { 9000, 9000, 2000, 1333 },
        { 50, 50, 150, 100 },       { 0, 0, 150, 100 },      { 149, 100, 150, 100 },    { 151, 101, 151, 101 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (WindowFit::largestWithin (limits, c.roomWidth, c.roomHeight), juce::Rectangle<int> (c.width, c.height))
            << c.roomWidth << " x " << c.roomHeight;

    // Without an aspect ratio, the room within the limits.
    limits.setFixedAspectRatio (0.0);
    EXPECT_EQ (WindowFit::largestWithin (limits, 3000, 50), juce::Rectangle<int> (2000, 100));
}
