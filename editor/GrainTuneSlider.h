#pragma once

#include "editor/IGrainTuneCallback.h"
#include "engine/GrainParameters.h"

#include <juce_gui_basics/juce_gui_basics.h>

/*  One pitch step of the grain sequence (-24..24 semitones): a bar from the centre with its value
    written sideways. It lights up when the grain engine plays its step: the editor's tick polls the
    step's trigger flag in the engine's grain record and clears it. A right click offers to reset or
    randomise all sixteen steps; a drag moves whole semitones, with Ctrl held hundredths.
*/
class GrainTuneSlider : public juce::Slider
{
public:
    GrainTuneSlider (GrainParameters& grainParams, IGrainTuneCallback& callback, int stepIndex);
    ~GrainTuneSlider() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    // What the editor's tick does for the step every 40 ms.
    void pollTrigger();

    float getFlash() const noexcept { return flash; }
    int getStepIndex() const noexcept { return stepIndex; }

    static constexpr float minTune = -24.0f;
    static constexpr float maxTune = 24.0f;
    static constexpr float fineStep = 0.01f;
    static constexpr float flashDecayPerTick = 0.075f;

    // The content's "Random all notes" advances it; the steps differ because each starts apart.
    int randomSeed = 12;

private:
    void drawVerticalText (juce::Graphics& g, const juce::String& text, float shift, juce::Justification justification);

    GrainParameters& grainParams;
    IGrainTuneCallback& callback;
    float flash = 0.0f;
    int stepIndex = 0;
    int flashSeed = 12;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GrainTuneSlider)
};
