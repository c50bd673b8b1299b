#pragma once

#include <juce_graphics/juce_graphics.h>

// Blurs one 8-bit channel in place with StackBlur: a horizontal then a vertical pass of a
// triangular kernel of 2r + 1 taps, edges repeating the first and last pixel. The radius is
// clamped to 2 .. 254 (0, 1 and 2 blur alike); it is read as unsigned, so a negative request
// blurs as hard as 254.
void stackBlur (juce::Image& image, int radius);

// A single-channel mask as a premultiplied colour image: what drawing the mask filled with the
// colour would give. Blending it is one pass; drawing the mask itself as an alpha clip turns
// every pixel's level into clip edges, which costs many times more.
juce::Image tintMask (const juce::Image& mask, juce::Colour colour);

/*  A shadow drawn from scratch on every call: the shape goes white into a single-channel image
    no larger than the clip grown by the radius, is blurred and then laid over the graphics in the
    shadow colour. Cheap enough for bars and meters that change on every paint; shapes that stay
    put use the cached MelatoninShadow instead.

    Coordinates are the caller's logical ones: under a scaling transform the blurred mask is
    stretched along with everything else.
*/
struct StackShadow
{
    StackShadow (juce::Colour shadowColour, int xOffset, int yOffset, int blurRadius, int spreadPixels = 0) noexcept
        : colour (shadowColour), offsetX (xOffset), offsetY (yOffset), radius (blurRadius), spread (spreadPixels)
    {
    }

    juce::Colour colour;
    int offsetX = 0;
    int offsetY = 0;
    int radius = 0;
    int spread = 0; // grows the shape; every shadow of the editor leaves it at 0

    // Shadow of the filled path, drawn over what g already holds.
    virtual void drawForPath (juce::Graphics& g, const juce::Path& path);
    // Shadow inside the path along its edge.
    virtual void drawInnerForPath (juce::Graphics& g, const juce::Path& path);
    // Shadow of the path stroked with the given thickness.
    virtual void drawForStroke (juce::Graphics& g, const juce::Path& path, float thickness);
    // Blurs the image in place with this radius, first turning it into a single channel.
    virtual void blurImage (juce::Image& image);

private:
    // The part of the shadow that can reach the clip; empty when it is too small to blur.
    juce::Rectangle<int> imageArea (juce::Graphics& g, const juce::Path& path) const;
    juce::AffineTransform maskTransform (const juce::Path& path, juce::Rectangle<int> area, float grow) const;
};
