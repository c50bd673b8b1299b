#pragma once

#include "uikit/IOrvLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The preset bar's previous and next arrows: on exactly while the mouse holds them down, so the
// listener hears the press (state on) and the release (state off).
class OrvArrowButtonComponent : public juce::Button
{
public:
    OrvArrowButtonComponent (IOrvLookAndFeel& lookAndFeel, bool pointsLeft);

    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    bool pointsLeftwards() const noexcept { return pointsLeft; }

private:
    IOrvLookAndFeel& lookAndFeel;
    const bool pointsLeft;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvArrowButtonComponent)
};
