#pragma once

#include "eq/EqFilterAdvanced.h"
#include "uikit/widgets/MelatoninShadow.h"
#include "eqeditor/OrvGraphicEq.h"

#include <array>

// The graphic EQ in the editor's theme: panel well, accent gradient on the summed curves with a
// glow, all faint while the EQ is bypassed. Buffered: it repaints only when a band or the theme
// changes.
class OrvNimbraGraphicEq : public OrvGraphicEq<EqFilterAdvanced>
{
public:
    explicit OrvNimbraGraphicEq (juce::Array<EqSetting>& bands);
    ~OrvNimbraGraphicEq() override;

    // The fixed shades the main window gives the view, its panel, the panel's menus and the type
    // strip, over the constructor's own.
    void useMainWindowColours();

    void colourChanged() override;
    void lookAndFeelChanged() override;
    void enablementChanged() override;
    void paintBackground (juce::Graphics&, juce::Component&) override;
    void paintCurvePath (juce::Graphics&, juce::Path&) override;

    // How many glow masks have been blurred so far: a paint with the same curves blurs none.
    int getGlowBlurCount() const noexcept;

private:
    static MelatoninShadow makeGlow (juce::Colour colour);

    // One glow per summed curve (stereo, left, right, mid, side): each keeps the blur of its own
    // curve, so a paint that moved one band blurs only the curves that changed.
    std::array<MelatoninShadow, 5> glowShadows { makeGlow (juce::Colours::white), makeGlow (juce::Colours::white),
                                                 makeGlow (juce::Colours::white), makeGlow (juce::Colours::white),
                                                 makeGlow (juce::Colours::white) };
};
