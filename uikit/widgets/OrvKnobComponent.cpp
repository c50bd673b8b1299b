/*
 * Paints a rotary slider as a track, a value arc with a cached glow, a dark body and a shaded cap,
 * all sized from the smaller side of the component, with a label along the bottom. makeAccentGlow
 * is also used by the fader. colourChanged rebuilds the arc's glow from the accent colour.
 */
#include "uikit/widgets/OrvKnobComponent.h"

#include "uikit/OrvColourIds.h"

#include <cmath>

namespace
{
// The circle point at +-2.355 rad on the track radius 0.32 m, as multiples of m.
constexpr float kTrackEndX = 0.22654428f;
constexpr float kTrackEndY = 0.22600372f;
// Both cap shades use this factor: the dark one keeps this share of each channel, and the light
// one keeps this share of the distance to white.
constexpr float kCapShade = 0.7692308f;
const juce::Colour kTrackColour { 0x8c000000 };
const juce::Colour kBodyColour { 0x8c000000 };
} // namespace

void drawKnobLabel (juce::Graphics& g, juce::String text, juce::Rectangle<int> area, juce::Component& colourSource)
{
    g.setFont (juce::Font (juce::FontOptions (14.0f)).withHeight (19.0f));
    g.setColour (colourSource.findColour (OrvColourIds::textColourId));
    g.drawFittedText (text, area, juce::Justification::centred, 2, 0.0f);
}

MelatoninShadow makeAccentGlow (juce::Component& colourSource)
{
    const auto accent = colourSource.findColour (OrvColourIds::accent2ColourId);
    // One opaque layer in the second accent colour, with blur radius 8 and no offset.
    return MelatoninShadow { { accent.interpolatedWith (accent, 0.5f).withAlpha ((juce::uint8) 0xff), 8, { 0, 0 } } };
}

OrvKnobComponent::OrvKnobComponent (const juce::String& labelText)
    : juce::Slider (juce::Slider::RotaryVerticalDrag, juce::Slider::TextBoxAbove), label (labelText)
{
    setTextBoxIsEditable (true);
    setBufferedToImage (true);
}

OrvKnobComponent::~OrvKnobComponent() = default;

void OrvKnobComponent::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto m = juce::jmin (w, h);
    // A 100 by 140 knob gives m 100 and r 32, so the body has radius 28, the cap 26 and the sheen
    // 24.96.
    const auto r = 0.32f * m;
    const auto cx = 0.5f * w;
    const auto cy = 0.5f * h;

    const auto range = getRange();
    // The value's share of the range is spread over 4.71 rad starting at -2.355, with 0 at the
    // top: a quarter of the range gives -1.1775.
    const auto valueAngle = (float) ((getValue() - range.getStart()) / (range.getEnd() - range.getStart())) * 4.71f - 2.355f;

    drawKnobLabel (g, label, { 0, getHeight() - labelHeight, getWidth(), labelHeight }, *this);

    juce::Path track;
    if (r > 0.0f)
    {
        // Samples every 0.05 rad from just past the left end up to endAngle, then ends at the
        // right end point. When r is zero or less, the path stays empty and its shadow draws no
        // mask.
        track.startNewSubPath (cx - kTrackEndX * m, cy + kTrackEndY * m);
        for (float a = -2.305f; a < endAngle; a += 0.05f)
            track.lineTo (cx + r * std::sin (a), cy - r * std::cos (a));
        track.lineTo (cx + kTrackEndX * m, cy + kTrackEndY * m);
    }
    juce::PathStrokeType (8.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded).createStrokedPath (track, track);
    g.setColour (kTrackColour);
    g.fillPath (track);
    trackShadow.render (g, track);

    const auto accent1 = findColour (OrvColourIds::accent1ColourId);
    const auto accent2 = findColour (OrvColourIds::accent2ColourId);
    juce::Path arc;
    // When centred, the arc runs from the top to the value, so it grows either way from the
    // middle; otherwise it starts at startAngle.
    if (centred)
    {
        g.setGradientFill (juce::ColourGradient (accent1, 0.0f, cy - r, accent2, 0.0f, cy + r - 30.0f, false));
        arc.addCentredArc (cx, cy, r, r, 0.0f, 0.0f, valueAngle, true);
    }
    else
    {
        g.setGradientFill (juce::ColourGradient (accent1, 0.0f, 0.0f, accent2, w, 0.0f, false));
        arc.addCentredArc (cx, cy, r, r, 0.0f, startAngle, valueAngle, true);
    }
    juce::PathStrokeType (5.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded).createStrokedPath (arc, arc);
    g.fillPath (arc);
    arcShadow.render (g, arc);

    // A knob too small for its body keeps only track and arc.
    const auto bodyRadius = r - 4.0f;
    if (bodyRadius <= 0.0f)
        return;
    const auto body = juce::Rectangle<float> (2.0f * bodyRadius, 2.0f * bodyRadius).withCentre ({ cx, cy });
    g.setColour (kBodyColour);
    g.fillEllipse (body);
    juce::Path bodyPath;
    bodyPath.addEllipse (body);
    bodyShadow.render (g, bodyPath);

    const auto capRadius = r - 6.0f;
    if (capRadius <= 0.0f)
        return;
    const auto base = findColour (OrvColourIds::backgroundColourId);
    const auto darker = [] (juce::uint8 x) { return (juce::uint8) (int) ((float) x * kCapShade); };
    const auto lighter = [] (juce::uint8 x) { return (juce::uint8) (int) (255.0f - (255.0f - (float) x) * kCapShade); };
    const juce::Colour capDark (darker (base.getRed()), darker (base.getGreen()), darker (base.getBlue()), base.getAlpha());
    const juce::Colour capLight (lighter (base.getRed()), lighter (base.getGreen()), lighter (base.getBlue()), base.getAlpha());
    g.setGradientFill (juce::ColourGradient (capLight, 0.0f, cy - capRadius, capDark, 0.0f, cy + capRadius, false));
    g.fillEllipse (juce::Rectangle<float> (2.0f * capRadius, 2.0f * capRadius).withCentre ({ cx, cy }));

    // A radial fill keeps the base colour out to 0.8 of the cap radius and fades it to transparent
    // at the edge, laid over the graded cap.
    juce::ColourGradient sheen (base, cx, cy, base.withAlpha ((juce::uint8) 0), cx, cy + capRadius, true);
    sheen.addColour (0.8, base);
    g.setGradientFill (sheen);
    const auto innerRadius = 0.96f * capRadius;
    g.fillEllipse (juce::Rectangle<float> (2.0f * innerRadius, 2.0f * innerRadius).withCentre ({ cx, cy }));
}

void OrvKnobComponent::colourChanged()
{
    // Rebuilt here so that the glow follows a new accent colour.
    arcShadow = makeAccentGlow (*this);
    juce::Slider::colourChanged();
}
