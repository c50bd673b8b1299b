/*
 * Builds the eight filter-type icons as polylines in a 10 x 10 design box and rounds their corners
 * by a per-type radius. drawFilterTypeIcon then stretches one into a given area and strokes it
 * thickly. The type box, its menu entries and the type strip draw through it.
 */
#include "eqeditor/FilterTypeIcon.h"

#include <initializer_list>

namespace
{
using Points = std::initializer_list<juce::Point<float>>;

void addPolyline (juce::Path& path, Points points)
{
    // The first point opens a new sub-path, so two calls give two separate strokes rather than one
    // joined line.
    bool first = true;
    for (auto p : points)
    {
        if (first)
            path.startNewSubPath (p);
        else
            path.lineTo (p);
        first = false;
    }
}
} // namespace

juce::Path makeFilterTypeIconPath (int type)
{
    juce::Path path;
    float corner = 4.0f;
    switch (type)
    {
        case 0:
            addPolyline (path, { { 0, 10 }, { 2, 8 }, { 3, 4 }, { 4, 2 }, { 5, 1 }, { 6, 2 }, { 7, 4 }, { 8, 8 }, { 10, 10 } });
            corner = 6.0f;
            break;
        case 1:
            addPolyline (path, { { 0, 0 }, { 4, 0 }, { 6, 5 }, { 10, 5 } });
            addPolyline (path, { { 0, 10 }, { 4, 10 }, { 6, 5 }, { 10, 5 } });
            break;
        case 2: addPolyline (path, { { 0, 0 }, { 6, 0 }, { 10, 10 } }); break;
        case 3:
            addPolyline (path, { { 10, 0 }, { 6, 0 }, { 4, 5 }, { 0, 5 } });
            addPolyline (path, { { 10, 10 }, { 6, 10 }, { 4, 5 }, { 0, 5 } });
            break;
        case 4: addPolyline (path, { { 0, 10 }, { 4, 0 }, { 10, 0 } }); break;
        case 5:
            addPolyline (path, { { 0, 0 }, { 4, 0 }, { 5, 10 }, { 6, 0 }, { 10, 0 } });
            corner = 2.0f;
            break;
        case 6:
            addPolyline (path, { { 0, 10 }, { 5, 0 }, { 10, 10 } });
            corner = 6.0f;
            break;
        case 7:
            addPolyline (path, { { 0, 10 }, { 2, 10 }, { 5, 5 }, { 8, 0 }, { 10, 0 } });
            corner = 6.0f;
            break;
        // Unknown types return before the rounding, so the result is an empty path.
        default: return path;
    }
    return path.createPathWithRoundedCorners (corner);
}

void drawFilterTypeIcon (juce::Graphics& g, int type, juce::Rectangle<float> area, juce::Colour colour)
{
    auto path = makeFilterTypeIconPath (type);
    g.setColour (colour);
    // The colour is set even when nothing ends up drawn.
    if (path.isEmpty() || g.getClipBounds().isEmpty())
        return;

    // Each axis on its own, so every icon fills its cell whatever its proportions.
    const auto box = path.getBounds();
    // For example, a 10 x 10 outline drawn into a 40 x 20 area scales by 4 across and 2 down. An
    // axis on which the outline is flat keeps scale 1 instead of dividing by zero.
    const float sx = box.getWidth() > 0.0f ? area.getWidth() / box.getWidth() : 1.0f;
    const float sy = box.getHeight() > 0.0f ? area.getHeight() / box.getHeight() : 1.0f;
    path.applyTransform (juce::AffineTransform::translation (-box.getX(), -box.getY())
                             .scaled (sx, sy)
                             .translated (area.getX(), area.getY()));
    g.strokePath (path, juce::PathStrokeType (3.2f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}
