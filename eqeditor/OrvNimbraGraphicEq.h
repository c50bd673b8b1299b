#pragma once

#include "eq/EqFilterAdvanced.h"
#include "eqeditor/GraphicEqGlow.h"
#include "eqeditor/OrvGraphicEq.h"

// The graphic EQ in the editor's theme: panel well, accent gradient on the summed curves with a
// glow, all faint while the EQ is bypassed. Buffered: it repaints only when a band or the theme
// changes.
class OrvNimbraGraphicEq : public OrvGraphicEq<EqFilterAdvanced>
{
public:
    explicit OrvNimbraGraphicEq (juce::Array<EqSetting>& bands);
    ~OrvNimbraGraphicEq() override;

    void colourChanged() override;
    void lookAndFeelChanged() override;
    void enablementChanged() override;
    void paintBackground (juce::Graphics&, juce::Component&) override;
    void paintCurvePath (juce::Graphics&, juce::Path&) override;

private:
    GraphicEqGlow glowShadow { { juce::Colour (0xffffffff), 8, { 0, 0 }, 0, false } };
};
