#pragma once

#include "uikit/widgets/MelatoninShadow.h"

#include <juce_gui_basics/juce_gui_basics.h>

// A knob's name under it: two fitted lines at height 19 in the theme's text colour of the
// component that carries the theme. The main content writes its section labels with it too.
void drawKnobLabel (juce::Graphics& g, juce::String text, juce::Rectangle<int> area, juce::Component& colourSource);

/*  The rotary knob: a dark track over 270 degrees, the value arc in the accent gradient (from
    twelve o'clock when centred), a shaded body with a two-layer cap, and the name underneath.
    The value text box sits above. The knob paints into a cached image and its shadows keep their
    blurs, so a knob that does not move costs nothing; a theme change turns the arc's drop
    shadow into an accent glow.
*/
class OrvKnobComponent : public juce::Slider
{
public:
    explicit OrvKnobComponent (const juce::String& labelText);
    ~OrvKnobComponent() override;

    void paint (juce::Graphics&) override;
    void colourChanged() override;

    bool centred = false;
    juce::String label;

    static constexpr int labelHeight = 23;
    // The track runs from lower left to lower right through twelve o'clock.
    static constexpr float startAngle = -2.355f;
    static constexpr float endAngle = 2.355f;

protected:
    MelatoninShadow bodyShadow { { juce::Colour (0x46000000), 16, { 0, 18 } }, { juce::Colour (0x46000000), 6, { 0, 6 } } };
    MelatoninShadow trackShadow { { juce::Colour (0x66000000), 6, { 0, 0 } } };
    MelatoninShadow arcShadow { { juce::Colour (0x46000000), 16, { 0, 22 } } };
};

// The glow the knobs and faders wear once a theme is applied: the second accent, opaque.
MelatoninShadow makeAccentGlow (juce::Component& colourSource);
