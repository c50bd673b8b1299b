/*
 * Renders the graphic EQ under each colour theme, writes every image as a PNG and checks it by
 * counting pixels near expected colours in chosen regions. fiveBands builds the band layout that
 * all four tests share, and bandPixelsAt measures one handle. Each palette gets a fresh fixture
 * and view, so nothing drawn or selected under one theme carries into the next.
 */
#include "GraphicEqTestSupport.h"

#include <gtest/gtest.h>

namespace
{
// Pairs the suffix used in the PNG names with a theme held by reference.
const struct Palette
{
    const char* name;
    const orv::ColourTheme& theme;
} kPalettes[] = { { "default", orv::defaultColourTheme }, { "white", orv::whiteColourTheme } };

// Entry i is compared against handle i, so the order must follow the band indices used in
// fiveBands.
const juce::uint32 kBandColours[] = { 0xFFee4035, 0xFF0392cf, 0xFFfdf498, 0xFF7bc043, 0xFFf37736 };

// Five bands of five types and four channel modes; 0 selected with 1 and 3 in its group.
void fiveBands (GraphicEqFixture& fixture, OrvNimbraGraphicEq& view)
{
    fixture.makeBand (0, EqSetting::bell, 900.0f, 7.0f, 1.4f);
    fixture.makeBand (1, EqSetting::lowShelf, 90.0f, -5.0f, 0.7f, EqSetting::left);
    fixture.makeBand (2, EqSetting::highPass, 30.0f, 0.0f, 0.7f, EqSetting::stereo);
    // makeBand takes no slope, so the high-pass slope is set afterwards on the band itself.
    fixture.band (2).setSlope (2);
    fixture.makeBand (3, EqSetting::highShelf, 7000.0f, 4.0f, 0.7f, EqSetting::side);
    fixture.makeBand (4, EqSetting::notch, 3000.0f, 0.0f, 2.0f, EqSetting::mid, false);
    view.selectBand (0);
    // Each click first advances the fixture clock by 2000 ms, so these two ctrl-clicks never pair
    // into a double click.
    fixture.click (view.handleCentre (1), juce::ModifierKeys (juce::ModifierKeys::ctrlModifier));
    fixture.click (view.handleCentre (3), juce::ModifierKeys (juce::ModifierKeys::ctrlModifier));
}

// Counts matches within tolerance 70 inside a 26 by 26 square centred on the handle.
int bandPixelsAt (const juce::Image& image, juce::Point<float> centre, juce::uint32 argb)
{
    // The whole handle: the summed curve and its glow run through the middle of some of them.
    return countPixelsNear (image, juce::Rectangle<int> (26, 26).withCentre (centre.toInt()), juce::Colour (argb), 70);
}
} // namespace

TEST (GraphicEqScreenshots, FiveBandsWithAGroupAndThePanel)
{
    for (const auto& palette : kPalettes)
    {
        GraphicEqFixture fixture (palette.theme);
        auto& view = fixture.open();
        fiveBands (fixture, view);
        view.showSettingsPanel();
        const auto image = fixture.snapshot();
        writePng (image, juce::String ("eq-bands-") + palette.name + ".png");

        for (int i = 0; i < 4; ++i) // band 4 is disabled: an outlined handle
            EXPECT_GT (bandPixelsAt (image, view.handleCentre (i), kBandColours[i]), 40) << palette.name << " band " << i;
        // The panel sits above the boosted bell, in its own fill.
        auto& panel = view.getSettingsPanel();
        // The bell's +7 dB handle is high on the view, so the panel has to open above it.
        EXPECT_LT (panel.getBottom(), (int) view.handleY (0));
        // The panel's translucent fill is composited over the well colour, because that blend is
        // what appears on screen.
        const auto panelFill = juce::Colour (0xff212121).brighter (0.1f).withAlpha ((juce::uint8) 0x99);
        const auto wellColour = view.findColour (OrvColourIds::panelColourId);
        // Samples a strip 5 pixels wide just inside the panel's left edge, with a tight tolerance
        // of 12.
        EXPECT_GT (countPixelsNear (image, panel.getBounds().reduced (4, 2).withWidth (5), wellColour.overlaidWith (panelFill), 12), 100)
            << palette.name;
        // The summed curve carries the accents: the first near the left edge, the second near the right.
        const auto accent1 = view.findColour (OrvColourIds::accent1ColourId);
        // Only the leftmost 200 pixels are searched for the first accent.
        EXPECT_GT (countPixelsNear (image, { 0, 0, 200, GraphicEqFixture::kHeight }, accent1, 40), 20) << palette.name;
    }
}

