#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The strip of the eight filter-type icons that a click on the type box shows under (or over) the
// band panel. A click picks the cell under the click and hides the strip.
class FilterTypeSlider : public juce::Slider
{
public:
    FilterTypeSlider();

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    int cellAt (int x) const noexcept;

    const int numTypes = 8;
    int hoverX = -1;
    std::function<void()> onTypeChosen;
};
