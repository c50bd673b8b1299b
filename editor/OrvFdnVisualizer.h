#pragma once

#include "engine/CustomReverbSetting.h"
#include "engine/FdnReverbCore.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

/*  The first 125 ms of the edited network's impulse response, left and right as vertical lines
    from the centre in the two accents. It runs a core of its own at a low rate, so nothing the
    audio thread touches is involved. The response and the picture are both kept: the network
    runs again only for a new setting or amount, the picture is drawn again only for a new
    response, size, pixel scale or theme.
*/
class OrvFdnVisualizer : public juce::Component
{
public:
    OrvFdnVisualizer();

    void paint (juce::Graphics&) override;

    // The values (the name plays no part) and the SIZE amount 0..1 the response is run with.
    void setSetting (const CustomReverbSetting& setting);
    void setAmount (float newAmount);
    float getAmount() const noexcept { return amount; }

    static constexpr float previewSampleRate = 12000.0f;
    static constexpr int sampleCount = 1500; // 125 ms at the preview rate
    static constexpr float drawThreshold = 0.01f;

    // Runs the response when it is out of date; true when it had to.
    bool updateResponse();
    int getResponseRuns() const noexcept { return responseRuns; }
    int getPictureDraws() const noexcept { return pictureDraws; }

    const std::array<float, sampleCount>& getLeft() const noexcept { return left; }
    const std::array<float, sampleCount>& getRight() const noexcept { return right; }

    // The picture of a response of count samples over w x h, in the colour source's theme.
    static void drawResponse (juce::Graphics&, const juce::Component& colourSource, float w, float h, const float* left,
                              const float* right, int count);

private:

    FdnReverbCore previewCore;
    CustomReverbSetting setting;
    float amount = 0.0f;
    bool responseValid = false;
    std::array<float, sampleCount> left {}, right {};

    // What the cached picture was drawn from.
    juce::Image picture;
    int pictureResponse = -1;
    float pictureScale = 0.0f;
    std::array<juce::uint32, 4> pictureColours {};
    int responseRuns = 0, pictureDraws = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvFdnVisualizer)
};
