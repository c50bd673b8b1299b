#include "EditorTestSupport.h"

#include "core/OrvConstants.h"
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

TEST (EditorShell, KeepsTheScaleOfTheLastSizeForTheNextOpening)
{
    EditorFixture fixture;
    fixture.open();
    EXPECT_FLOAT_EQ ((float) fixture.storedScale().getDoubleValue(), 788.0f * OrvComponent::widthToScale);

    // Reopening at the stored scale gives the same window, again and again.
    for (int i = 0; i < 3; ++i)
    {
        fixture.close();
        auto& again = fixture.open();
        EXPECT_EQ (again.getBounds(), juce::Rectangle<int> (0, 0, 788, 600));
    }

    fixture.editor->setSize (1000, 761);
    EXPECT_FLOAT_EQ (fixture.editor->getContent().getTransform().mat00, 1000.0f / 1314.0f);
    EXPECT_FLOAT_EQ (fixture.editor->getContent().getTransform().mat11, 1000.0f / 1314.0f);
    fixture.close();

    // Closing writes the settings file, so a new processor (the host restarted) reopens alike.
    fixture.processor = std::make_unique<OrvCore>();
    auto& reopened = fixture.open();
    EXPECT_EQ (reopened.getWidth(), 1000);
    EXPECT_EQ (reopened.getHeight(), 761);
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

        // What a later opening starts from is what shows now.
        EXPECT_NEAR ((float) fixture.storedScale().getDoubleValue(), c.scale, 1.0e-6f) << where;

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
    };
    for (const auto& c : cases)
    {
        const auto size = OrvComponent::openingSize (c.scale, OrvComponent::roomForOpening (c.workArea));
        EXPECT_EQ (size, juce::Rectangle<int> (c.width, c.height)) << c.scale << " on " << c.workArea.toString();
    }
}

TEST (EditorShell, AShownWindowThatReachesPastTheWorkAreaTakesTheSizeThatFits)
{
    const struct
    {
        juce::Rectangle<int> editor, frame, workArea;
        int width, height;
        const char* what;
    } cases[] = {
        // Ardour's window: a 19-pixel title bar and its 34-pixel bar above the editor and a border
        // round it leave 1145 pixels of height (1505 / 1.314 = 1145.4, 1506 / 1.314 = 1146.1).
        { { 1, 54, 1576, 1199 }, { 0, 0, 1578, 1254 }, { 0, 0, 1920, 1200 }, 1505, 1145, "reaching past the bottom" },
        { { 101, 121, 788, 600 }, { 100, 100, 790, 655 }, { 0, 0, 1920, 1200 }, 788, 600, "inside" },
        // A window manager cut the host's window down to the screen; the editor's bottom is cut off.
        { { 1, 260, 1230, 936 }, { 0, 0, 1232, 1000 }, { 0, 0, 2560, 1000 }, 973, 740, "in a host window cut down to the screen" },
        { { 1, 54, 1576, 1199 }, { 0, 0, 1578, 1254 }, {}, 1576, 1199, "no work area known" },
        { { 1921, 23, 2000, 1522 }, { 1920, 0, 2002, 1545 }, { 1920, 0, 1280, 1024 }, 1278, 973, "on a smaller second display" },
        // Given off the aspect ratio by a host, it gets no wider than it was.
        { { 1, 20, 1000, 1000 }, { 0, 0, 1002, 1021 }, { 0, 0, 1920, 1000 }, 1000, 761, "off the aspect ratio, too high" },
        // Where the window stands counts, not the area's size alone. Low on the screen: from 421
        // down to 1160 less a 1-pixel border leaves 738 (738 x 1.314 = 969.7; 970 / 1.314 = 738.2
        // rounds to 738, 971 / 1.314 = 738.96 to 739).
        { { 101, 421, 1493, 1136 }, { 100, 400, 1495, 1158 }, { 0, 0, 1920, 1160 }, 970, 738, "standing low" },
        // Right on the screen: 1920 - 1301 - 1 leaves 618 (618 / 1.314 = 470.3).
        { { 1301, 61, 788, 600 }, { 1300, 40, 790, 622 }, { 0, 0, 1920, 1160 }, 618, 470, "standing right" },
        // Partly left of and above the area: no more room than the area's own size (1138 high
        // under the title bar and border: 1495 / 1.314 = 1137.7, 1496 / 1.314 = 1138.5).
        { { -99, -79, 1920, 1461 }, { -100, -100, 1922, 1483 }, { 0, 0, 1920, 1160 }, 1495, 1138, "standing partly off the top left" },
        // Past the area's corner: the smallest size.
        { { 2001, 1201, 788, 600 }, { 2000, 1180, 790, 622 }, { 0, 0, 1920, 1160 }, 131, 100, "standing past the corner" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (OrvComponent::sizeToFit (c.editor, c.frame, c.workArea), juce::Rectangle<int> (c.width, c.height)) << c.what;
}

TEST (EditorShell, TheRoomIsFromWhereTheWindowStandsToTheWorkAreasEdges)
{
    const juce::Rectangle<int> workArea (0, 0, 1920, 1160);
    const struct
    {
        juce::Rectangle<int> editor, frame, inner;
        int width, height;
        const char* what;
    } cases[] = {
        // A 21-pixel title bar and 1-pixel borders round a host's window as large as the editor.
        { { 1, 22, 788, 600 }, { 0, 0, 790, 623 }, {}, 1918, 1137, "at the top left" },
        { { 821, 382, 788, 600 }, { 820, 360, 790, 623 }, {}, 1098, 777, "low and right" },
        // Maximised: the host's window is larger than the editor; only the frame's edges count.
        { { 0, 21, 788, 600 }, { 0, 0, 1920, 1160 }, { 0, 21, 1920, 1139 }, 1920, 1139, "in a maximised window" },
        // Under a host's bar of 240 pixels, in the host's window inside the frame.
        { { 821, 382, 788, 600 }, { 820, 142, 790, 841 }, { 821, 142, 788, 840 }, 1098, 777, "under a host's bar" },
        // Standing past the area's edges.
        { { 1901, 1150, 788, 600 }, { 1900, 1128, 790, 623 }, {}, 18, 9, "by the corner" },
        { { 2001, 1201, 788, 600 }, { 2000, 1180, 790, 622 }, {}, -82, -42, "past the corner" },
        // Partly off the top left: no more than the area's size beside the frame's edges.
        { { -99, -79, 788, 600 }, { -100, -100, 790, 622 }, {}, 1918, 1138, "partly off the top left" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (OrvComponent::roomWhereItStands (c.editor, c.frame, workArea, c.inner), juce::Rectangle<int> (c.width, c.height)) << c.what;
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
