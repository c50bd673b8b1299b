#pragma once

#include "editor/INewSettingAdded.h"
#include "editor/OrvFdnVisualizer.h"
#include "browser/OrvDialogComponent.h"
#include "browser/OrvSaveDialog.h"
#include "editor/OrvSaveTarget.h"
#include "uikit/widgets/OrvKnobComponent.h"
#include "uikit/widgets/OrvTextButton.h"
#include "uikit/widgets/SimpleSlider.h"
#include "engine/CustomReverbSetting.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

class OrvCore;

/*  The delay-network editor: the 48 values of the running network's setting on small sliders, a
    name, two comparison slots, and setting files, against the impulse response of what is on the
    sliders. Edits stay in the panel until APPLY hands name and values together to the running
    core; so the running setting only ever carries a name that belongs to the values it runs.
*/
class DelayTimeEditor : public juce::Component,
                        public juce::Slider::Listener,
                        public juce::TextEditor::Listener
{
public:
    DelayTimeEditor (OrvCore& core, juce::Component& parent, INewSettingAdded& settingListener);
    ~DelayTimeEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void sliderValueChanged (juce::Slider*) override;
    void textEditorFocusLost (juce::TextEditor&) override;

    void updateControls();
    void readControls();

    // The running core's setting onto the controls; at every opening and after a preset load.
    void reloadRunningSetting();
    // Opening from the content's button: the running setting, then in front of the content.
    void showOnParent();
    // What X does.
    void close();
    // What APPLY does on its press.
    void apply();

    // The file actions, and the functions their dialogs complete with (an empty file: cancelled).
    // How a save went goes to finish (the save dialog's), or without one a failure over this panel.
    void save();
    void load();
    void saveChosen (const juce::File& chosen, OrvSaveDialog::Finish finish = {});
    void loadChosen (const juce::File& chosen);
    // The file SAVE... proposes: the name field as a legal name in the presets folder.
    juce::File proposedSaveFile() const;

    void drawGroupLabel (juce::Graphics&, juce::Component& first, juce::Component& last, const juce::String& label);

    enum class Slot { a, b };
    Slot getSelectedSlot() const noexcept { return selectedSlot; }

    CustomReverbSetting workingSetting, slotA, slotB;
    std::unique_ptr<OrvFdnVisualizer> visualizer;
    std::vector<std::unique_ptr<SimpleSlider>> inputSliders, output1Sliders, output2Sliders, delaySliders;
    std::unique_ptr<OrvTextButton> closeButton, applyButton, slotAButton, slotBButton, copySlotButton, saveButton, loadButton;
    std::unique_ptr<OrvKnobComponent> sizeKnob, dryKnob, wetKnob;
    juce::TextEditor nameEditor;
    std::unique_ptr<juce::FileChooser> fileChooser;
    // The SAVE dialog, and the last message about a save that failed.
    std::unique_ptr<OrvSaveDialog> saveDialog;
    std::unique_ptr<OrvDialogComponent> message;

    // Told when the panel goes onto the content or off it: the content hides its waveform view
    // and idles its timer while the panel covers it.
    std::function<void (bool shown)> onShowingChanged;

    // Asked before SAVE... replaces a file; tests answer it directly.
    orv::ReplaceQuestion askBeforeReplacing;

    static constexpr int radioGroup = 1;

private:
    using Attachment = juce::AudioProcessorValueTreeState::SliderAttachment;

    static bool runsValuesOf (const FdnReverbCore& running, const CustomReverbSetting& setting);
    void selectSlot (Slot slot);
    void refreshPreview();
    std::unique_ptr<SimpleSlider> makeSlider (bool gain);

    OrvCore& core;
    juce::Component& parent;
    INewSettingAdded& settingListener;
    Slot selectedSlot = Slot::a;
    // Declared after the knobs: they go first.
    std::unique_ptr<Attachment> sizeAttachment, dryAttachment, wetAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DelayTimeEditor)
};
