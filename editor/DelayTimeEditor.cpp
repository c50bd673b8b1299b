/*
 * Builds the delay-network editor panel: gain and delay sliders, a name field, A/B slots, setting
 * files, and knobs bound to the size, dry and wet parameters. workingSetting is the state
 * everything shares: updateControls pushes it onto the controls, readControls pulls the controls
 * back into it, and each slider move or name edit rereads it and refreshes the visualizer. Only
 * apply hands workingSetting to the running core and asks for a rebuild; slot switching swaps it
 * with a stored slot copy, and a load only replaces it. Save and load run through asynchronous
 * dialogs whose callbacks hold SafePointers, so a panel deleted before they finish is not touched.
 */
#include "editor/DelayTimeEditor.h"

#include "core/CustomReverbSettingXml.h"
#include "core/OrvConstants.h"
#include "core/OrvCore.h"
#include "core/PresetFileAccess.h"
#include "core/PresetLoadResult.h"
#include "core/UserFileWrite.h"
#include "uikit/OrvColourIds.h"

namespace
{
juce::Font plainFont (float pointHeight)
{
    // The 14 given here is replaced by the point height set on the next line, so only pointHeight
    // decides the size.
    juce::Font font (juce::FontOptions().withHeight (14.0f));
    font.setPointHeight (pointHeight);
    return font;
}

juce::String extensionWithoutDot()
{
    // Leading dots are stripped so proposedSaveFile can add exactly one and saveWithExtension
    // receives the bare extension.
    return orv::customSettingFileExtension.trimCharactersAtStart (".");
}

// The delays move in whole samples over a range where the short ones matter most.
constexpr double kDelaySkew = 0.6;
// Interval of every gain slider; setValue snaps a gain to a multiple of this.
constexpr double kGainStep = 0.0001;
} // namespace

