#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The browser's text buttons: every click flashes the button for 200 ms and acts, a second
// click within the flash included.
class OrvFileBrowserTextButtonComponent : public juce::Button,
                                          private juce::Timer
{
public:
    OrvFileBrowserTextButtonComponent();

    void clicked() override;
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    bool flashOnClick = false;
    juce::String buttonText;
    float scale = 1.0f;

    static constexpr int kFlashMilliseconds = 200;
    static constexpr juce::uint32 lightColour = 0xffaaaaaa;
    static constexpr juce::uint32 darkColour = 0xff121212;
    static constexpr juce::uint32 disabledTextColour = 0xff777777;

private:
    void timerCallback() override;
};
