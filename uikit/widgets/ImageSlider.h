#pragma once

#include "uikit/widgets/MelatoninShadow.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The output fader: a dark slot, a shaded cap and an accent line on the cap that glows. It moves
// relative to the drag, 300 px for the whole range, and paints into a cached image.
class ImageSlider : public juce::Slider
{
public:
    ImageSlider();
    ~ImageSlider() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void colourChanged() override;

    int dragSensitivity = 300;

protected:
    MelatoninShadow indicatorShadow { { juce::Colour (0xffffffff), 8, { 0, 0 } } };
};
