#pragma once

#include "uikit/widgets/MelatoninShadow.h"
#include "uikit/widgets/OrvKnobComponent.h"
#include "engine/GrainWindowBank.h"

#include <juce_gui_basics/juce_gui_basics.h>

/*  The "SHAPE" knob: instead of a dial it draws the grain window its value selects. The window
    comes from a bank of its own, walked exactly as a voice walks it, so the picture is the
    envelope the grains get. Every fourth sample of a window of 2.56 x d samples is drawn over
    0.64 x d pixels (d the knob's smaller side).
*/
class OrvGrainWindowKnobComponent : public OrvKnobComponent
{
public:
    OrvGrainWindowKnobComponent();
    ~OrvGrainWindowKnobComponent() override;

    void paint (juce::Graphics& g) override;
    void colourChanged() override;

    // The trace as paint draws it, before it is stroked; for tests.
    juce::Path windowTrace();
    int getSelectedWindow() const noexcept { return windowBank.getWindowIndex(); }

    static constexpr int samplesPerColumn = 4;

private:
    GrainWindowBank windowBank;
    MelatoninShadow windowShadow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvGrainWindowKnobComponent)
};