// askBeforeReplacing is built from this panel first, so the replace question can be shown over it.
DelayTimeEditor::DelayTimeEditor (OrvCore& processor, juce::Component& content, INewSettingAdded& listener)
    : askBeforeReplacing (orv::makeReplaceQuestionBox (this)), core (processor), parent (content), settingListener (listener)
{
    setOpaque (true);

    nameEditor.setFont (plainFont (22.0f));
    nameEditor.setJustification (juce::Justification::centred);
    nameEditor.setIndents (0, 0);
    nameEditor.setBorder ({});
    // Registered so textEditorFocusLost can take the finished name.
    nameEditor.addListener (this);
    // Return and Escape end the edit the way a click elsewhere does, through the focus loss.
    nameEditor.onReturnKey = [] { juce::Component::unfocusAllComponents(); };
    nameEditor.onEscapeKey = [] { juce::Component::unfocusAllComponents(); };
    addAndMakeVisible (nameEditor);

    visualizer = std::make_unique<OrvFdnVisualizer>();
    addAndMakeVisible (*visualizer);

    // A momentary button fires onClick on its press and again on its release; the handlers below
    // check the toggle state to act on the press only.
    const auto makeButton = [this] (const juce::String& text, bool momentary)
    {
        auto button = std::make_unique<OrvTextButton> (text, momentary);
        addAndMakeVisible (*button);
        return button;
    };
    closeButton = makeButton ("X", true);
    applyButton = makeButton ("APPLY", true);
    slotAButton = makeButton ("A", false);
    slotBButton = makeButton ("B", false);
    // A and B share one radio group, so turning one on turns the other off.
    slotAButton->setRadioGroupId (radioGroup);
    slotBButton->setRadioGroupId (radioGroup);
    copySlotButton = makeButton ("<=>", true);
    saveButton = makeButton ("SAVE...", true);
    loadButton = makeButton ("LOAD...", true);

    // Unlike the other momentary buttons, X calls close without a toggle check, so close runs
    // twice per click.
    closeButton->onClick = [this] { close(); };
    // Each rebuild drops the tail and allocates on the audio thread: once per press, not on the release.
    applyButton->onClick = [this] { if (applyButton->getToggleState()) apply(); };
    slotAButton->onClick = [this] { if (slotAButton->getToggleState()) selectSlot (Slot::a); };
    slotBButton->onClick = [this] { if (slotBButton->getToggleState()) selectSlot (Slot::b); };
    copySlotButton->onClick = [this]
    {
        // Overwrites the unselected slot with the stored copy of the selected one; workingSetting
        // and the controls are left as they are.
        if (! copySlotButton->getToggleState())
            return;
        if (selectedSlot == Slot::a)
            slotB = slotA;
        else
            slotA = slotB;
    };
    saveButton->onClick = [this] { if (saveButton->getToggleState()) save(); };
    loadButton->onClick = [this] { if (loadButton->getToggleState()) load(); };

    for (int i = 0; i < CustomReverbSetting::kGainCount; ++i)
    {
        // Each gain index gets one input, one output 1 and one output 2 slider, so the three
        // vectors stay the same length as the setting's gain arrays.
        inputSliders.push_back (makeSlider (true));
        output1Sliders.push_back (makeSlider (true));
        output2Sliders.push_back (makeSlider (true));
    }
    for (int i = 0; i < CustomReverbSetting::kDelayCount; ++i)
        delaySliders.push_back (makeSlider (false));

    auto& params = core.getParams();
    sizeKnob = std::make_unique<OrvKnobComponent> ("SIZE");
    dryKnob = std::make_unique<OrvKnobComponent> ("DRY");
    wetKnob = std::make_unique<OrvKnobComponent> ("WET");
    // Listened to so that turning SIZE reaches sliderValueChanged and the preview follows the new
    // amount.
    sizeKnob->addListener (this);
    for (auto* knob : { sizeKnob.get(), dryKnob.get(), wetKnob.get() })
        addAndMakeVisible (*knob);
    sizeAttachment = std::make_unique<Attachment> (*params.treeState, params.sizeId, *sizeKnob);
    dryAttachment = std::make_unique<Attachment> (*params.treeState, params.dryId, *dryKnob);
    wetAttachment = std::make_unique<Attachment> (*params.treeState, params.wetId, *wetKnob);

    workingSetting = core.getEngine().getMainCore().getCustomSetting();
    // Runs before the slots are filled, so both slots start from the values as the sliders clamped
    // and snapped them.
    updateControls();
    slotA = workingSetting;
    slotB = workingSetting;
    selectedSlot = Slot::a;
    slotAButton->setToggleState (true, juce::dontSendNotification);
}

DelayTimeEditor::~DelayTimeEditor()
{
    // Every listener added in the constructor and makeSlider is taken off here.
    nameEditor.removeListener (this);
    sizeKnob->removeListener (this);
    for (auto* group : { &inputSliders, &output1Sliders, &output2Sliders, &delaySliders })
        for (auto& slider : *group)
            slider->removeListener (this);
}

std::unique_ptr<SimpleSlider> DelayTimeEditor::makeSlider (bool gain)
{
    auto slider = std::make_unique<SimpleSlider>();
    // Dragged up and down from wherever it is pressed: a press alone leaves the value alone.
    slider->setSliderStyle (juce::Slider::RotaryVerticalDrag);
    slider->setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    if (gain)
    {
        // Gain sliders are drawn centred and span kMinGain to kMaxGain in kGainStep steps.
        slider->centred = true;
        slider->setRange (CustomReverbSetting::kMinGain, CustomReverbSetting::kMaxGain, kGainStep);
        // A double click, or a click with Alt, puts a gain back to 0.
        slider->setDoubleClickReturnValue (true, 0.0);
    }
    else
    {
        // Delays move in steps of 1.0, so a delay read back from a slider is always a whole number
        // of samples.
        slider->setRange (CustomReverbSetting::kMinDelaySamples, CustomReverbSetting::kMaxDelaySamples, 1.0);
        slider->setSkewFactor (kDelaySkew, false);
    }
    slider->addListener (this);
    addAndMakeVisible (*slider);
    return slider;
}

