#pragma once

#include "editor/OrvLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

class OrvCore;

// The whole user interface, laid out once at the design size; the shell scales it.
class OrvSubComponent : public juce::Component
{
public:
    OrvSubComponent (OrvCore& processor, OrvLookAndFeel& lookAndFeel);
    ~OrvSubComponent() override;

    void paint (juce::Graphics& g) override;

    // The theme's four colours (background, text, first and second accent) into the own ids.
    void applyTheme (const juce::Array<int>& theme);

private:
    OrvCore& processor;
    OrvLookAndFeel& lookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvSubComponent)
};
