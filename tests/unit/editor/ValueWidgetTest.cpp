/*
 * Tests the value widgets by painting each one into an image and counting pixels near the
 * palette's accents, panel or text colour in chosen regions. paintOf calls a widget's own paint on
 * a transparent canvas, and accentPixels counts pixels near either accent. The knob tests cover
 * the arc, the label strip and the shadows. The CountingKnob subclass adds up the shadows' blur
 * counts, so the last two tests can check that painting again at the same scale and value does no
 * new blurring. Every test detaches the look-and-feel from its widgets before they are destroyed.
 */
#include "WidgetTestSupport.h"

#include "uikit/widgets/ImageSlider.h"
#include "uikit/widgets/OrvKnobComponent.h"
#include "uikit/widgets/OrvMeterComponent.h"
#include "uikit/widgets/OrvSimpleComboBox.h"
#include "uikit/widgets/SimpleSlider.h"

#include <gtest/gtest.h>

namespace
{
// What a widget's own paint draws, alone, on a transparent image at scale 1.
juce::Image paintOf (juce::Component& component, int width, int height)
{
    // The final true clears the image, so every pixel the paint leaves alone has alpha 0.
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    // Calling paint directly draws only this component, with no children and no component
    // buffering, at scale 1.
    component.paint (g);
    return image;
}

// Pixels close to either accent, the colours only value arcs, bars and their glows use.
int accentPixels (const juce::Image& image, const Palette& palette, juce::Rectangle<int> region, int tolerance = 40)
{
    // Only the colour channels are compared; the pixel's alpha is ignored here.
    const auto near = [tolerance] (juce::Colour p, juce::Colour c)
    {
        return std::abs (p.getRed() - c.getRed()) <= tolerance && std::abs (p.getGreen() - c.getGreen()) <= tolerance
               && std::abs (p.getBlue() - c.getBlue()) <= tolerance;
    };
    int count = 0;
    // Clipping the region to the image keeps a region that reaches past the edge from reading
    // outside the image.
    region = region.getIntersection (image.getBounds());
    for (int y = region.getY(); y < region.getBottom(); ++y)
        for (int x = region.getX(); x < region.getRight(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            // Fully transparent pixels are skipped, so the cleared background never counts as a
            // dark accent.
            if (p.getAlpha() > 0 && (near (p, palette.accent1()) || near (p, palette.accent2())))
                ++count;
        }
    return count;
}
} // namespace

TEST (OrvKnobComponent, ValueArcFollowsTheValue)
{
    ThemedLookAndFeel lookAndFeel (defaultPalette);
    // Accent pixels of the knob's paint: nothing but arc and glow uses the accents.
    const struct
    {
        // Each case gives the centred flag, the value, and whether an arc is expected.
        bool centred;
        double value;
        bool arc;
    } cases[] = {
        { false, 0.0, false }, // at the minimum the arc has no length and casts no glow
        { false, 0.5, true },
        { false, 1.0, true },
        { true, 0.5, false },  // centred at its middle: none at all
        { true, 0.0, true },
        { true, 1.0, true },
    };
    for (const auto& c : cases)
    {
        OrvKnobComponent knob ("SIZE");
        knob.setLookAndFeel (&lookAndFeel);
        // The value is set after the centred flag, with a range of 0 to 1.
        knob.centred = c.centred;
        knob.setRange (0.0, 1.0);
        knob.setValue (c.value, juce::dontSendNotification);
        knob.setSize (115, 130);
        const auto image = paintOf (knob, 115, 130);
        const auto count = accentPixels (image, defaultPalette, image.getBounds());
        // There is a wide gap between more than 150 and fewer than 8, so a few antialiased pixels
        // cannot flip the result.
        if (c.arc)
            EXPECT_GT (count, 150) << c.centred << " " << c.value;
        else
            EXPECT_LT (count, 8) << c.centred << " " << c.value;
        knob.setLookAndFeel (nullptr);
    }
}

TEST (OrvKnobComponent, ACentredArcRunsFromTwelveOClockTowardsTheValue)
{
    ThemedLookAndFeel lookAndFeel (defaultPalette);
    const struct
    {
        double value;
        bool leftHalf, rightHalf;
    } cases[] = { { 0.2, true, false }, { 0.8, false, true } };
    for (const auto& c : cases)
    {
        OrvKnobComponent knob ("COLOR");
        knob.setLookAndFeel (&lookAndFeel);
        knob.centred = true;
        knob.setRange (0.0, 1.0);
        knob.setValue (c.value, juce::dontSendNotification);
        knob.setSize (115, 130);
        const auto image = paintOf (knob, 115, 130);
        // Upper quarter of the knob, left and right of its vertical axis (glow spills a few px).
        const auto left = accentPixels (image, defaultPalette, { 0, 0, 50, 50 });
        const auto right = accentPixels (image, defaultPalette, { 66, 0, 49, 50 });
        // A value of 0.2 lies below the centre, so the arc must run into the left half only; 0.8
        // must run into the right half only.
        EXPECT_EQ (left > 60, c.leftHalf) << c.value << " left " << left;
        EXPECT_EQ (right > 60, c.rightHalf) << c.value << " right " << right;
        knob.setLookAndFeel (nullptr);
    }
}

TEST (OrvKnobComponent, OfSizeZeroDrawsNoTrack)
{
    ThemedLookAndFeel lookAndFeel (defaultPalette);
    OrvKnobComponent knob ("");
    knob.setLookAndFeel (&lookAndFeel);
    knob.setRange (0.0, 1.0);
    knob.setValue (0.7, juce::dontSendNotification);
    // The width is zero while the height is 80, and the paint below goes into an 80 by 80 canvas.
    knob.setSize (0, 80);
    // Its paint into a canvas of real size leaves the canvas empty.
    EXPECT_EQ (countOpaquePixels (paintOf (knob, 80, 80), { 0, 0, 80, 80 }, 0), 0);
    knob.setLookAndFeel (nullptr);
}

TEST (OrvKnobComponent, LabelSitsInTheBottomStrip)
{
    ThemedLookAndFeel lookAndFeel (whitePalette);
    for (const int height : { 104, 130, 200 })
    {
        OrvKnobComponent knob ("DIFFUSE");
        knob.setLookAndFeel (&lookAndFeel);
        knob.setSize (115, height);
        const auto image = paintOf (knob, 115, height);
        // The label's strip is the bottom 23 pixels of the knob at each height.
        const juce::Rectangle<int> strip (0, height - 23, 115, 23);
        // A knob with an empty name, at the same size and value, gives the picture without a
        // label, so every differing pixel belongs to the label.
        OrvKnobComponent unnamed ("");
        unnamed.setLookAndFeel (&lookAndFeel);
        unnamed.setSize (115, height);
        const auto plain = paintOf (unnamed, 115, height);
        const auto differing = differingPixels (image, plain, 0);
        // More than 40 differing rectangles show that a label was really drawn.
        EXPECT_GT (differing.getNumRectangles(), 40) << height;
        const auto differs = differing.getBounds();
        // All the differences must fit inside the strip at heights 104, 130 and 200.
        EXPECT_TRUE (strip.contains (differs)) << height << " " << differs.toString();
        unnamed.setLookAndFeel (nullptr);
        knob.setLookAndFeel (nullptr);
    }
}

TEST (OrvKnobComponent, ArcCastsADarkShadowUntilAThemeAppliesTheGlow)
{
    OrvKnobComponent knob ("");
    knob.setRange (0.0, 1.0);
    knob.setValue (1.0, juce::dontSendNotification);
    knob.setSize (115, 130);
    // No colour change yet: the arc's shadow is dark and falls 22 px; accents read as black.
    const auto before = paintOf (knob, 115, 130);
    ThemedLookAndFeel lookAndFeel (defaultPalette);
    knob.setLookAndFeel (&lookAndFeel); // runs colourChanged
    const auto after = paintOf (knob, 115, 130);
    // Before the theme, no pixel may come near either accent.
    EXPECT_EQ (accentPixels (before, defaultPalette, before.getBounds()), 0);
    // After the theme, the accent2 glow must cover more than 100 pixels.
    EXPECT_GT (countPixelsNear (after, after.getBounds(), defaultPalette.accent2(), 60), 100);
    knob.setLookAndFeel (nullptr);
}

TEST (SimpleSlider, WritesItsValueAtTheBottomFromHalfFullAndAtTheTopBelow)
{
    ThemedLookAndFeel lookAndFeel (defaultPalette);
    // Two sliders at the same fill with different value texts differ only where the text is.
    const auto textArea = [&] (double value, double scaleOfOther)
    {
        // Both sliders share a size and look-and-feel and differ only in range and value.
        SimpleSlider a, b;
        for (auto* s : { &a, &b })
        {
            s->setLookAndFeel (&lookAndFeel);
            s->setSize (30, 200);
        }
        a.setRange (0.0, 100.0);
        // Slider b's range and value are both scaled by the same factor, so the two fill to the
        // same proportion and only their value texts differ.
        b.setRange (0.0, 100.0 * scaleOfOther);
        a.setValue (value, juce::dontSendNotification);
        b.setValue (value * scaleOfOther, juce::dontSendNotification);
        // A tolerance of 24 ignores tiny shading differences, so the bounding box covers just the
        // two texts.
        const auto area = differingPixels (paintOf (a, 30, 200), paintOf (b, 30, 200), 24).getBounds();
        a.setLookAndFeel (nullptr);
        b.setLookAndFeel (nullptr);
        return area;
    };

    // Both sliders are half full, so the rule for half-full or more applies.
    const auto atHalf = textArea (50.0, 40.0); // "50" against "2000"
    ASSERT_FALSE (atHalf.isEmpty());
    // From half full, the text lies in the lower half, at row 100 or below on the 200-pixel
    // height.
    EXPECT_GE (atHalf.getY(), 100) << atHalf.toString();
    EXPECT_LE (atHalf.getBottom(), 194) << "8 px from the bottom end";

    // At 49.9 the slider is just under half, which moves the text into the top half.
    const auto below = textArea (49.9, 40.0); // "49" against "1996"
    ASSERT_FALSE (below.isEmpty());
    EXPECT_LE (below.getBottom(), 100) << below.toString();
    EXPECT_GE (below.getY(), 6) << "8 px from the top end";
}

TEST (SimpleSlider, CentredWritesNoTextAndGrowsFromTheMiddle)
{
    ThemedLookAndFeel lookAndFeel (defaultPalette);
    // Range -1 .. 1 on 200 px: 0.5 fills rows 51 .. 100, -0.5 rows 100 .. 149.
    const struct
    {
        // Each case gives the value, the bar region that must be filled, and the well region that
        // must stay empty.
        double value;
        juce::Rectangle<int> bar, empty;
    } cases[] = {
        { 0.5, { 4, 54, 22, 44 }, { 4, 110, 22, 86 } },
        { -0.5, { 4, 102, 22, 44 }, { 4, 4, 22, 86 } },
        { 0.0, {}, { 4, 4, 22, 90 } },
    };
    for (const auto& c : cases)
    {
        SimpleSlider slider;
        slider.setLookAndFeel (&lookAndFeel);
        slider.centred = true;
        slider.setRange (-1.0, 1.0);
        slider.setValue (c.value, juce::dontSendNotification);
        slider.setSize (30, 200);
        const auto image = paintOf (slider, 30, 200);
        // No pixel in the bar region may be near the panel colour.
        EXPECT_EQ (countPixelsNear (image, c.bar, defaultPalette.panel(), 30), 0) << c.value << ": the bar covers the well";
        // Bar and glow mix the two accents; halfway they are some 60 levels from either.
        EXPECT_EQ (accentPixels (image, defaultPalette, c.bar, 64), c.bar.getWidth() * c.bar.getHeight()) << c.value;
        // The other half: the empty well in the panel colour, without text.
        EXPECT_EQ (countPixelsNear (image, c.empty, defaultPalette.panel(), 3), c.empty.getWidth() * c.empty.getHeight()) << c.value;
        slider.setLookAndFeel (nullptr);
    }
}

TEST (SimpleSlider, SkewedRangesDragTenTimesTheHeight)
{
    SimpleSlider slider;
    // The range runs from 3 to 4000 in steps of 1, and the skew factor is 0.6.
    slider.setRange (3.0, 4000.0, 1.0);
    slider.setSkewFactor (0.6);
    slider.setSize (30, 150);
    // At 150 pixels high the drag sensitivity is 1500, ten times the height.
    EXPECT_EQ (slider.getMouseDragSensitivity(), 1500);
    SimpleSlider linear;
    const auto before = linear.getMouseDragSensitivity();
    linear.setSize (30, 150);
    // Without a skew, resizing leaves the sensitivity at its default value.
    EXPECT_EQ (linear.getMouseDragSensitivity(), before);
}

TEST (ImageSlider, CapMovesWithTheValueAndDragsRelatively)
{
    ThemedLookAndFeel lookAndFeel (defaultPalette);
    ImageSlider fader;
    fader.setLookAndFeel (&lookAndFeel);
    fader.setSize (82, 278);
    // These checks cover the fader's defaults: a range of 0 to 1 in steps of 0.001, a sensitivity
    // of 300, a vertical style, no text box, and drags that do not jump to the mouse.
    EXPECT_EQ (fader.getRange(), juce::Range<double> (0.0, 1.0));
    EXPECT_DOUBLE_EQ (fader.getInterval(), 0.001);
    EXPECT_EQ (fader.getMouseDragSensitivity(), 300);
    EXPECT_EQ (fader.getSliderStyle(), juce::Slider::LinearVertical);
    EXPECT_EQ (fader.getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_FALSE (fader.getSliderSnapsToMousePosition());

    // The indicator line lies 36.5 px below the cap's travel position m = (H - 68)(1 - v).
    const struct
    {
        double value;
        int indicatorRow;
    } cases[] = { { 1.0, 38 }, { 0.5, 143 }, { 0.0, 248 } };
    for (const auto& c : cases)
    {
        // The value changes without a notification, and the same fader is repainted for each case.
        fader.setValue (c.value, juce::dontSendNotification);
        const auto image = paintOf (fader, 82, 278);
        EXPECT_GT (accentPixels (image, defaultPalette, { 20, c.indicatorRow, 42, 2 }, 60), 60) << c.value;
        // A far-off row must hold no accent. Rows near the top are checked against row 200 and
        // others against row 60, so for 0.5, whose indicator is at row 143, row 60 is checked.
        const auto otherRow = c.indicatorRow < 139 ? 200 : 60;
        EXPECT_EQ (accentPixels (image, defaultPalette, { 20, otherRow, 42, 2 }, 60), 0) << c.value;
    }
    fader.setLookAndFeel (nullptr);
}

TEST (OrvSimpleComboBox, WithoutSelectionShowsOnlyItsArrow)
{
    ThemedLookAndFeel lookAndFeel (whitePalette);
    OrvSimpleComboBox box;
    box.setLookAndFeel (&lookAndFeel);
    box.addItem ("Normal", 1);
    box.addItem ("Random", 2);
    box.setSize (140, 34);
    // Arrow: the triangle right of a = W - 2H/3 - 8, between H/3 and 2H/3.
    const juce::Rectangle<int> arrow (116, 12, 10, 6);
    const juce::Rectangle<int> textArea (20, 4, 80, 26);
    const auto text = whitePalette.text();

    // The arrow rectangle lies right of a = 140 - 22.7 - 8, which is about 109, and between rows
    // 11.3 and 22.7 on the 34-pixel height.
    const auto empty = snapshot (box);
    EXPECT_GT (countPixelsNear (empty, arrow, text, 30), 12);
    // With nothing selected, no text-coloured pixel may appear where an item's text would go.
    EXPECT_EQ (countPixelsNear (empty, textArea, text, 60), 0);

    // Selecting "Random" without a notification must add text while keeping the arrow.
    box.setSelectedId (2, juce::dontSendNotification);
    const auto chosen = snapshot (box);
    EXPECT_GT (countPixelsNear (chosen, textArea, text, 60), 40);
    EXPECT_GT (countPixelsNear (chosen, arrow, text, 30), 12);
    box.setLookAndFeel (nullptr);
}

TEST (OrvMeterComponent, BarCoversItsLevelOfTheWidth)
{
    ThemedLookAndFeel lookAndFeel (defaultPalette);
    OrvMeterComponent meter;
    meter.setLookAndFeel (&lookAndFeel);
    meter.setSize (200, 24);
    // The meter is opaque, so it must fill every pixel of its bounds itself.
    EXPECT_TRUE (meter.isOpaque());
    const struct
    {
        float level;
        int barEnd; // bar covers x 2 .. barEnd
    } cases[] = { { 0.5f, 102 }, { -1.0f, 2 }, { 0.0f, 2 }, { 1.0f, 200 }, { 3.0f, 200 } };
    for (const auto& c : cases)
    {
        // Levels below 0 and above 1 expect the same ends as 0 and 1, so levels outside the range
        // are held at its ends.
        meter.level = c.level;
        const auto image = snapshot (meter);
        // With a threshold of 254, the count must equal all 4800 pixels of the 200 by 24 meter.
        EXPECT_EQ (countOpaquePixels (image, image.getBounds(), 254), 200 * 24) << "opaque";
        // Only bars longer than 12 are checked, in a region 4 pixels in from each end of the bar
        // and rows 6 to 17.
        if (c.barEnd > 12)
        {
            EXPECT_EQ (accentPixels (image, defaultPalette, { 4, 6, c.barEnd - 8, 12 }, 70), (c.barEnd - 8) * 12) << c.level;
        }
        // Beyond the bar and its glow: only the well.
        if (c.barEnd + 12 < 194)
        {
            // From 12 pixels past the bar's end, out of reach of its glow, up to x 194, rows 4 to
            // 19 must be entirely the panel colour.
            EXPECT_EQ (countPixelsNear (image, { c.barEnd + 12, 4, 194 - c.barEnd - 12, 16 }, defaultPalette.panel(), 3),
                       (194 - c.barEnd - 12) * 16)
                << c.level;
        }
    }
    meter.setLookAndFeel (nullptr);
}

namespace
{
// The subclass only adds a way to read the blur counts of the knob's three shadows together.
struct CountingKnob : OrvKnobComponent
{
    CountingKnob() : OrvKnobComponent ("SIZE") {}
    // Blur counts only grow, so the difference between two reads is the number of blurs done in
    // between.
    int blurs() const { return bodyShadow.getBlurCount() + trackShadow.getBlurCount() + arcShadow.getBlurCount(); }
};
} // namespace

TEST (OrvKnobComponent, CutsItsShadowsAgainOnlyForANewScaleOrValue)
{
    ThemedLookAndFeel lookAndFeel (defaultPalette);
    CountingKnob knob;
    knob.setLookAndFeel (&lookAndFeel);
    knob.setRange (0.0, 1.0);
    knob.setValue (0.5, juce::dontSendNotification);
    knob.setSize (115, 130);

    // Four layers: two of the body, one each of track and arc.
    const struct
    {
        // Each step gives a scale, a value, and the number of new blurs expected from one paint.
        float scale;
        double value;
        int newBlurs;
    } steps[] = {
        { 1.0f, 0.5, 4 },
        { 1.0f, 0.5, 0 }, // the same picture again
        { 0.6f, 0.5, 4 }, // the window shrank: every mask at the new resolution
        { 1.5f, 0.5, 4 },
        { 1.5f, 0.5, 0 },
        { 1.5f, 0.7, 1 }, // a new value moves only the arc
    };
    for (const auto& step : steps)
    {
        // The value is set before the count is read, so any blur it causes falls within this
        // step's difference.
        knob.setValue (step.value, juce::dontSendNotification);
        const auto before = knob.blurs();
        juce::Image image (juce::Image::ARGB, 200, 200, true);
        juce::Graphics g (image);
        // The transform makes paint see a scaled context, as it would in a scaled window.
        g.addTransform (juce::AffineTransform::scale (step.scale));
        knob.paint (g);
        EXPECT_EQ (knob.blurs() - before, step.newBlurs) << step.scale << " " << step.value;
    }
    knob.setLookAndFeel (nullptr);
}

TEST (OrvKnobComponent, ItsBufferedImageIsRedrawnWithFreshShadowsAtANewScale)
{
    ThemedLookAndFeel lookAndFeel (defaultPalette);
    CountingKnob knob;
    knob.setLookAndFeel (&lookAndFeel);
    knob.setRange (0.0, 1.0);
    knob.setValue (0.5, juce::dontSendNotification);
    knob.setSize (115, 130);

    // Each scale is used twice in a row, so the second snapshot at a scale must reuse the shadows
    // and do no new blurring.
    const float scales[] = { 1.0f, 1.0f, 1.5f, 1.5f };
    const int newBlurs[] = { 4, 0, 4, 0 };
    for (size_t i = 0; i < std::size (scales); ++i)
    {
        const auto before = knob.blurs();
        // The snapshot goes through the component's own rendering at the given scale rather than
        // calling paint directly.
        const auto image = snapshot (knob, scales[i]);
        EXPECT_EQ (knob.blurs() - before, newBlurs[i]) << "snapshot " << i << " at " << scales[i];
        // Even when no shadow is blurred again, the snapshot must still show more than 100 accent2
        // pixels.
        EXPECT_GT (countPixelsNear (image, image.getBounds(), defaultPalette.accent2(), 60), 100);
    }
    knob.setLookAndFeel (nullptr);
}
