#pragma once

#include "uikit/widgets/OrvButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/*  A question over the whole of its owner: a veil, a dark panel with the message and one button
    per answer. Pressing an answer calls onResult with its index and takes the dialog off the
    owner. While it is up it holds the keyboard focus, so keys meant for what lies beneath do not
    change what the question is about.
*/
class OrvDialogComponent : public juce::Component,
                           public juce::Button::Listener
{
public:
    OrvDialogComponent (juce::Component& owner, const juce::String& message, int panelWidth, int panelHeight,
                        const juce::StringArray& answers, float textHeight);
    ~OrvDialogComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;
    bool keyPressed (const juce::KeyPress&) override;

    juce::Component& owner;
    const juce::String message;
    const int panelWidth, panelHeight;
    juce::OwnedArray<OrvButton> buttons;
    juce::Rectangle<int> panelBounds;
    const float textHeight;
    const int buttonHeight;
    std::function<void (int)> onResult;

    static constexpr juce::uint32 veilColour = 0x66000000;
    static constexpr juce::uint32 panelColour = 0xff121212;
    static constexpr juce::uint32 messageColour = 0xffaaaaaa;
};