void DelayTimeEditor::updateControls()
{
    // values must hold at least sliders.size() entries; the vectors are built with the setting's
    // counts.
    const auto show = [] (std::vector<std::unique_ptr<SimpleSlider>>& sliders, const float* values)
    {
        for (size_t i = 0; i < sliders.size(); ++i)
            sliders[i]->setValue ((double) values[i], juce::sendNotificationAsync);
    };
    show (output1Sliders, workingSetting.output1);
    show (output2Sliders, workingSetting.output2);
    show (inputSliders, workingSetting.input);
    show (delaySliders, workingSetting.delay);
    // No change message here, so setting the name does not start an edit of its own.
    nameEditor.setText (workingSetting.name, false);
    // The sliders hold the values clamped to their ranges now, which is what APPLY and SAVE take.
    readControls();
    refreshPreview();
}

void DelayTimeEditor::readControls()
{
    // Slider values are doubles and are narrowed to float as they go into the setting's arrays.
    const auto take = [] (const std::vector<std::unique_ptr<SimpleSlider>>& sliders, float* values)
    {
        for (size_t i = 0; i < sliders.size(); ++i)
            values[i] = (float) sliders[i]->getValue();
    };
    take (output1Sliders, workingSetting.output1);
    take (output2Sliders, workingSetting.output2);
    take (inputSliders, workingSetting.input);
    take (delaySliders, workingSetting.delay);
    // The name is taken from the field as typed, with no cleaning here.
    workingSetting.name = nameEditor.getText();
}

void DelayTimeEditor::refreshPreview()
{
    // The preview shows the setting at the SIZE knob's current value, not at the value the running
    // core last applied.
    visualizer->setAmount ((float) sizeKnob->getValue());
    visualizer->setSetting (workingSetting);
}

void DelayTimeEditor::sliderValueChanged (juce::Slider*)
{
    // Gain and delay sliders and the SIZE knob all end here; each change rebuilds workingSetting
    // from every control, not only the one that moved.
    readControls();
    refreshPreview();
}

void DelayTimeEditor::textEditorFocusLost (juce::TextEditor& editor)
{
    // Only the name field ends an edit here.
    if (&editor != &nameEditor)
        return;
    readControls();
    // The running setting takes the name only while it runs the values the panel shows; after a
    // LOAD or an edit not yet applied, the name goes over with APPLY.
    auto& running = core.getEngine().getMainCore();
    if (runsValuesOf (running, workingSetting) && running.getCustomSetting().name != workingSetting.name)
    {
        running.setCustomSettingName (workingSetting.name);
        core.tellHostStateChanged();
    }
    // The listener is told on every focus loss, whether or not the running setting's name changed.
    settingListener.newSettingAdded();
}

bool DelayTimeEditor::runsValuesOf (const FdnReverbCore& running, const CustomReverbSetting& setting)
{
    auto runningSetting = running.getCustomSetting();
    // The candidate is sanitised before comparing, so a setting that only differs by what
    // sanitising removes still counts as running.
    auto checked = setting.sanitised();
    // The names are made equal so that only the values decide the comparison.
    runningSetting.name = checked.name;
    return runningSetting == checked;
}

void DelayTimeEditor::reloadRunningSetting()
{
    // Discards any edits not yet applied and any loaded file's values in favour of what the core
    // runs.
    workingSetting = core.getEngine().getMainCore().getCustomSetting();
    updateControls();
}

