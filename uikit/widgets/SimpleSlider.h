#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A vertical bar in a dark well, filled in the accent gradient from the bottom (or from the
// middle, when centred) with a glow on the bar. The value is written sideways along the bar:
// inside it at the bottom once the bar is half full, above it at the top before that.
class SimpleSlider : public juce::Slider
{
public:
    SimpleSlider() = default;

    void paint (juce::Graphics&) override;
    void resized() override;

    bool centred = false;
};
