#pragma once

#include <juce_graphics/juce_graphics.h>

#include <initializer_list>
#include <vector>

/*  Our own cached drop shadow, built on the same stackBlur as StackShadow. Each layer keeps the
    blurred, tinted mask of the last path it was rendered for, cut at the physical
    resolution of the graphics it was drawn into; a paint with the same path at the same scale
    only tints and places the masks again. A new path or a new pixel scale (the editor is scaled
    by a transform) blurs afresh, so a resized window never shows masks stretched from another
    size.

    The layers never change: an owner that wants other colours builds a new shadow and moves it
    into place, which drops the old masks with the old object.
*/
class MelatoninShadow
{
public:
    struct Layer
    {
        juce::Colour colour;
        int radius = 0;
        juce::Point<int> offset;
        int spread = 0;     // the editor's shadows neither spread
        bool inner = false; // nor fall inwards
    };

    MelatoninShadow() = default;
    MelatoninShadow (std::initializer_list<Layer> layers);

    MelatoninShadow (MelatoninShadow&&) noexcept = default;
    MelatoninShadow& operator= (MelatoninShadow&&) noexcept = default;

    // Draws every layer for the path over what g holds: blurred, moved by its offset, tinted.
    void render (juce::Graphics& g, const juce::Path& path);

    // How many masks this shadow has blurred so far; a benchmark or test reads it to tell a
    // cached paint from one that blurred.
    int getBlurCount() const noexcept { return blurCount; }

private:
    struct CachedLayer
    {
        Layer layer;
        juce::Image mask;            // blurred and tinted, at physical resolution
        juce::Rectangle<float> area; // where the mask lies before the offset, in logical units
    };

    void rebuild (const juce::Path& path, float scale);

    std::vector<CachedLayer> layers;
    juce::Path cachedPath;
    float cachedScale = 0.0f;
    bool cacheValid = false;
    int blurCount = 0;

    JUCE_DECLARE_NON_COPYABLE (MelatoninShadow)
};
