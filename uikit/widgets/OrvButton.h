#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A flat text button in two colours that swap roles when it is on: the fill leans towards the
// foreground and the text takes the background. A momentary button is on only while the mouse
// holds it down.
class OrvButton : public juce::Button
{
public:
    OrvButton (const juce::String& text, bool isMomentary);

    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    virtual void setBackgroundColour (juce::Colour colour) { backgroundColour = colour; }

    bool momentary;
    juce::String buttonText;
    float fontHeight = 13.0f;
    juce::Colour backgroundColour { 0xff1c1c1e };
    juce::Colour foregroundColour { 0xffa0a0a0 };
};

// Shared by the own widgets: each of red, green and blue moves towards white until the given
// share of its distance remains (5/7 lightens strongly, 10/11 barely); alpha stays.
juce::Colour orvLighter (juce::Colour colour, float remaining);
// Each of red, green and blue scaled by the factor; alpha stays.
juce::Colour orvDarker (juce::Colour colour, float factor);
