#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A flat combo box: a dark rim, a face in the theme, the chosen item's text centred and a small
// arrow at the right. The framework's own label is kept invisible.
class OrvSimpleComboBox : public juce::ComboBox
{
public:
    OrvSimpleComboBox();

    void paint (juce::Graphics&) override;
};
