/*
 * Checks the stack blur and the two shadow classes built on it by drawing into small images and
 * reading back alpha values. The `stackBlur` tests work on single-channel images and cover
 * symmetry, how much total intensity is kept, how the radius is limited and flat input. The
 * `StackShadow` tests cover path, stroke and inner shadows, clipping, offsets and in-place
 * blurring. The `MelatoninShadow` tests count blurs through `getBlurCount` to show that masks are
 * reused until the path or pixel scale changes, and that move assignment starts the count afresh.
 */
#include "WidgetTestSupport.h"

#include "uikit/widgets/MelatoninShadow.h"
#include "uikit/widgets/StackShadow.h"

#include <gtest/gtest.h>

namespace
{
// A single-channel image holds only alpha, so the fill is given as a colour whose alpha is the
// wanted level. The constructor's `true` already clears to zero, so a zero fill needs no second
// clear.
juce::Image channelImage (int w, int h, juce::uint8 fill = 0)
{
    juce::Image image (juce::Image::SingleChannel, w, h, true);
    if (fill != 0)
        image.clear (image.getBounds(), juce::Colour (fill, fill, fill, fill));
    return image;
}

// Reads the alpha channel, which is the only value a single-channel image stores; for ARGB images
// it reads the coverage.
int at (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y).getAlpha();
}

// Sums every alpha value in a 64-bit total, so a large image cannot overflow the sum.
juce::int64 totalOf (const juce::Image& image)
{
    juce::int64 total = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            total += at (image, x, y);
    return total;
}

// Compares only over the size of `a`, so callers pass images of the same size.
bool sameImages (const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (at (a, x, y) != at (b, x, y))
                return false;
    return true;
}

// A test pattern with structure at every distance: a bright block, a stripe and a lone pixel.
juce::Image pattern (int w, int h)
{
    // The stripe is two rows at half level (alpha 0x80, 128), six rows up from the bottom.
    auto image = channelImage (w, h);
    image.setPixelAt (w / 2, h / 3, juce::Colours::white);
    image.clear ({ 5, 5, 12, 9 }, juce::Colours::white);
    image.clear ({ 0, h - 6, w, 2 }, juce::Colour (0x80808080));
    return image;
}
} // namespace

TEST (StackBlur, ALonePixelSpreadsSymmetrically)
{
    for (const int radius : { 2, 5, 12 })
    {
        // A 61×61 image puts the pixel 30 px from every edge, more than the largest radius plus
        // one. The kernel therefore never meets an edge here.
        auto image = channelImage (61, 61);
        image.setPixelAt (30, 30, juce::Colours::white);
        stackBlur (image, radius);
        EXPECT_GT (at (image, 30, 30), 0) << radius;
        // `d` runs one step past the radius, so the checks also cover the first ring that must
        // stay empty.
        for (int d = 1; d <= radius + 1; ++d)
        {
            // Mirror images across both axes and the diagonal hold the same value.
            for (int e = 0; e <= d; ++e)
            {
                const auto v = at (image, 30 + d, 30 + e);
                EXPECT_EQ (at (image, 30 - d, 30 + e), v) << radius << " " << d << " " << e;
                EXPECT_EQ (at (image, 30 + d, 30 - e), v) << radius << " " << d << " " << e;
                EXPECT_EQ (at (image, 30 + e, 30 + d), v) << radius << " " << d << " " << e;
            }
            // Along the row each value is at most the one nearer the centre, so the spread never
            // rises again.
            EXPECT_LE (at (image, 30 + d, 30), at (image, 30 + d - 1, 30)) << "falls off from the centre";
        }
        // Nothing beyond the kernel's reach.
        EXPECT_EQ (at (image, 30 + radius + 1, 30), 0) << radius;
        EXPECT_EQ (at (image, 30, 30 - radius - 1), 0) << radius;
    }
}

TEST (StackBlur, KeepsTheTotalIntensityWithinRounding)
{
    for (const int radius : { 2, 4, 9 })
    {
        // 0xc8 is level 200, the limit that the checks on the centre and the edge use below.
        auto image = channelImage (80, 80);
        image.clear ({ 30, 30, 16, 16 }, juce::Colour (0xc8c8c8c8));
        const auto before = totalOf (image);
        stackBlur (image, radius);
        // Each pass cuts every output pixel down by less than one level.
        const auto touched = (juce::int64) (16 + 2 * radius) * (16 + 2 * radius);
        EXPECT_LE (totalOf (image), before) << radius;
        EXPECT_GE (totalOf (image), before - 2 * touched) << radius;
        // The middle of the square may only stay at or below its level of 200, and its left edge
        // must fall below it.
        EXPECT_LT (at (image, 38, 38), 201);
        EXPECT_LT (at (image, 30, 38), 200) << "the edge is softened";
    }
}

