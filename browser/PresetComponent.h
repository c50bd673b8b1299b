#pragma once

#include "browser/IOrvPresetPopupMenu.h"
#include "browser/OrvArrowButtonComponent.h"
#include "core/IOrvProcessorInterface.h"
#include "uikit/IOrvLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/*  The preset bar: the current preset's name between a previous and a next arrow. The arrows
    step through every preset file below the presets folder; a press anywhere else on the bar
    opens the preset menu. The name is polled, since the processor changes it from wherever a
    load or save happens (browser, menu, host).
*/
class PresetComponent : public juce::Component,
                        private juce::Button::Listener,
                        private juce::Timer
{
public:
    PresetComponent (IOrvPresetPopupMenu& popupMenu, IOrvLookAndFeel& lookAndFeel, IOrvProcessorInterface& processor);
    ~PresetComponent() override;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    // Takes the processor's current name when it changed; the timer calls it every 10 ms.
    void timerCallback() override;

    const juce::String& getPresetName() const noexcept { return presetName; }
    OrvArrowButtonComponent& getPreviousButton() noexcept { return *previousButton; }
    OrvArrowButtonComponent& getNextButton() noexcept { return *nextButton; }

    // The arrows also step through the preset files in sub-folders of the presets folder.
    bool recursiveSearch = true;

    static constexpr int pollIntervalMs = 10;
    using juce::Timer::getTimerInterval;

private:
    void buttonClicked (juce::Button*) override;

    std::unique_ptr<OrvArrowButtonComponent> previousButton;
    std::unique_ptr<OrvArrowButtonComponent> nextButton;
    IOrvPresetPopupMenu& popupMenu;
    IOrvLookAndFeel& lookAndFeel;
    IOrvProcessorInterface& processor;
    juce::String presetName { "Default" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetComponent)
};

// Loads the preset file `step` places after (or, negative, before) the current one in the order
// of every preset file below the presets folder; nothing happens past either end. A current
// preset outside the folder counts as standing before the first file.
void loadAdjacentPreset (IOrvProcessorInterface& processor, bool recursive, int step);
