#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A toggle in the theme's colours: a dark rim around a face that leans towards the text colour
// and lights up when on. A momentary one is on only while the mouse holds it down.
class OrvTextButton : public juce::ToggleButton
{
public:
    OrvTextButton (const juce::String& text, bool isMomentary);

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    // 19 points, or three quarters of the height for the slim buttons of 20 px and less.
    juce::Font getTextFont() const;

    bool momentary;
};
