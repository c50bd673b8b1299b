/*
 * The SHAPE knob, which draws the grain window selected by its value instead of a dial.
 * windowTrace selects a window sized to the knob, samples it into a path over a centred square,
 * and paint strokes that path with an accent gradient and a glow. colourChanged rebuilds the glow
 * whenever the theme colours change.
 */
#include "editor/OrvGrainWindowKnobComponent.h"

#include "uikit/OrvColourIds.h"

OrvGrainWindowKnobComponent::OrvGrainWindowKnobComponent()
    : OrvKnobComponent ("SHAPE"),
      windowShadow { { juce::Colour (0xffffffff), 8, { 0, 0 } } }
{
}

OrvGrainWindowKnobComponent::~OrvGrainWindowKnobComponent() = default;

juce::Path OrvGrainWindowKnobComponent::windowTrace()
{
    const auto w = getWidth(), h = getHeight();
    const auto d = (float) std::min (w, h);
    // In a 200 x 100 knob, d is 100, ex is 68, ey is 18 and the square's side is 64.
    const auto ex = (float) (w / 2) - 0.32f * d;
    const auto ey = (float) (h / 2) - 0.32f * d;
    const auto side = 0.64f * d;

    // The window is 2.56 d samples long: for d = 100 that is 256 samples, read as 64 columns of 4.
    windowBank.selectWindow ((float) getValue(), (std::int32_t) (2.56f * d));

    juce::Path trace;
    trace.startNewSubPath (ex, ey + side);
    for (int i = 0; (float) i < side; ++i)
    {
        const auto y = windowBank.nextGain();
        // The remaining samplesPerColumn - 1 gains of each column are read and dropped.
        for (int skip = 1; skip < samplesPerColumn; ++skip)
            windowBank.nextGain();
        // A gain of 0 sits on the square's bottom edge and 1 on its top.
        trace.lineTo (ex + (float) i, ey + side - side * y);
    }
    trace.lineTo (ex + side, ey + side);
    return trace;
}

void OrvGrainWindowKnobComponent::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    g.setFont (juce::Font (juce::FontOptions (14.0f)).withHeight (19.0f));
    g.setColour (findColour (OrvColourIds::textColourId));
    g.drawFittedText (label, 0, h - 23, w, 23, juce::Justification::centred, 2, 0.0f);

    const auto d = (float) std::min (w, h);
    const auto ex = (float) (w / 2) - 0.32f * d;
    const auto ey = (float) (h / 2) - 0.32f * d;
    const auto side = 0.64f * d;
    g.setColour (findColour (OrvColourIds::panelColourId));
    // The panel reaches 4 pixels beyond the trace's square on each side.
    g.fillRect (ex - 4.0f, ey - 4.0f, side + 8.0f, side + 8.0f);

    juce::Path outline;
    juce::PathStrokeType (3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded).createStrokedPath (outline, windowTrace());
    g.setGradientFill (juce::ColourGradient (findColour (OrvColourIds::accent1ColourId), 0.0f, 0.0f,
                                             findColour (OrvColourIds::accent2ColourId), (float) w, 0.0f, false));
    g.fillPath (outline);
    windowShadow.render (g, outline);
}

void OrvGrainWindowKnobComponent::colourChanged()
{
    // The glow is rebuilt before the base handling runs.
    windowShadow = makeAccentGlow (*this);
    OrvKnobComponent::colourChanged();
}
