/*
 * Checks the three button widgets (plain, icon and text) by calling their mouse handlers directly
 * and by counting pixels in rendered snapshots. makeButton builds any kind from a Kind value, so
 * one table of cases runs the same press and release over all three, and nameOf labels each run in
 * failure traces. The icon tests share a two-tone SVG whose black half is recoloured by state
 * while its white half must stay white, so counts over each half tell tinting apart from painting.
 * Expected colours are worked numbers: the hover colour keeps five sevenths of each channel's
 * distance to white.
 */
#include "WidgetTestSupport.h"

#include "uikit/widgets/OrvButton.h"
#include "uikit/widgets/OrvIconButtonComponent.h"
#include "uikit/widgets/OrvTextButton.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
// Black parts take the button's colours; the white square keeps its own colour.
const char* const twoToneIcon = R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="20" viewBox="0 0 20 20">
<rect x="0" y="0" width="10" height="20" fill="#000000"/><rect x="10" y="0" width="10" height="20" fill="#ffffff"/></svg>)";

enum class Kind
{
    plain,
    icon,
    text
};

// The second and third icon arguments are the on and off colours (red when on, grey when off); the
// momentary flag goes unchanged to every constructor.
std::unique_ptr<juce::Button> makeButton (Kind kind, bool momentary)
{
    switch (kind)
    {
        case Kind::plain: return std::make_unique<OrvButton> ("PLAIN", momentary);
        case Kind::icon: return std::make_unique<OrvIconButtonComponent> (twoToneIcon, juce::Colours::red, juce::Colours::grey, momentary);
        case Kind::text: return std::make_unique<OrvTextButton> ("TEXT", momentary);
    }
    // Reached only by a value outside the three enumerators.
    return nullptr;
}

const char* nameOf (Kind kind)
{
    return kind == Kind::plain ? "OrvButton" : kind == Kind::icon ? "OrvIconButtonComponent" : "OrvTextButton";
}
} // namespace

// Momentary buttons click on the press with the state on, then click again on the release with it
// off; toggle buttons click once, on the release, turning on.
TEST (OrvButtons, PressAndReleaseGiveClicksAndToggleStates)
{
    // The toggle states seen by each click notification, after the press and after the release.
    const struct
    {
        Kind kind;
        bool momentary;
        // Each vector holds the toggle state that onClick read at every click so far, so the
        // release vectors include the press's click.
        std::vector<bool> clicksAfterPress, clicksAfterRelease;
        bool stateAfterPress, stateAfterRelease;
    } cases[] = {
        { Kind::plain, true, { true }, { true, false }, true, false },
        { Kind::icon, true, { true }, { true, false }, true, false },
        { Kind::text, true, { true }, { true, false }, true, false },
        { Kind::plain, false, {}, { true }, false, true },
        { Kind::icon, false, {}, { true }, false, true },
        { Kind::text, false, {}, { true }, false, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (nameOf (c.kind)) + (c.momentary ? " momentary" : " toggle"));
        auto button = makeButton (c.kind, c.momentary);
        button->setBounds (0, 0, 60, 30);
        button->setVisible (true);

        std::vector<bool> clicks;
        std::vector<bool> toggleChanges;
        // The baseline makes onStateChange record only real toggle flips, not the hover and press
        // state changes it is also called for.
        bool lastState = button->getToggleState();
        // The lambdas capture by reference and live no longer than the button of this iteration.
        button->onClick = [&] { clicks.push_back (button->getToggleState()); };
        button->onStateChange = [&]
        {
            if (button->getToggleState() != lastState)
                toggleChanges.push_back (lastState = button->getToggleState());
        };

        // The same event serves both calls, so the release lands inside the button and counts as a
        // completed click.
        const auto event = mouseAt (*button);
        juce::Component& target = *button; // the mouse reaches a button through its component
        target.mouseDown (event);
        EXPECT_EQ (clicks, c.clicksAfterPress);
        EXPECT_EQ (button->getToggleState(), c.stateAfterPress);
        target.mouseUp (event);
        EXPECT_EQ (clicks, c.clicksAfterRelease);
        EXPECT_EQ (button->getToggleState(), c.stateAfterRelease);
        // Every change of the toggle state was announced, once.
        EXPECT_EQ (toggleChanges, c.clicksAfterRelease);
    }
}

