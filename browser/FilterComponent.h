#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// One filter chip: a key and its text; a mouse release with any button toggles it and tells the
// listener once.
class FilterComponent : public juce::Component,
                        public juce::ChangeBroadcaster
{
public:
    FilterComponent (const juce::String& key, const juce::String& label, float scale, bool selected);

    void setChipScale (float scale);

    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    // Long labels keep their end, which tells similar names apart: "..." and the last 28
    // characters from 29 characters on.
    static juce::String shortenedLabel (const juce::String& label);

    static constexpr int kMaxWholeLabelLength = 28;
    static constexpr juce::uint32 unselectedColour = 0x33aaaaaa;
    static constexpr juce::uint32 selectedTextColour = 0xff121212;

    const juce::String key;
    const juce::String text;
    bool selected = false;
    juce::Font chipFont;
};
