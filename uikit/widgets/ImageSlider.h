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

    // Where the cap stands for a value of the range, and the reach of the drop shadow it casts
    // down and to the right: what a label beside the fader has to keep clear of.
    juce::Rectangle<float> getCapBounds (double value) const noexcept;
    juce::Rectangle<float> getCapShadowBounds (double value) const noexcept;
    static constexpr int capShadowOffset = 4;
    static constexpr int capShadowRadius = 8;

    int dragSensitivity = 300;

protected:
    MelatoninShadow indicatorShadow { { juce::Colour (0xffffffff), 8, { 0, 0 } } };
};