TEST (StackBlur, RadiiBelowThreeBlurAlikeAndLargeOnesStopAt254)
{
    const auto blurred = [] (int radius)
    {
        auto image = pattern (40, 30);
        stackBlur (image, radius);
        return image;
    };
    const auto two = blurred (2);
    // Radii 0 and 1 must match radius 2, while radius 3 must differ, so the smallest radius in
    // effect is 2.
    EXPECT_FALSE (sameImages (two, pattern (40, 30))) << "radius 2 blurs";
    EXPECT_TRUE (sameImages (blurred (0), two));
    EXPECT_TRUE (sameImages (blurred (1), two));
    EXPECT_FALSE (sameImages (blurred (3), two));

    // Large radii need a long line to tell apart: a row of 1200 px with a bright run in it.
    const auto longBlur = [] (int radius)
    {
        // A 1200 px row keeps a 254 px spread on either side of the run (245 .. 795) inside the
        // image. The difference between 253 and 254 then shows instead of being lost at the edges.
        auto image = channelImage (1200, 3);
        image.clear ({ 500, 0, 40, 3 }, juce::Colours::white);
        stackBlur (image, radius);
        return image;
    };
    const auto top = longBlur (254);
    EXPECT_TRUE (sameImages (longBlur (300), top));
    // A radius of -1 must give the same image as radius 254, the same as 300 does.
    EXPECT_TRUE (sameImages (longBlur (-1), top)) << "a negative radius reads as a huge one";
    EXPECT_FALSE (sameImages (longBlur (253), top));
}

TEST (StackBlur, AFlatImageStaysFlat)
{
    // Radii 60 and 254 are wider than the 37×23 image, so the kernel runs past every edge. The
    // levels 1 and 255 test the ends of the range for rounding.
    for (const juce::uint8 level : { (juce::uint8) 1, (juce::uint8) 77, (juce::uint8) 254, (juce::uint8) 255 })
        for (const int radius : { 2, 7, 60, 254 })
        {
            auto image = channelImage (37, 23, level);
            stackBlur (image, radius);
            for (int y = 0; y < image.getHeight(); ++y)
                for (int x = 0; x < image.getWidth(); ++x)
                    ASSERT_EQ (at (image, x, y), level) << (int) level << " r " << radius << " at " << x << "," << y;
        }
}

TEST (StackShadow, DrawsNothingWhenTheAreaIsNarrowerOrLowerThanThreePixels)
{
    // A radius of -1 grows nothing (radius + 1 = 0), so the shadow area is the shape itself;
    // the blur runs at 254 and leaves a flat white shape white.
    const struct
    {
        juce::Rectangle<float> shape;
        bool drawn;
    } cases[] = {
        { { 10.0f, 10.0f, 40.0f, 3.0f }, true },
        { { 10.0f, 10.0f, 40.0f, 2.0f }, false },
        { { 10.0f, 10.0f, 3.0f, 40.0f }, true },
        { { 10.0f, 10.0f, 2.0f, 40.0f }, false },
    };
    for (const auto& c : cases)
    {
        juce::Image image (juce::Image::ARGB, 60, 60, true);
        juce::Graphics g (image);
        juce::Path path;
        path.addRectangle (c.shape);
        // The arguments are colour, x offset, y offset and radius, as the offset test below also
        // shows.
        StackShadow (juce::Colours::black, 0, 0, -1).drawForPath (g, path);
        const auto inside = c.shape.toNearestInt();
        // Where the shape is drawn, every pixel inside it must be above 200. Where it is not
        // drawn, no pixel may pass that level.
        EXPECT_EQ (countOpaquePixels (image, inside, 200), c.drawn ? inside.getWidth() * inside.getHeight() : 0) << c.shape.toString();
        EXPECT_EQ (countOpaquePixels (image, image.getBounds(), 0), countOpaquePixels (image, inside, 0)) << "nothing outside the shape";
    }
}

TEST (StackShadow, IsCutToTheClipGrownByTheRadius)
{
    juce::Image image (juce::Image::ARGB, 100, 100, true);
    juce::Graphics g (image);
    juce::Path path;
    path.addRectangle (20.0f, 20.0f, 60.0f, 60.0f);
    // Only rows 0 .. 29 can be drawn, and the shape starts at row 20.
    g.reduceClipRegion ({ 0, 0, 100, 30 });
    StackShadow (juce::Colours::black, 0, 0, 4).drawForPath (g, path);
    // The mask covers rows up to 30 + 5: inside the clip the blur near row 29 still sees the
    // shape beyond the clip's edge, so the shape's middle rows stay solid up to the edge.
    EXPECT_EQ (image.getPixelAt (50, 29).getAlpha(), 255);
    // The rows below the clip must stay empty even though the shape extends to row 80.
    EXPECT_EQ (countOpaquePixels (image, { 0, 30, 100, 70 }, 0), 0);
}