void DelayTimeEditor::showOnParent()
{
    // The panel always opens on the running setting, whatever was on it when it was closed.
    reloadRunningSetting();
    setVisible (true);
    // Added to the parent only once; later openings just make it visible and bring it forward.
    if (getParentComponent() != &parent)
        parent.addChildComponent (this);
    // false: brought in front without taking the keyboard focus.
    toFront (false);
    if (onShowingChanged)
        onShowingChanged (true);
}

void DelayTimeEditor::close()
{
    // X runs on its press and its release; the second run finds nothing to do.
    const auto wasOnParent = parent.getIndexOfChildComponent (this) >= 0;
    if (wasOnParent)
        parent.removeChildComponent (this);
    // Works whether the panel was only visible or also a child of the parent, and
    // onShowingChanged(false) is sent only when one of them changed.
    const auto wasVisible = isVisible();
    setVisible (false);
    if ((wasOnParent || wasVisible) && onShowingChanged)
        onShowingChanged (false);
}

void DelayTimeEditor::apply()
{
    // Reads the controls first so edits whose async slider notifications have not yet arrived
    // still go over.
    readControls();
    auto& running = core.getEngine().getMainCore();
    // Name and values go over in one call, then a rebuild is requested so the running network
    // takes them.
    running.setCustomSetting (workingSetting);
    running.requestRebuild();
    core.tellHostStateChanged();
}

void DelayTimeEditor::selectSlot (Slot slot)
{
    // A click on the slot already selected changes nothing.
    if (slot == selectedSlot)
        return;
    // The current edits are saved into the slot being left before the other is loaded: editing A
    // and pressing B stores the edits in slotA and puts slotB on the controls.
    readControls();
    if (slot == Slot::b)
    {
        slotA = workingSetting;
        workingSetting = slotB;
    }
    else
    {
        slotB = workingSetting;
        workingSetting = slotA;
    }
    selectedSlot = slot;
    // updateControls reads back the clamped values, so workingSetting matches the sliders after a
    // switch.
    updateControls();
}

juce::File DelayTimeEditor::proposedSaveFile() const
{
    const juce::File folder (core.getProperties().getPresetsFolder());
    // Builds the stem from the name field's text, with "Setting" passed to legalFileStem as the
    // fallback.
    const auto stem = orv::legalFileStem (nameEditor.getText(), "Setting");
    return orv::childFileOf (folder, stem + "." + extensionWithoutDot());
}

void DelayTimeEditor::save()
{
    readControls();
    // Any open load chooser is dropped, so one file dialog at most belongs to the panel at a time.
    fileChooser.reset();
    saveDialog = std::make_unique<OrvSaveDialog> ("Save File", proposedSaveFile(), orv::customSettingFileWildcard, this, "file");
    juce::Component::SafePointer<DelayTimeEditor> self (this);
    // The SafePointer makes a completion after the panel was deleted do nothing.
    saveDialog->launch ([self] (const juce::File& chosen, OrvSaveDialog::Finish finish)
                        {
                            if (self != nullptr)
                                self->saveChosen (chosen, std::move (finish));
                        });
}

void DelayTimeEditor::load()
{
    // Any open save dialog is dropped for the same reason as in save.
    saveDialog.reset();
    fileChooser = std::make_unique<juce::FileChooser> ("Load File", juce::File (core.getProperties().getPresetsFolder()),
                                                       orv::customSettingFileWildcard, true, false, this);
    const auto flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
    juce::Component::SafePointer<DelayTimeEditor> self (this);
    fileChooser->launchAsync (flags, [self] (const juce::FileChooser& chooser)
                              {
                                  if (self != nullptr)
                                      self->loadChosen (chooser.getResult());
                              });
}

