#pragma once

#include "browser/IOrvPresetPopupMenu.h"
#include "browser/OrvArrowButtonComponent.h"
#include "browser/OrvDialogComponent.h"
#include "core/IOrvProcessorInterface.h"
#include "uikit/IOrvLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/*  The preset bar: the current preset's name between a previous and a next arrow. The arrows
    step through every preset file below the presets folder; a press anywhere else on the bar
    opens the preset menu. The name is polled on the editor's tick, since the processor changes it
    from wherever a load or save happens (browser, menu, host).
*/
class PresetComponent : public juce::Component,
                        private juce::Button::Listener
{
public:
    PresetComponent (IOrvPresetPopupMenu& popupMenu, IOrvLookAndFeel& lookAndFeel, IOrvProcessorInterface& processor);
    ~PresetComponent() override;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    // Takes the processor's current name when it changed; the editor's tick calls it every 40 ms,
    // and the arrows after every load.
    void refreshName();

    const juce::String& getPresetName() const noexcept { return presetName; }
    OrvArrowButtonComponent& getPreviousButton() noexcept { return *previousButton; }
    OrvArrowButtonComponent& getNextButton() noexcept { return *nextButton; }

    // The arrows also step through the preset files in sub-folders of the presets folder.
    bool recursiveSearch = true;

    // The message panel at the browser's opening scale.
    static constexpr int kMessageWidth = 540;
    static constexpr int kMessageHeight = 270;
    static constexpr float kMessageTextHeight = 17.1f;

    // Tells the user something over the editor, in the browser's message style; the last one shown.
    void showMessage (const juce::String& text);
    OrvDialogComponent* getMessage() noexcept { return messageDialog.get(); }

private:
    void buttonClicked (juce::Button*) override;

    std::unique_ptr<OrvArrowButtonComponent> previousButton;
    std::unique_ptr<OrvArrowButtonComponent> nextButton;
    IOrvPresetPopupMenu& popupMenu;
    IOrvLookAndFeel& lookAndFeel;
    IOrvProcessorInterface& processor;
    juce::String presetName { "Default" };
    std::unique_ptr<OrvDialogComponent> messageDialog;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetComponent)
};

// What an arrow step met: the first file it had to step past, and why that one did not load.
struct AdjacentLoad
{
    juce::File skipped;
    orv::PresetLoadResult why = orv::PresetLoadResult::loaded;
};

// Loads the preset file `step` places after (or, negative, before) the current one in the order
// of every preset file below the presets folder; nothing happens past either end. A current
// preset outside the folder counts as standing before the first file. A file that does not load
// is stepped past, so one bad file never stops the arrows; the first such file is returned.
AdjacentLoad loadAdjacentPreset (IOrvProcessorInterface& processor, bool recursive, int step);
