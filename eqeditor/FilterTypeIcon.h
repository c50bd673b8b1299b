#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The icon of an EQ filter type (0 bell .. 7 tilt), stretched to fill the area on both axes. Any
// other type draws nothing.
void drawFilterTypeIcon (juce::Graphics& g, int type, juce::Rectangle<float> area, juce::Colour colour);

// The outline of an icon in its 10 x 10 design box, corners already rounded; empty for other types.
juce::Path makeFilterTypeIconPath (int type);
