/*
 * Paints the graphic EQ. A background fill comes first, then a rounded panel, and each curve is
 * stroked 3 pixels wide with a horizontal accent1-to-accent2 gradient. The glow comes from the
 * glowShadows entry chosen by paintingCurveMode. colourChanged rebuilds every glow in the accent2
 * colour, and lookAndFeelChanged routes through it. While disabled the curve is drawn at 51 of 255
 * alpha and gets no glow. The view is buffered to an image, so colour and enablement changes call
 * repaint explicitly.
 */
#include "eqeditor/OrvNimbraGraphicEq.h"

#include "uikit/OrvColourIds.h"

OrvNimbraGraphicEq::OrvNimbraGraphicEq (juce::Array<EqSetting>& bandsToEdit)
    : OrvGraphicEq<EqFilterAdvanced> (bandsToEdit)
{
    setBufferedToImage (true);
}

OrvNimbraGraphicEq::~OrvNimbraGraphicEq() = default;

void OrvNimbraGraphicEq::useMainWindowColours()
{
    viewBackgroundColour = juce::Colour (0xff212121);
    auto& panel = getSettingsPanel();
    panel.backgroundColour = juce::Colour (0xff212121);
    panel.customLookAndFeel.setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xff212121));
    panel.customLookAndFeel.setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xff353535));
    panel.filterTypeSlider->setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xcc212121));
    panel.filterTypeSlider->setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xcc212121));
    panel.filterTypeComboBox->updateItemColours();
    repaint();
}

MelatoninShadow OrvNimbraGraphicEq::makeGlow (juce::Colour colour)
{
    return MelatoninShadow ({ { colour, 8, { 0, 0 }, 0, false } });
}

void OrvNimbraGraphicEq::colourChanged()
{
    const auto accent = findColour (OrvColourIds::accent2ColourId);
    // Each of the five glows is replaced with a fresh shadow in the current accent colour.
    for (auto& glow : glowShadows)
        glow = makeGlow (accent.interpolatedWith (accent, 0.5f).withAlpha ((juce::uint8) 0xff));
    repaint();
}


void OrvNimbraGraphicEq::lookAndFeelChanged()
{
    colourChanged();
}

void OrvNimbraGraphicEq::enablementChanged()
{
    // Curve alpha and glow depend on isEnabled, and the cached image keeps the old look until this
    // repaint.
    repaint();
}

void OrvNimbraGraphicEq::paintBackground (juce::Graphics& g, juce::Component&)
{
    g.fillAll (findColour (OrvColourIds::backgroundColourId));
    g.setColour (findColour (OrvColourIds::panelColourId));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 4.0f);
}

void OrvNimbraGraphicEq::paintCurvePath (juce::Graphics& g, juce::Path& path)
{
    juce::Path outline;
    juce::PathStrokeType (3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded).createStrokedPath (outline, path);
    const bool enabled = isEnabled();
    // 51 of 255 is 20 percent opacity for a disabled view.
    const auto alpha = (juce::uint8) (enabled ? 255 : 51);
    g.setGradientFill (juce::ColourGradient (findColour (OrvColourIds::accent1ColourId).withAlpha (alpha), 0.0f, 0.0f,
                                             findColour (OrvColourIds::accent2ColourId).withAlpha (alpha), (float) getWidth(), 0.0f,
                                             false));
    g.fillPath (outline);
    // An out-of-range paintingCurveMode falls on the nearest glow: 7 uses index 4, and −1 uses
    // index 0.
    auto& glow = glowShadows[(size_t) juce::jlimit (0, (int) glowShadows.size() - 1, paintingCurveMode)];
    if (enabled)
        glow.render (g, outline);
}

int OrvNimbraGraphicEq::getGlowBlurCount() const noexcept
{
    int count = 0;
    for (const auto& glow : glowShadows)
        count += glow.getBlurCount();
    return count;
}
