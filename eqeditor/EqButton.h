#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/*  The band panel's small icon buttons: 0 cross (delete), 1 power (enabled), 2 headphones
    (cut-bypass), 3 up-down arrows (invert). A momentary button is on only while pressed and sends its
    click and state change once, on the press; its release sends nothing, so an action runs once per
    press. A toggle button behaves as the framework's. The icon colour is the button's own
    juce::Label::textColourId. */
class EqButton : public juce::ToggleButton
{
public:
    EqButton (int iconType, bool isMomentary);

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    static juce::Path makeIconPath (int iconType);

    const int iconType;
    bool isMouseOver = false;
    const bool isMomentary;
    float iconInset = 3.0f;
};
