/*
 * Paints the meter from scratch each time. It fills the background, then draws a rounded well in
 * the panel colour inset by a pixel. On top goes a bar from the left whose width is level times
 * the width, in an accent1-to-accent2 gradient spanning the whole width, with a StackShadow glow
 * around the same shape.
 */
#include "uikit/widgets/OrvMeterComponent.h"

#include "uikit/OrvColourIds.h"
#include "uikit/widgets/StackShadow.h"

OrvMeterComponent::OrvMeterComponent()
{
    setOpaque (true);
}

void OrvMeterComponent::mouseExit (const juce::MouseEvent&)
{
    setMouseCursor (juce::MouseCursor());
}

void OrvMeterComponent::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    g.fillAll (findColour (OrvColourIds::backgroundColourId));
    g.setColour (findColour (OrvColourIds::panelColourId));
    g.fillRoundedRectangle (1.0f, 1.0f, juce::jmax (0.0f, w - 2.0f), juce::jmax (0.0f, h - 2.0f), 4.0f);

    // Whole pixels only: level 0.5 on a 101 px meter gives 50, and a negative level gives 0.
    const auto barW = (float) juce::jmax (0, (int) (level * w));
    const auto barH = juce::jmax (0.0f, h - 4.0f);
    const auto accent2 = findColour (OrvColourIds::accent2ColourId);
    g.setGradientFill (juce::ColourGradient (findColour (OrvColourIds::accent1ColourId), 0.0f, 0.0f, accent2, w, 0.0f, false));
    g.fillRoundedRectangle (2.0f, 2.0f, barW, barH, 1.0f);

    juce::Path bar;
    bar.addRoundedRectangle (2.0f, 2.0f, barW, barH, 1.0f);
    StackShadow (accent2.interpolatedWith (accent2, 0.5f).withAlpha ((juce::uint8) 0xb2), 0, 0, 8).drawForPath (g, bar);
}
