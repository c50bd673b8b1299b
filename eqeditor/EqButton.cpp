/*
 * Paints the band panel's icon buttons and handles their presses. Each paint fills a rounded hover
 * highlight, then builds the icon in a 10 x 10 design box with makeIconPath, scales it into the
 * bounds less iconInset, and strokes it. Momentary buttons take over press and release; toggle
 * buttons leave both to the framework.
 */
#include "eqeditor/EqButton.h"

#include <cmath>

namespace
{
// An arc as a polyline: the start point, a point every 0.05 rad, then the exact end point.
void addArc (juce::Path& path, float cx, float cy, float radius, float from, float to)
{
    // Angles are radians measured from straight up and growing clockwise: x uses sin and y
    // subtracts cos. The loop stops short of the end, so the last segment lands exactly on it.
    path.startNewSubPath (cx + radius * std::sin (from), cy - radius * std::cos (from));
    for (float a = from + 0.05f; a < to; a += 0.05f)
        path.lineTo (cx + radius * std::sin (a), cy - radius * std::cos (a));
    path.lineTo (cx + radius * std::sin (to), cy - radius * std::cos (to));
}
} // namespace

EqButton::EqButton (int type, bool momentary)
    : juce::ToggleButton ("Button"), iconType (type), isMomentary (momentary)
{
    setWantsKeyboardFocus (false);
}

juce::Path EqButton::makeIconPath (int type)
{
    juce::Path path;
    switch (type)
    {
        case 0:
            path.startNewSubPath (0, 0);
            path.lineTo (10, 10);
            path.startNewSubPath (10, 0);
            path.lineTo (0, 10);
            break;
        case 1:
            // An arc through the top of the circle, leaving its gap at the bottom, where a stroke
            // runs from the centre down.
            addArc (path, 5, 5, 5, -2.6166668f, 2.6166668f);
            path.startNewSubPath (5, 5);
            path.lineTo (5, 10);
            break;
        case 2:
            // A half circle over the top, with a small block hanging from each end.
            addArc (path, 5, 5, 5, -1.57f, 1.57f);
            path.addRectangle (0, 5, 2, 3);
            path.addRectangle (8, 5, 2, 3);
            break;
        case 3:
            path.startNewSubPath (5, 0);
            path.lineTo (7, 2);
            path.lineTo (3, 2);
            path.lineTo (5, 0);
            path.startNewSubPath (5, 0);
            path.lineTo (5, 10);
            path.startNewSubPath (5, 10);
            path.lineTo (7, 8);
            path.lineTo (3, 8);
            path.lineTo (5, 10);
            break;
        default: break;
    }
    return path;
}

void EqButton::mouseEnter (const juce::MouseEvent&)
{
    isMouseOver = true;
    repaint();
}

void EqButton::mouseExit (const juce::MouseEvent&)
{
    isMouseOver = false;
    repaint();
}

void EqButton::mouseDown (const juce::MouseEvent& e)
{
    if (isMomentary)
        setToggleState (true, juce::sendNotificationSync);
    else
        juce::ToggleButton::mouseDown (e);
}

void EqButton::mouseUp (const juce::MouseEvent& e)
{
    // The hover highlight is dropped on every release, even with the pointer still over the
    // button.
    isMouseOver = false;
    if (isMomentary)
    {
        // Back to off without telling listeners. The repaint is explicit because nothing else
        // triggers one here.
        setToggleState (false, juce::dontSendNotification);
        repaint();
    }
    else
    {
        juce::ToggleButton::mouseUp (e);
    }
}

void EqButton::paintButton (juce::Graphics& g, bool, bool)
{
    const auto c = findColour (juce::Label::textColourId);
    g.setColour (isMouseOver ? c.brighter (0.1f).withAlpha ((juce::uint8) 0x33) : c.withAlpha ((juce::uint8) 0));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 4.0f);

    auto icon = makeIconPath (iconType);
    const float w = (float) getWidth() - 2.0f * iconInset;
    const float h = (float) getHeight() - 2.0f * iconInset;
    // An icon with empty bounds (types outside 0 .. 3), or a button smaller than twice the inset,
    // is stroked unscaled. Scaling keeps the icon's proportions.
    if (w > 0.0f && h > 0.0f && ! icon.getBounds().isEmpty())
        icon.applyTransform (icon.getTransformToScaleToFit (iconInset, iconInset, w, h, true));
    // Momentary buttons always draw in full colour; a toggle button draws at 0x66 alpha while off.
    g.setColour (getToggleState() || isMomentary ? c : c.withAlpha ((juce::uint8) 0x66));
    g.strokePath (icon, juce::PathStrokeType (2.4f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}
