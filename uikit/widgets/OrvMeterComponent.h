#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A horizontal level bar in the accent gradient with a glow, in a dark well. The editor's tick
// writes `level` (the bar's share of the width, unclamped) and repaints.
class OrvMeterComponent : public juce::Component
{
public:
    OrvMeterComponent();

    void mouseExit (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    float level = 0.0f;
};