TEST (StackShadow, IsDisplacedByItsOffset)
{
    // The alpha-weighted mean of pixel centres (x + 0.5). For the 30×20 rectangle at 40,40 with no
    // offset this gives (55, 50).
    const auto centreOfMass = [] (int dx, int dy)
    {
        juce::Image image (juce::Image::ARGB, 120, 120, true);
        juce::Graphics g (image);
        juce::Path path;
        path.addRectangle (40.0f, 40.0f, 30.0f, 20.0f);
        StackShadow (juce::Colours::black, dx, dy, 6).drawForPath (g, path);
        double sx = 0, sy = 0, total = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto a = image.getPixelAt (x, y).getAlpha();
                sx += a * (x + 0.5);
                sy += a * (y + 0.5);
                total += a;
            }
        return juce::Point<double> (sx / total, sy / total);
    };
    const auto still = centreOfMass (0, 0);
    EXPECT_NEAR (still.x, 55.0, 0.5);
    EXPECT_NEAR (still.y, 50.0, 0.5);
    // An offset of (4, 18) must move that mean by the same amount, within half a pixel.
    const auto moved = centreOfMass (4, 18);
    EXPECT_NEAR (moved.x - still.x, 4.0, 0.5);
    EXPECT_NEAR (moved.y - still.y, 18.0, 0.5);
}

TEST (StackShadow, StrokeShadowFollowsTheLineAndInnerShadowStaysInside)
{
    juce::Path line;
    line.startNewSubPath (20.0f, 50.0f);
    line.lineTo (80.0f, 50.0f);
    juce::Image stroke (juce::Image::ARGB, 100, 100, true);
    {
        juce::Graphics g (stroke);
        // The stroke is 8 px wide, so its body covers roughly rows 46 .. 54 before the area is
        // cut.
        StackShadow (juce::Colours::black, 0, 0, 3).drawForStroke (g, line, 8.0f);
    }
    // The stroke gives the shadow its body around y = 50, but the area comes from the bare
    // line: its bounds grown by radius + 1, rows 46 .. 53.
    EXPECT_GT (stroke.getPixelAt (50, 50).getAlpha(), 200);
    EXPECT_GT (stroke.getPixelAt (50, 53).getAlpha(), 0);
    EXPECT_EQ (countOpaquePixels (stroke, { 0, 0, 100, 46 }, 0), 0);
    EXPECT_EQ (countOpaquePixels (stroke, { 0, 54, 100, 46 }, 0), 0);

    juce::Path square;
    square.addRectangle (20.0f, 20.0f, 60.0f, 60.0f);
    juce::Image inner (juce::Image::ARGB, 100, 100, true);
    {
        juce::Graphics g (inner);
        // With radius 4 the inner shadow reaches only a few pixels in from each side of the 60 px
        // square.
        StackShadow (juce::Colours::black, 0, 0, 4).drawInnerForPath (g, square);
    }
    EXPECT_EQ (countOpaquePixels (inner, inner.getBounds(), 0), countOpaquePixels (inner, { 20, 20, 60, 60 }, 0)) << "inside only";
    EXPECT_GT (inner.getPixelAt (21, 50).getAlpha(), inner.getPixelAt (30, 50).getAlpha()) << "darkest along the edge";
    // The centre lies 30 px from every side, far beyond a radius-4 blur, so it stays clear.
    EXPECT_EQ (inner.getPixelAt (50, 50).getAlpha(), 0);
}

TEST (StackShadow, BlurImageWorksOnTheImageItselfAndIgnoresANullOne)
{
    StackShadow shadow (juce::Colours::black, 0, 0, 5);
    auto image = pattern (30, 30);
    // Copies of a `juce::Image` share their pixel data, and `==` compares that shared data. An
    // equal result after the blur means no new image was made.
    const auto sameData = image;
    shadow.blurImage (image);
    EXPECT_TRUE (image == sameData) << "a single-channel image is blurred in place";
    auto reference = pattern (30, 30);
    stackBlur (reference, 5);
    EXPECT_TRUE (sameImages (image, reference));

    juce::Image null;
    // A null image must stay null after the call.
    shadow.blurImage (null);
    EXPECT_TRUE (null.isNull());

    // An ARGB image comes back as a single-channel one, with the lone pixel's alpha spread 2 px
    // out.
    juce::Image argb (juce::Image::ARGB, 20, 20, true);
    argb.setPixelAt (10, 10, juce::Colours::white);
    shadow.blurImage (argb);
    EXPECT_EQ (argb.getFormat(), juce::Image::SingleChannel);
    EXPECT_GT (argb.getPixelAt (12, 10).getAlpha(), 0);
}