TEST (OrvIconButtonComponent, ShowsTheHoverIconOnlyWhileHoveredEnabledAndOff)
{
    const struct
    {
        bool enabled, on, hovered;
        // Expected visibility of the off, on and hover icons, in that order.
        bool off, onIcon, hover;
    } cases[] = {
        { true, false, false, true, false, false },
        { true, false, true, true, false, true },
        { false, false, true, true, false, false }, // disabled: never the hover icon
        { true, true, true, false, true, false },   // on: only the on icon, hovered or not
        { true, true, false, false, true, false },
        { false, true, true, false, true, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "enabled " << c.enabled << " on " << c.on << " hovered " << c.hovered);
        OrvIconButtonComponent button (twoToneIcon, juce::Colours::red, juce::Colours::grey, false);
        button.setBounds (0, 0, 40, 40);
        button.setEnabled (c.enabled);
        button.setToggleState (c.on, juce::dontSendNotification);
        if (c.hovered)
            button.mouseEnter (mouseAt (button));
        // Stops the case before the icon getters below are dereferenced if the SVG failed to give
        // a drawable.
        ASSERT_NE (button.getOffIcon(), nullptr);
        EXPECT_EQ (button.getOffIcon()->isVisible(), c.off);
        EXPECT_EQ (button.getOnIcon()->isVisible(), c.onIcon);
        EXPECT_EQ (button.getHoverIcon()->isVisible(), c.hover);
    }
}

// A momentary button, so the release returns it to off, where a hover icon could show again.
TEST (OrvIconButtonComponent, APressHidesTheHoverIconUntilTheMouseComesBack)
{
    OrvIconButtonComponent button (twoToneIcon, juce::Colours::red, juce::Colours::grey, true);
    button.setBounds (0, 0, 40, 40);
    const auto event = mouseAt (button);
    button.mouseEnter (event);
    ASSERT_TRUE (button.getHoverIcon()->isVisible());
    button.mouseDown (event);
    button.mouseUp (event);
    EXPECT_FALSE (button.getHoverIcon()->isVisible());
    button.mouseExit (event);
    button.mouseEnter (event);
    EXPECT_TRUE (button.getHoverIcon()->isVisible());
}

TEST (OrvIconButtonComponent, HoverColourKeepsFiveSeventhsOfTheDistanceToWhite)
{
    const struct
    {
        // The on colour as ARGB and the hover colour expected from it.
        juce::uint32 on, hover;
    } cases[] = {
        { 0xff000000, 0xff484848 },  // 0 -> 72
        { 0xffff0000, 0xffff4848 },
        { 0x80ffffff, 0x80ffffff },  // white stays white, alpha carried over
        { 0xff0070c8, 0xff4898d7 },  // 112 -> 152.86, 200 -> 215.71, both cut
    };
    for (const auto& c : cases)
    {
        OrvIconButtonComponent button (twoToneIcon, juce::Colour (c.on), juce::Colours::grey, false);
        EXPECT_EQ (button.getHoverColour(), juce::Colour (c.hover)) << juce::String::toHexString ((int) c.on);
    }
}

TEST (OrvIconButtonComponent, OnlyTheBlackPartsTakeTheStateColours)
{
    OrvIconButtonComponent button (twoToneIcon, juce::Colour (0xffff0000), juce::Colour (0xff00ff00), false);
    button.setBounds (0, 0, 40, 40);
    for (const bool on : { false, true })
    {
        button.setToggleState (on, juce::dontSendNotification);
        const auto image = snapshot (button);
        const auto tinted = on ? juce::Colour (0xffff0000) : juce::Colour (0xff00ff00);
        // With the 20-unit icon drawn over 40 pixels, each half is 20 by 40 = 800 pixels; more
        // than 600 leaves room for blending at the edges.
        EXPECT_GT (countPixelsNear (image, { 0, 0, 20, 40 }, tinted, 8), 600) << "on " << on;
        EXPECT_GT (countPixelsNear (image, { 20, 0, 20, 40 }, juce::Colours::white, 8), 600) << "on " << on;
        // Nothing is painted behind the icon: the image has only the two colours.
        EXPECT_LE (countColours (image), 4);
    }
}

// Empty text, text that is not XML, and XML that is not an SVG; none may give icons, and no later
// call may paint.
TEST (OrvIconButtonComponent, TextWithoutADrawableGivesAButtonWithoutIcons)
{
    for (const char* text : { "", "not xml", "<html><body/></html>" })
    {
        SCOPED_TRACE (text);
        OrvIconButtonComponent button (text, juce::Colours::red, juce::Colours::grey, true);
        button.setBounds (0, 0, 30, 30);
        const auto event = mouseAt (button);
        button.mouseEnter (event);
        button.mouseDown (event);
        button.mouseUp (event);
        button.setIconColours (juce::Colours::blue);
        button.setOnColour (juce::Colours::green);
        EXPECT_EQ (button.getOffIcon(), nullptr);
        EXPECT_EQ (countOpaquePixels (snapshot (button), button.getLocalBounds()), 0);
    }
}