void DelayTimeEditor::saveChosen (const juce::File& chosen, OrvSaveDialog::Finish finish)
{
    readControls();
    // A sanitised snapshot captured by value: edits made while the replace question is open do not
    // change what is written.
    const auto saved = workingSetting.sanitised();
    juce::Component::SafePointer<DelayTimeEditor> self (this);
    orv::saveWithExtension (
        chosen, extensionWithoutDot(), askBeforeReplacing,
        [self, saved] (const juce::File& target)
        {
            if (self == nullptr)
                return juce::Result::ok();
            juce::XmlElement root ("orv");
            writeCustomReverbSettingXml (root, saved);
            // A failed write is passed on as the result, and the running setting's name and the
            // listener are left alone.
            if (auto written = orv::writeUserXmlFile (target, root); written.failed())
                return written;

            // The running setting takes the file's name only when it runs exactly what was saved;
            // else the name would describe other values.
            auto& running = self->core.getEngine().getMainCore();
            if (runsValuesOf (running, saved) && running.getCustomSetting().name != target.getFileNameWithoutExtension())
            {
                running.setCustomSettingName (target.getFileNameWithoutExtension());
                self->core.tellHostStateChanged();
            }
            // The listener is told after each successful write, so it can pick up the new file.
            self->settingListener.newSettingAdded();
            return juce::Result::ok();
        },
        [self, finish] (const juce::File& target, bool written, const juce::String& why)
        {
            // An empty reason yields empty text, so a finish with no message is reported.
            const auto text = why.isEmpty() ? juce::String()
                                            : "The setting could not be saved as " + orv::quotedName (target.getFileName()) + ": " + why + ".";
            // Told inside the save dialog while it is open, else over this panel.
            if (finish != nullptr)
                finish (written, text);
            else if (text.isNotEmpty() && self != nullptr)
                OrvDialogComponent::showMessage (self->message, *self, text, 1.0f);
        });
}

void DelayTimeEditor::loadChosen (const juce::File& chosen)
{
    // An empty File is a cancelled chooser and changes nothing.
    if (chosen == juce::File())
        return;
    // A file the panel cannot take changes nothing and says why, as the preset browser does.
    auto result = orv::PresetLoadResult::missing;
    const auto document = orv::readXmlDocument (chosen, result);
    // Reads into a copy, so a failed read leaves workingSetting and the controls as they were.
    auto setting = workingSetting;
    if (document != nullptr && ! readCustomReverbSettingXml (*document, setting))
        result = orv::PresetLoadResult::notAPresetFile;
    if (result != orv::PresetLoadResult::loaded)
    {
        // Every result other than loaded is reported over this panel and ends the load.
        OrvDialogComponent::showMessage (message, *this,
                                         "The setting " + orv::quotedName (chosen.getFileNameWithoutExtension()) + " was not loaded: "
                                             + orv::reasonText (result, "a setting file") + ".",
                                         1.0f);
        return;
    }
    workingSetting = setting;
    // The file's values reach the running core only with APPLY, under this name.
    workingSetting.name = chosen.getFileNameWithoutExtension();
    // updateControls clamps the file's values to the slider ranges and takes them back into
    // workingSetting.
    updateControls();
}

void DelayTimeEditor::paint (juce::Graphics& g)
{
    g.fillAll (findColour (OrvColourIds::backgroundColourId));
    // Each group's frame and label are placed from its first and last slider, so they follow
    // resized.
    drawGroupLabel (g, *inputSliders.front(), *inputSliders.back(), "INPUT\nVOLUMES");
    drawGroupLabel (g, *output1Sliders.front(), *output1Sliders.back(), "OUTPUT 1\nVOLUMES");
    drawGroupLabel (g, *output2Sliders.front(), *output2Sliders.back(), "OUTPUT 2\nVOLUMES");
    drawGroupLabel (g, *delaySliders.front(), *delaySliders.back(), "DELAY\nTIMES");
}

