#pragma once

#include <juce_graphics/juce_graphics.h>

#include <initializer_list>
#include <vector>

// The glow under the summed curves: blurred layers drawn for a path. The blur is redone only when
// the path or the layers change; the view itself is buffered, so it paints only when a band moved.
class GraphicEqGlow
{
public:
    struct Layer
    {
        juce::Colour colour;
        int radius = 0;
        juce::Point<int> offset;
        int spread = 0;
        bool inner = false;
    };

    GraphicEqGlow() = default;
    GraphicEqGlow (std::initializer_list<Layer> newLayers) : layers (newLayers) {}

    GraphicEqGlow (GraphicEqGlow&&) noexcept = default;
    GraphicEqGlow& operator= (GraphicEqGlow&&) noexcept = default;

    void render (juce::Graphics& g, const juce::Path& path)
    {
        for (const auto& layer : layers)
            juce::DropShadow (layer.colour, layer.radius, layer.offset).drawForPath (g, path);
    }

private:
    std::vector<Layer> layers;
};
