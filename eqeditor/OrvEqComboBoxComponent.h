#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The slope box: the chosen text centred with a small arrow, no background and no outline.
class OrvEqComboBoxComponent : public juce::ComboBox
{
public:
    OrvEqComboBoxComponent();

    void paint (juce::Graphics&) override;
    void resized() override;

    juce::Font textFont { juce::FontOptions (14.0f) };
};
