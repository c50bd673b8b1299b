/*
 * Builds and draws the cached shadow masks. render checks whether the path or the physical pixel
 * scale has changed, rebuild blurs and tints one mask per layer when it has, and render then
 * places each mask.
 */
#include "uikit/widgets/MelatoninShadow.h"

#include "uikit/widgets/StackShadow.h"

#include <cmath>

MelatoninShadow::MelatoninShadow (std::initializer_list<Layer> newLayers)
{
    layers.reserve (newLayers.size());
    for (const auto& layer : newLayers)
    {
        // Only outer, unspread layers are drawn, so anything else is refused in debug builds.
        jassert (layer.spread == 0 && ! layer.inner);
        layers.push_back ({ layer, {}, {} });
    }
}

void MelatoninShadow::rebuild (const juce::Path& path, float scale)
{
    const auto bounds = path.getBounds();

    for (auto& cached : layers)
    {
        cached.mask = {};
        cached.area = {};
        if (bounds.isEmpty())
            continue;

        // The mask needs room for the blur to fade out on every side.
        const auto margin = (float) cached.layer.radius + 1.0f;
        const auto area = bounds.expanded (margin).getSmallestIntegerContainer().toFloat();
        const auto w = (int) std::ceil (area.getWidth() * scale);
        const auto h = (int) std::ceil (area.getHeight() * scale);
        // This is too small to blur, so the layer stays empty and render skips it.
        if (w < 3 || h < 3)
            continue;

        juce::Image mask (juce::Image::SingleChannel, w, h, true);
        {
            juce::Graphics mg (mask);
            mg.setColour (juce::Colours::white);
            // The path is moved so that the area's corner becomes the mask's origin, then scaled
            // to physical pixels.
            mg.fillPath (path, juce::AffineTransform::translation (-area.getX(), -area.getY()).scaled (scale));
        }
        stackBlur (mask, juce::roundToInt ((float) cached.layer.radius * scale));
        ++blurCount;

        cached.mask = tintMask (mask, cached.layer.colour);
        cached.area = area;
    }

    // These are stored even when every layer was skipped, so an empty path is not rebuilt on each
    // paint.
    cachedPath = path;
    cachedScale = scale;
    cacheValid = true;
}

void MelatoninShadow::render (juce::Graphics& g, const juce::Path& path)
{
    // Clamped so that the divisions by the scale below never divide by zero.
    const auto scale = juce::jmax (0.01f, g.getInternalContext().getPhysicalPixelScaleFactor());
    if (! cacheValid || scale != cachedScale || path != cachedPath)
        rebuild (path, scale);

    for (const auto& cached : layers)
    {
        if (! cached.mask.isValid())
            continue;
        // Placed on whole physical pixels, the mask is blended pixel for pixel instead of being
        // resampled.
        const auto x = std::round ((cached.area.getX() + (float) cached.layer.offset.x) * scale) / scale;
        // With scale 1.25 and x 13, 16.25 rounds to 16, and the mask lands at 12.8.
        const auto y = std::round ((cached.area.getY() + (float) cached.layer.offset.y) * scale) / scale;
        g.setOpacity (1.0f);
        g.drawImageTransformed (cached.mask, juce::AffineTransform::scale (1.0f / scale).translated (x, y), false);
    }
}