TEST (GraphicEqScreenshots, PanelBelowAHandleAndTheTypeStrip)
{
    for (const auto& palette : kPalettes)
    {
        GraphicEqFixture fixture (palette.theme);
        auto& view = fixture.open();
        fiveBands (fixture, view);
        view.selectBand (1);
        view.showSettingsPanel();
        auto& panel = view.getSettingsPanel();
        // Band 1 is the -5 dB low shelf, so its handle is low and the panel opens below it.
        EXPECT_GT (panel.getY(), (int) view.handleY (1));
        writePng (fixture.snapshot(), juce::String ("eq-panel-below-") + palette.name + ".png");

        // The combo box centre is converted into view coordinates, because the fixture sends every
        // event in those.
        fixture.click (view.getLocalPoint (panel.filterTypeComboBox.get(), panel.filterTypeComboBox->getLocalBounds().getCentre()).toFloat());
        ASSERT_TRUE (panel.filterTypeSlider->isVisible());
        EXPECT_EQ (panel.filterTypeSlider->getY(), panel.getBottom());
        const auto image = fixture.snapshot();
        writePng (image, juce::String ("eq-strip-open-") + palette.name + ".png");
        // Eight cells of 0xcc353535 with light icons.
        const auto strip = panel.filterTypeSlider->getBounds();
        EXPECT_GT (countPixelsNear (image, strip, juce::Colour (0xff999999), 60), 300) << palette.name;
    }
}

TEST (GraphicEqScreenshots, BypassedViewIsFaint)
{
    for (const auto& palette : kPalettes)
    {
        GraphicEqFixture fixture (palette.theme);
        // Off the desktop there is no peer, so the ctrl-clicks in fiveBands are dropped and only
        // selectBand takes effect.
        auto& view = fixture.open (false);
        fiveBands (fixture, view);
        const auto accent2 = view.findColour (OrvColourIds::accent2ColourId);
        // The region runs from x 900 to the right edge: 900 + 374 = kWidth.
        const juce::Rectangle<int> right { 900, 0, 374, GraphicEqFixture::kHeight };
        const int lit = countPixelsNear (fixture.snapshot(), right, accent2, 40);
        view.setEnabled (false);
        const auto image = fixture.snapshot();
        writePng (image, juce::String ("eq-bypassed-") + palette.name + ".png");
        EXPECT_GT (lit, 100) << palette.name;
        // For example, if 500 pixels were lit while enabled, fewer than 50 may remain after the
        // view is disabled.
        EXPECT_LT (countPixelsNear (image, right, accent2, 40), lit / 10) << palette.name;
    }
}

TEST (GraphicEqScreenshots, NarrowAndWideRanges)
{
    for (const auto& palette : kPalettes)
        for (float range : { 12.0f, 48.0f })
        {
            GraphicEqFixture fixture (palette.theme);
            auto& view = fixture.open (false);
            fiveBands (fixture, view);
            // Setting the field directly bypasses any setter, so the view is repainted by hand.
            // With half the height at 158, range 12 puts the handle at about 65.8 and range 48 at
            // about 135.0.
            fixture.band (0).visibleDecibelRange = range;
            view.repaint();
            writePng (fixture.snapshot(), juce::String ("eq-range-") + juce::String ((int) range) + "-" + palette.name + ".png");
            // The bell's handle sits at its gain on the chosen scale.
            EXPECT_NEAR (view.handleY (0), 158.0f - 7.0f * 158.0f / range, 0.01f);
        }
}