TEST (OrvIconButtonComponent, SetIconColoursDerivesOnAndHoverFromOneColour)
{
    OrvIconButtonComponent button (twoToneIcon, juce::Colour (0xffff0000), juce::Colour (0xff00ff00), false);
    button.setBounds (0, 0, 40, 40);
    button.setIconColours (juce::Colour (0xff7070ff));
    button.setToggleState (true, juce::dontSendNotification);
    // 0x70 * 5/7 = 80, 0xff * 5/7 = 182.
    EXPECT_GT (countPixelsNear (snapshot (button), { 0, 0, 20, 40 }, juce::Colour (0xff5050b6), 2), 600);
    // Hover from 0x70: 255 - 143 * 5/7 = 152.86, cut to 0x98; 0xff stays 0xff.
    EXPECT_EQ (button.getHoverColour(), juce::Colour (0xff9898ff));
}

TEST (OrvTextButton, FontHeightFollowsTheButtonHeight)
{
    const struct
    {
        int height;
        float points;
    } cases[] = { { 20, 15.0f }, { 21, 19.0f }, { 40, 19.0f }, { 12, 9.0f } };
    for (const auto& c : cases)
    {
        OrvTextButton button ("X", false);
        button.setSize (100, c.height);
        EXPECT_FLOAT_EQ (button.getTextFont().getHeightInPoints(), c.points) << c.height;
    }
}

TEST (OrvTextButton, FaceLightensWhenOn)
{
    ThemedLookAndFeel lookAndFeel (defaultPalette);
    OrvTextButton button ("", false);
    button.setLookAndFeel (&lookAndFeel);
    button.setSize (80, 30);
    // The face is not quite opaque (the DEFAULT text colour has alpha 0xbb), so the rim shows
    // through a little: a few levels of tolerance.
    const auto face = defaultPalette.background().interpolatedWith (defaultPalette.text(), 0.2f);
    // Ten pixels in from the sides and eight from the top and bottom of the 80 by 30 button, clear
    // of the rim.
    const juce::Rectangle<int> inside (10, 8, 60, 14);
    const auto area = inside.getWidth() * inside.getHeight();
    EXPECT_EQ (countPixelsNear (snapshot (button), inside, face, 6), area);
    button.setToggleState (true, juce::dontSendNotification);
    // The same five-sevenths lightening the icon hover colour uses.
    EXPECT_EQ (countPixelsNear (snapshot (button), inside, orvLighter (face, 0.71428573f), 6), area);
    button.setLookAndFeel (nullptr);
}

TEST (OrvButton, DefaultColoursSwapWhenOn)
{
    ThemedLookAndFeel lookAndFeel (defaultPalette);
    OrvButton button ("", false);
    button.setSize (60, 24);
    const auto fg = juce::Colour (0xffa0a0a0);
    const auto bg = juce::Colour (0xff1c1c1e);
    // Off, every pixel of the 60 by 24 button is the foreground 80 percent of the way to the
    // background, within one level.
    EXPECT_EQ (countPixelsNear (snapshot (button), button.getLocalBounds(), fg.interpolatedWith (bg, 0.8f), 1), 60 * 24);
    button.setToggleState (true, juce::dontSendNotification);
    // On, the fill sits only 30 percent of the way, so the light foreground dominates.
    EXPECT_EQ (countPixelsNear (snapshot (button), button.getLocalBounds(), fg.interpolatedWith (bg, 0.3f), 1), 60 * 24);
}

TEST (OrvButton, TextTakesTheOtherColour)
{
    ThemedLookAndFeel lookAndFeel (defaultPalette);
    OrvButton button ("WWWW", false);
    // A height of 20 makes the four wide glyphs cover well over the 20 pixels counted below.
    button.fontHeight = 20.0f;
    button.setSize (100, 30);
    // Off: light text on a dark fill; on: dark text on a light fill.
    EXPECT_GT (countPixelsNear (snapshot (button), button.getLocalBounds(), juce::Colour (0xffa0a0a0), 6), 20);
    button.setToggleState (true, juce::dontSendNotification);
    EXPECT_GT (countPixelsNear (snapshot (button), button.getLocalBounds(), juce::Colour (0xff1c1c1e), 6), 20);
}
