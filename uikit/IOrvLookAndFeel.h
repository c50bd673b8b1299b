#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The two colours the preset bar and the toolbar ask their look-and-feel for. The component
// argument is the one asking; implementations may ignore it.
class IOrvLookAndFeel
{
public:
    virtual juce::Colour getTextColour (juce::Component& asking) = 0;
    virtual juce::Colour getBackgroundColour (juce::Component& asking) = 0;

protected:
    ~IOrvLookAndFeel() = default;
};