void DelayTimeEditor::drawGroupLabel (juce::Graphics& g, juce::Component& first, juce::Component& last, const juce::String& label)
{
    // The group's box runs from the first slider's top-left corner to the last slider's
    // bottom-right corner.
    const auto x = first.getX(), y = first.getY();
    const auto w = last.getRight() - x, h = last.getBottom() - y;
    const auto text = findColour (OrvColourIds::textColourId);

    // 12 px around the group, and room for the label on its right.
    g.setColour (text.withAlpha ((juce::uint8) 0x1a));
    g.fillRoundedRectangle ((float) (x - 12), (float) (y - 12), (float) (juce::jmax (w, -134) + 134),
                            (float) (juce::jmax (h, -24) + 24), 4.0f);

    g.setFont (plainFont (19.0f));
    g.setColour (text.withAlpha ((juce::uint8) 0xcc));
    const auto labelX = last.getRight() - juce::jmin (w, -8);
    const auto labelWidth = juce::jmax (juce::jmin (w, -8), -110) + 110;
    g.drawFittedText (label, labelX, y, labelWidth, juce::jmax (h, 0), juce::Justification::centred, 2, 0.0f);
}

void DelayTimeEditor::resized()
{
    const auto w = getWidth(), h = getHeight();
    // Fixed pixel layout: the button column is anchored to the right edge, rows 54 px apart
    // starting from APPLY.
    closeButton->setBounds (w - 54, 4, 50, 50);
    applyButton->setBounds (w - 204, 60, 200, 50);
    const auto apply = applyButton->getBounds();
    // With APPLY 200 wide: A is 68 wide at its left edge, B 68 wide at its right edge (x + 132),
    // and the copy button fills the 52 px between at x + 74.
    const auto slotWidth = juce::jmin (apply.getWidth(), 68);
    slotAButton->setBounds (apply.getX(), apply.getY() + 54, slotWidth, apply.getHeight());
    slotBButton->setBounds (apply.getRight() - slotWidth, apply.getY() + 54, slotWidth, apply.getHeight());
    copySlotButton->setBounds (apply.getX() + 74, apply.getY() + 54, juce::jmax (0, apply.getWidth() - 148),
                               juce::jmax (0, apply.getHeight()));
    loadButton->setBounds (apply.getX(), apply.getY() + 108, apply.getWidth(), apply.getHeight());
    saveButton->setBounds (loadButton->getBounds().translated (0, 54));
    nameEditor.setBounds (saveButton->getBounds().translated (0, 54));

    sizeKnob->setBounds (w - 135, 450, 70, 106);
    dryKnob->setBounds (sizeKnob->getX() - 40, sizeKnob->getY() + 120, 70, 106);
    wetKnob->setBounds (sizeKnob->getX() + 40, sizeKnob->getY() + 120, 70, 106);

    // Uses 8 input sliders and 24 delay sliders by index.
    for (int i = 0; i < 8; ++i)
        inputSliders[(size_t) i]->setBounds (20 + 90 * i, 18, 80, 80);
    const auto t = inputSliders[0]->getBottom();
    for (int i = 0; i < 12; ++i)
        delaySliders[(size_t) i]->setBounds (20 + 90 * (i % 4), t + 30 + 120 * (i / 4), 80, 110);
    const auto r = delaySliders[3]->getRight();
    for (int i = 12; i < 24; ++i)
        delaySliders[(size_t) i]->setBounds (r + 10 + 90 * ((i - 12) % 4), t + 30 + 120 * ((i - 12) / 4), 80, 110);
    const auto b = delaySliders[23]->getBottom();
    for (int i = 0; i < 8; ++i)
    {
        output1Sliders[(size_t) i]->setBounds (20 + 90 * i, b + 30, 80, 80);
        // Below the delays (b = 98 + 380 = 478), output 1 sits at 508 and output 2 at 618.
        output2Sliders[(size_t) i]->setBounds (20 + 90 * i, b + 140, 80, 80);
    }
    const auto u = output2Sliders[0]->getBottom();
    // The visualizer takes the remaining width and height under output 2, inset by 8 px at the
    // sides.
    visualizer->setBounds (8, u + 18, w - 16, h - u - 24);
}
