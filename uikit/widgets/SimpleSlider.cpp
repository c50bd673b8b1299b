#include "uikit/widgets/SimpleSlider.h"

#include "uikit/OrvColourIds.h"
#include "uikit/widgets/StackShadow.h"

#include <cmath>

namespace
{
const juce::Colour kTextAboveBarColour { 0xb2aaaaaa };
constexpr float kQuarterTurn = 1.57079f;
} // namespace

void SimpleSlider::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    g.fillAll (findColour (OrvColourIds::backgroundColourId));

    const auto range = getRange();
    const auto p = std::pow ((float) ((getValue() - range.getStart()) / (range.getEnd() - range.getStart())), (float) getSkewFactor());

    const auto panel = findColour (OrvColourIds::panelColourId);
    g.setColour (panel);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 4.0f);

    float top, height, gradientStart;
    if (centred)
    {
        const auto yv = (h - 4.0f) * (1.0f - p) + 2.0f;
        top = juce::jmin (yv, 0.5f * h);
        height = juce::jmax (yv, 0.5f * h) - top;
        gradientStart = top;
    }
    else
    {
        height = (h - 4.0f) * p;
        gradientStart = (h - 4.0f) - height;
        top = 2.0f + gradientStart;
    }
    const auto accent2 = findColour (OrvColourIds::accent2ColourId);
    g.setGradientFill (juce::ColourGradient (findColour (OrvColourIds::accent1ColourId), gradientStart, 0.0f, accent2, h, 0.0f, false));
    g.fillRoundedRectangle (2.0f, top, w - 4.0f, height, 2.0f);

    juce::Path bar;
    bar.addRectangle (2.0f, top, w - 4.0f, height);
    StackShadow (accent2.interpolatedWith (accent2, 0.5f).withAlpha ((juce::uint8) 0xb2), 0, 0, 6).drawForPath (g, bar);

    if (centred)
        return;

    // Sideways text reads from bottom to top; at the bottom it sits on the bar, at the top on
    // the empty well.
    const auto onBar = p >= 0.5f;
    g.setColour (onBar ? panel.withAlpha ((juce::uint8) 0xb2) : kTextAboveBarColour);
    g.setFont (juce::Font (juce::FontOptions (14.0f)).withHeight (16.0f));
    juce::Graphics::ScopedSaveState saved (g);
    g.setOrigin (0, getHeight());
    g.addTransform (juce::AffineTransform::rotation (-kQuarterTurn));
    g.drawFittedText (juce::String ((int) getValue()), { 8, 0, getHeight() - 16, getWidth() },
                      onBar ? juce::Justification::centredLeft : juce::Justification::centredRight, 0, 0.0f);
}

void SimpleSlider::resized()
{
    // The framework's layout tells its drag code where the slider lies; without it a press can
    // land the value on an end of the range.
    juce::Slider::resized();
    // A skewed range needs more travel to reach its fine end.
    if (getSkewFactor() < 1.0)
        setMouseDragSensitivity (10 * getHeight());
}