TEST (MelatoninShadow, BlursOnceForRepeatedRendersAndAgainWhenPathOrScaleChange)
{
    // Two layers are given as colour, radius and offset, so a first render blurs twice.
    MelatoninShadow shadow { { juce::Colour (0x80000000), 8, { 0, 4 } }, { juce::Colour (0x40000000), 3, { 0, 0 } } };
    juce::Path path;
    path.addEllipse (20.0f, 20.0f, 40.0f, 40.0f);

    const auto renderAt = [&shadow] (const juce::Path& p, float scale)
    {
        // The image grows with the scale, so at 1.5 it is 150×150 and the masks must be made at
        // that pixel size.
        juce::Image image (juce::Image::ARGB, (int) (100 * scale), (int) (100 * scale), true);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        shadow.render (g, p);
        return image;
    };

    const auto first = renderAt (path, 1.0f);
    EXPECT_EQ (shadow.getBlurCount(), 2) << "one blur per layer";
    const auto second = renderAt (path, 1.0f);
    EXPECT_EQ (shadow.getBlurCount(), 2) << "the same path at the same scale reuses the masks";
    // Reused masks must give a render identical to the first, pixel for pixel.
    EXPECT_TRUE (differingPixels (first, second, 0).isEmpty());

    juce::Path moved;
    moved.addEllipse (22.0f, 20.0f, 40.0f, 40.0f);
    renderAt (moved, 1.0f);
    // Moving the ellipse 2 px counts as a new path, so both layers blur again.
    EXPECT_EQ (shadow.getBlurCount(), 4) << "a new path blurs again";

    const auto large = renderAt (moved, 1.5f);
    EXPECT_EQ (shadow.getBlurCount(), 6) << "a new pixel scale blurs again";
    renderAt (moved, 1.5f);
    EXPECT_EQ (shadow.getBlurCount(), 6);

    // At 1.5 the shadow lies where the logical one lies, scaled: centre below the ellipse's.
    EXPECT_GT (large.getPixelAt (63, 98).getAlpha(), large.getPixelAt (63, 20).getAlpha());
    // The scaled ellipse's centre (63, 63) must carry shadow as well.
    EXPECT_GT (large.getPixelAt (63, 63).getAlpha(), 0);
}

TEST (MelatoninShadow, DrawsEveryLayerOffsetAndTinted)
{
    // A single red layer with radius 4, moved 30 px right, puts the shadow of the 10 .. 30 square
    // at 40 .. 60.
    MelatoninShadow shadow { { juce::Colour (0xffff0000), 4, { 30, 0 } } };
    juce::Path path;
    path.addRectangle (10.0f, 10.0f, 20.0f, 20.0f);
    juce::Image image (juce::Image::ARGB, 100, 40, true);
    juce::Graphics g (image);
    shadow.render (g, path);
    // Even with the blur spreading 4 px, nothing may show left of column 36.
    EXPECT_EQ (countOpaquePixels (image, { 0, 0, 36, 40 }), 0) << "moved 30 px right";
    EXPECT_GT (countPixelsNear (image, { 44, 14, 12, 12 }, juce::Colour (0xffff0000), 2), 100);
    // The point (50, 20) lies 10 px inside the moved square, beyond the blur's reach, so it is
    // fully opaque.
    EXPECT_EQ (image.getPixelAt (50, 20).getAlpha(), 255);
}

TEST (MelatoninShadow, MoveAssignmentDropsTheOldMasks)
{
    MelatoninShadow shadow { { juce::Colours::black, 6, { 0, 0 } } };
    juce::Path path;
    path.addRectangle (10.0f, 10.0f, 20.0f, 20.0f);
    juce::Image image (juce::Image::ARGB, 60, 60, true);
    {
        juce::Graphics g (image);
        shadow.render (g, path);
    }
    // After the move assignment the blur count restarts at one for the new layer. The new green
    // colour fills the shape, so nothing from the old black mask carries over.
    shadow = MelatoninShadow { { juce::Colour (0xff00ff00), 6, { 0, 0 } } };
    image.clear (image.getBounds());
    juce::Graphics g (image);
    shadow.render (g, path);
    EXPECT_EQ (shadow.getBlurCount(), 1);
    EXPECT_GT (countPixelsNear (image, { 15, 15, 10, 10 }, juce::Colour (0xff00ff00), 2), 90);

    // An empty path gives no shadow and no blur.
    MelatoninShadow empty { { juce::Colours::black, 6, { 0, 0 } } };
    juce::Image blank (juce::Image::ARGB, 20, 20, true);
    juce::Graphics gb (blank);
    // Rendering an empty path must leave the image fully transparent.
    empty.render (gb, juce::Path());
    EXPECT_EQ (countOpaquePixels (blank, blank.getBounds(), 0), 0);
}
