#pragma once

#include "engine/WaveformFeed.h"
#include "eq/RelaxedAtomic.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/*  The output as a left/right dot cloud with fading persistence, at the right end of the waveform
    view. It reads the view's ring of frames; the plot lives in an image that every paint fades a
    little, so the dots of earlier ticks trail off without being drawn again.
*/
class OrvStereoScope : public juce::Component
{
public:
    OrvStereoScope (const std::vector<WaveformFeed::Frame>& frames, const int& writeIndex, RelaxedAtomic<float>& zoom);

    void paint (juce::Graphics& g) override;
    void resized() override;

    // Persistence per paint, and the alpha below which a dot is cleared.
    static constexpr float fadePerPaint = 0.94f;
    static constexpr float clearBelowAlpha = 0.1f;

    const juce::Image& getPlot() const noexcept { return image; }

private:
    juce::Image image;
    juce::ColourGradient dotGradient;
    const std::vector<WaveformFeed::Frame>& frames;
    const int& writeIndex;
    RelaxedAtomic<float>& zoom;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvStereoScope)
};
