/*
 * The plugin's main editor content at a fixed design size. One layout table of role, kind, label,
 * parameter id and bounds drives creation, parameter binding and placement, and componentFor maps
 * each role to the child this class owns. The constructor runs createControls, installCallbacks,
 * bindControls and createPanels in that order, then applies the stored theme. The preset popup
 * menu it builds owns the colour dialog and the delay-network editor, which the toolbar and the
 * setting-editor button reach through it. tick polls the engine's meters, waveform feed and step
 * triggers, and on every slow pass refreshes tempo texts and the track colour. Action messages
 * catch up preset name, grain dimming and the setting list.
 */
#include "editor/OrvSubComponent.h"

#include "browser/OrvPresetBrowserComponent.h"
#include "browser/ToolbarComponent.h"
#include "core/CustomReverbSettingXml.h"
#include "core/OrvConstants.h"
#include "core/OrvCore.h"
#include "core/XmlText.h"
#include "editor/DelayTimeEditor.h"
#include "editor/OrvColourDialog.h"
#include "uikit/OrvColourIds.h"
#include "editor/OrvColourThemeText.h"
#include "uikit/OrvFonts.h"
#include "editor/OrvPresetPopupMenu.h"
#include "eqeditor/OrvNimbraGraphicEq.h"

#include <OrvUiData.h>

#include <cmath>

namespace
{
using Kind = OrvSubComponent::Kind;

// A setting file's name in the list: its file name without the extension, so a file named only
// by the extension has none (and is left out).
juce::String settingNameOf (const juce::File& file)
{
    const auto name = file.getFileName();
    const auto extension = "." + orv::customSettingFileExtension;
    // Matching ignores case, so an upper-case extension is still dropped. A name that ends in
    // anything else falls back to the framework's name without extension, which drops whatever
    // follows the last dot.
    return name.endsWithIgnoreCase (extension) ? name.dropLastCharacters (extension.length()) : file.getFileNameWithoutExtension();
}

std::vector<OrvSubComponent::LayoutRow> makeLayout()
{
    // Bounds at the design size. The rows keep the design's relative rules: the knob rows step by
    // 82 (STEREO 92 right of SR); the first grain step sits 12 right of FDBK and 8 below its top,
    // each next one 36 further; SYNC and MIDI TRIG 1 above and below the play mode box; the mix
    // column (LOCK, BYPASS, WET SOLO) 162 x 34 with 1 px gaps from SYNC's top, 1 right of the dry
    // fader; the EQ buttons on the graphic EQ's top, 31 high; the ducking meter 25 above DUCK and
    // 2 wider; the value labels 4 above the faders.
    std::vector<OrvSubComponent::LayoutRow> rows {
        { "G-SIZE", Kind::knob, "G-SIZE", "grainsize", 30, 400, 82, 104 },
        { "DENSITY", Kind::knob, "DENSITY", "graindensity", 112, 400, 82, 104 },
        { "DETUNE", Kind::knob, "DETUNE", "graindetune", 194, 400, 82, 104 },
        { "SHAPE", Kind::windowKnob, "SHAPE", "grainwindow", 276, 400, 82, 104 },
        { "BITS", Kind::knob, "BITS", "bits", 770, 234, 82, 104 },
        { "SR", Kind::knob, "SR", "samplerate", 852, 234, 82, 104 },
        { "SIZE", Kind::knob, "SIZE", "size", 30, 208, 115, 130 },
        { "DELAY", Kind::knob, "DELAY", "delay", 145, 208, 115, 130 },
        { "DUCK", Kind::knob, "DUCK", "ducking", 1026, 234, 82, 104 },
        { "TIME", Kind::knob, "TIME", "grainsynctime", 112, 400, 82, 104 },
        { "FDBK", Kind::knob, "FDBK", "diffusefeedback", 440, 400, 82, 104 },
        { "grain input", Kind::grainInput, "", "graininput", 500, 208, 155, 130 },
        { "DIFFUSE", Kind::knob, "DIFFUSE", "diffuse", 358, 400, 82, 104 },
        { "GATE", Kind::knob, "GATE", "gate", 375, 208, 115, 130 },
        { "COLOR", Kind::knob, "COLOR", "detune", 260, 208, 115, 130 },
        { "STEREO", Kind::knob, "STEREO", "stereo", 944, 234, 82, 104 },
    };
    // These two arrays hold sixteen entries each, so GrainParameters::kNumSteps may not exceed
    // that. componentFor rebuilds the same "step N" text from the index, so the role text here and
    // there must agree.
    static const char* const stepRoles[] = { "step 0", "step 1", "step 2", "step 3", "step 4", "step 5", "step 6", "step 7",
                                             "step 8", "step 9", "step 10", "step 11", "step 12", "step 13", "step 14", "step 15" };
    static const char* const stepIds[] = { "grainTune0", "grainTune1", "grainTune2", "grainTune3", "grainTune4", "grainTune5",
                                           "grainTune6", "grainTune7", "grainTune8", "grainTune9", "grainTune10", "grainTune11",
                                           "grainTune12", "grainTune13", "grainTune14", "grainTune15" };
    // Step j sits at x = 534 + 36 j: step 0 at 534, step 15 at 1074. Each is 34 wide, leaving 2 px
    // between steps.
    for (int j = 0; j < GrainParameters::kNumSteps; ++j)
        rows.push_back ({ stepRoles[j], Kind::grainStep, "", stepIds[j], 534 + 36 * j, 408, 34, 206 });
    const OrvSubComponent::LayoutRow rest[] = {
        { "D-FDBK", Kind::knob, "D-FDBK", "graindelayfeedback", 276, 520, 82, 104 },
        { "D-TIME", Kind::knob, "D-TIME", "graindelaytimefactor", 194, 520, 82, 104 },
        { "D-CLR", Kind::knob, "D-CLR", "graindelaycolor", 112, 520, 82, 104 },
        { "SEQ", Kind::knob, "SEQ", "grainsequencelength", 30, 520, 82, 104 },
        { "play mode", Kind::comboBox, "", "grainplaymode", 368, 550, 140, 34 },
        { "SIDECHAIN", Kind::textButton, "SIDECHAIN", "sidechain", 133, 105, 208, 36 },
        { "BYPASS", Kind::textButton, "BYPASS", "bypass", 1119, 550, 162, 34 },
        { "FREEZE", Kind::textButton, "FREEZE", "freeze", 30, 105, 103, 36 },
        { "S", Kind::textButton, "S", "delaysync", 236, 208, 34, 34 },
        { "EQ LOCK", Kind::textButton, "LOCK", "", 1119, 664, 162, 31 },
        { "EQ BYPASS", Kind::textButton, "BYPASS", "eqbypass", 957, 664, 162, 31 },
        { "MIDI TRIG", Kind::textButton, "MIDI TRIG", "grainmiditrigger", 368, 585, 140, 34 },
        { "SYNC", Kind::textButton, "SYNC", "grainsync", 368, 515, 140, 34 },
        { "G-MIX", Kind::knob, "G-MIX", "grainreverbmix", 645, 208, 115, 130 },
        { "duck meter", Kind::meter, "", "", 1026, 209, 84, 20 },
        { "dry fader", Kind::fader, "", "dry", 1118, 212, 82, 278 },
        { "wet fader", Kind::fader, "", "wet", 1200, 212, 82, 278 },
        { "WET SOLO", Kind::textButton, "WET SOLO", "wetSolo", 1119, 585, 162, 34 },
        { "MIX LOCK", Kind::textButton, "LOCK", "", 1119, 515, 162, 34 },
        { "dry value", Kind::valueLabel, "", "dry", 1118, 208, 82, 22 },
        { "wet value", Kind::valueLabel, "", "wet", 1200, 208, 82, 22 },
        { "keep setting", Kind::iconButton, "", "", 310, 61, 33, 33 },
        { "setting editor", Kind::iconButton, "", "", 277, 61, 33, 33 },
        { "setting box", Kind::settingBox, "", "", 30, 56, 247, 44 },
        { "waveform", Kind::waveform, "", "", 350, 56, 480, 86 },
        { "output meter", Kind::meter, "", "", 1098, 8, 200, 24 },
    };
    // The table ends up as the knob rows, then the sixteen steps, then the rest. Every role
    // appears once, which matters because rowFor and componentFor return the first match.
    rows.insert (rows.end(), std::begin (rest), std::end (rest));
    return rows;
}

// Section titles: a bar over the section at the design size, tinted from its anchor control's
// colours. The titles over the top sections share one row, whatever the height of their knobs.
struct SectionTitle
{
    const char* title;
    // A layout role. paintSectionTitles takes the bar's colours from the component componentFor
    // returns for it, so the anchor must name a role that has a component.
    const char* anchor;
    juce::Rectangle<int> bar;
};

const SectionTitle sectionTitles[] = {
    { "REVERB", "SIZE", { 30, 170, 460, 26 } },
    { "OUTPUT", "dry fader", { 1118, 170, 164, 26 } },
    { "GRAIN MIX", "grain input", { 500, 170, 260, 26 } },
    { "GRAIN SETTINGS", "G-SIZE", { 30, 362, 1078, 26 } },
    { "LO-FI", "BITS", { 770, 170, 164, 26 } },
    { "MAIN", "STEREO", { 944, 170, 164, 26 } },
};
// Applied as a point height, not a font height, in paintSectionTitles.
constexpr float titlePointHeight = 19.0f;

// Used for the EQ's bounds, for the darker band painted behind it and for the repaint when EQ
// bypass toggles.
const juce::Rectangle<int> graphicEqBounds (20, 664, 1274, 316);

// The knob each knob row stands for, in the table's order of knob rows.
struct KnobRole
{
    const char* role;
    // Index into knobs. textButtonRoles reuses the struct, with the number indexing textButtons
    // instead.
    int knob;
};
} // namespace

const std::vector<OrvSubComponent::LayoutRow>& OrvSubComponent::layout()
{
    // Built once on the first call and shared by every instance; a function-local static is
    // initialised only once even across threads.
    static const auto rows = makeLayout();
    return rows;
}

const OrvSubComponent::LayoutRow& OrvSubComponent::rowFor (const juce::String& role)
{
    for (const auto& row : layout())
        if (role == row.role)
            return row;
    // An unknown role asserts in debug builds and then falls back to the first row, so a
    // misspelled role gets G-SIZE's bounds.
    jassertfalse;
    return layout().front();
}

// Unions the GRAIN SETTINGS bar with the rows below it. At the design size that gives x 30 to 1108
// and y 362 to 624, where the D- knobs end at 520 + 104. Step 15 ends at 1074 + 34 = 1108, the
// bar's right edge, so step 0 alone stands for the steps.
juce::Rectangle<int> OrvSubComponent::grainSectionArea()
{
    juce::Rectangle<int> area;
    for (const auto& title : sectionTitles)
        if (juce::String (title.title) == "GRAIN SETTINGS")
            area = title.bar;
    for (const auto* role : { "SEQ", "D-CLR", "D-TIME", "D-FDBK", "play mode", "MIDI TRIG", "step 0" })
        area = area.getUnion (rowFor (role).bounds());
    return area;
}

namespace
{
// The numbers index knobs. createControls and componentFor both go through this table, so a knob
// row missing here would be created at index 0 and found by no role.
const KnobRole knobRoles[] = {
    { "G-SIZE", 0 }, { "DENSITY", 1 }, { "DETUNE", 2 }, { "SHAPE", 3 }, { "BITS", 4 }, { "SR", 5 }, { "SIZE", 6 },
    { "DELAY", 7 }, { "DUCK", 8 }, { "TIME", 9 }, { "FDBK", 10 }, { "DIFFUSE", 11 }, { "GATE", 12 }, { "COLOR", 13 },
    { "STEREO", 14 }, { "D-FDBK", 15 }, { "D-TIME", 16 }, { "D-CLR", 17 }, { "SEQ", 18 }, { "G-MIX", 19 },
};

// Indices into textButtons. A textButton row missing here gets no button, and componentFor then
// returns null for it, which resized skips.
const KnobRole textButtonRoles[] = {
    { "SIDECHAIN", 0 }, { "BYPASS", 1 }, { "FREEZE", 2 }, { "S", 3 }, { "EQ LOCK", 4 },
    { "EQ BYPASS", 5 }, { "MIDI TRIG", 6 }, { "SYNC", 7 }, { "WET SOLO", 8 }, { "MIX LOCK", 9 },
};
} // namespace

// Looks a role up through the knob and button tables, then the step names, then the fixed pairs
// below. An unknown role, or a member not created yet, gives null.
juce::Component* OrvSubComponent::componentFor (const juce::String& role) const
{
    for (const auto& k : knobRoles)
        if (role == k.role)
            return knobs[(size_t) k.knob].get();
    for (const auto& b : textButtonRoles)
        if (role == b.role)
            return textButtons[(size_t) b.knob].get();
    for (int j = 0; j < GrainParameters::kNumSteps; ++j)
        if (role == "step " + juce::String (j))
            return tuneSliders[(size_t) j].get();

    // Built on each call, so it always holds the members' current pointers.
    const std::pair<const char*, juce::Component*> others[] = {
        { "grain input", grainInputButton.get() }, { "play mode", playModeBox.get() },   { "duck meter", duckMeter.get() },
        { "dry fader", drySlider.get() },          { "wet fader", wetSlider.get() },     { "dry value", dryValueLabel.get() },
        { "wet value", wetValueLabel.get() },      { "keep setting", keepSettingButton.get() },
        { "setting editor", settingEditorButton.get() }, { "setting box", settingBox.get() },
        { "waveform", waveformView.get() },        { "output meter", outputMeter.get() },
    };
    for (const auto& [name, component] : others)
        if (role == name)
            return component;
    return nullptr;
}

//==============================================================================
OrvSubComponent::OrvSubComponent (OrvCore& p, OrvLookAndFeel& lf)
    : lookAndFeel (lf), processor (p)
{
    setName ("OrvSubComponent");
    // The content's look-and-feel is the one its children inherit unless they set their own.
    setLookAndFeel (&lookAndFeel);
    // The theme's gradient and the children's places are worked out at this size; the shell
    // confirms it.
    setSize (designWidth, designHeight);

    // Decoding can fail; the image is then invalid and paint skips the texture.
    backgroundTexture = juce::ImageFileFormat::loadFrom (OrvUiData::background_png, (size_t) OrvUiData::background_pngSize);
    splashScreen = std::make_unique<OrvSplashScreen> (*this);

    // Order matters here. The callbacks and attachments need the controls to exist. createPanels
    // reads the EQ bypass button after bindControls has given it its parameter value. The menu and
    // toolbar it adds sit above every control.
    createControls();
    installCallbacks();
    bindControls();
    createPanels();

    auto& engine = processor.getEngine();
    // The lock buttons and the keep-setting button open showing what preset loads will keep.
    textButtons[eqLockButton]->setToggleState (engine.keepEqOnLoad.load(), juce::dontSendNotification);
    textButtons[mixLockButton]->setToggleState (engine.keepMixOnLoad.load(), juce::dontSendNotification);
    keepSettingButton->setToggleState (engine.keepCustomReverbOnLoad.load(), juce::dontSendNotification);

    // Runs before the dimming, so the grain controls' visibility already follows SYNC.
    updateSyncVisibility();
    dimSteps();
    applyGrainDimming (grainSectionAlpha());
    // The setSize call above ran resized before any child existed, so the children are placed now.
    resized();

    // Every child exists and the content has its size: the stored theme can reach them all.
    colourChanged (orv::coloursFromText (processor.getProperties().getSetting (orv::colourThemeSettingKey, {})));

    // Removed first in the destructor, because the callback uses the toolbar and the preset menu.
    processor.addActionListener (this);
}

OrvSubComponent::~OrvSubComponent()
{
    processor.removeActionListener (this);
    // The toolbar holds a reference to the preset menu, so it must go before the menu does.
    toolbar.reset();
    presetMenu.reset();
    graphicEq.reset();
    // Attachments first: each one still talks to its control while it goes.
    dryTextAttachment.reset();
    wetTextAttachment.reset();
    playModeAttachment.reset();
    buttonAttachments.clear();
    sliderAttachments.clear();
    // The look-and-feel is owned elsewhere, so the content drops its pointer to it before going.
    setLookAndFeel (nullptr);
}

void OrvSubComponent::createControls()
{
    auto& engine = processor.getEngine();
    // At this point the look-and-feel still has its initial colours. colourChanged later sets the
    // icon buttons' colours from the theme.
    const auto text = findColour (OrvColourIds::textColourId);

    keepSettingButton = std::make_unique<OrvIconButtonComponent> (
        juce::String::fromUTF8 (OrvUiData::keepSetting_svg, OrvUiData::keepSetting_svgSize), text.darker (0.4f), text, false);
    addAndMakeVisible (*keepSettingButton);
    settingEditorButton = std::make_unique<OrvIconButtonComponent> (
        juce::String::fromUTF8 (OrvUiData::settingEditor_svg, OrvUiData::settingEditor_svgSize), text.darker (0.4f), text, true);
    addAndMakeVisible (*settingEditorButton);

    // The curve lies under every control: the EQ's LOCK and BYPASS buttons sit on its top edge.
    graphicEq = std::make_unique<OrvNimbraGraphicEq> (processor.getEngine().getUserBands());
    graphicEq->setLookAndFeel (&lookAndFeel);
    graphicEq->useMainWindowColours();
    addAndMakeVisible (*graphicEq);

    settingBox = std::make_unique<OrvSimpleComboBox>();
    // Fills the box before it is shown. The box must exist first, because newSettingAdded writes
    // into it.
    newSettingAdded();
    addAndMakeVisible (*settingBox);

    for (const auto& row : layout())
    {
        if (row.kind == Kind::knob)
        {
            // A knob row whose role is not in knobRoles gets index 0.
            const auto index = [&row]
            {
                for (const auto& k : knobRoles)
                    if (juce::String (row.role) == k.role)
                        return k.knob;
                return 0;
            }();
            knobs[(size_t) index] = std::make_unique<OrvKnobComponent> (row.label);
        }
        else if (row.kind == Kind::windowKnob)
            knobs[grainWindowKnob] = std::make_unique<OrvGrainWindowKnobComponent>();
        else if (row.kind == Kind::textButton)
        {
            for (const auto& b : textButtonRoles)
                if (juce::String (row.role) == b.role)
                    textButtons[(size_t) b.knob] = std::make_unique<OrvTextButton> (row.label, false);
        }
    }
    for (auto index : { colourKnob, grainDelayTimeKnob, grainDelayColourKnob })
        knobs[(size_t) index]->centred = true;

    grainInputButton = std::make_unique<OrvGrainInputButton>();
    for (int j = 0; j < GrainParameters::kNumSteps; ++j)
    {
        tuneSliders[(size_t) j] = std::make_unique<GrainTuneSlider> (engine.getGrainParameters(), *this, j);
        tuneSliders[(size_t) j]->setMouseDragSensitivity (300);
    }
    playModeBox = std::make_unique<OrvSimpleComboBox>();
    playModeBox->addItem ("Normal", 1);
    playModeBox->addItem ("Random", 2);
    drySlider = std::make_unique<ImageSlider>();
    wetSlider = std::make_unique<ImageSlider>();
    duckMeter = std::make_unique<OrvMeterComponent>();
    outputMeter = std::make_unique<OrvMeterComponent>();
    // The look-and-feel hands back a new label, and reset takes ownership of it.
    dryValueLabel.reset (lookAndFeel.createSliderTextBox());
    wetValueLabel.reset (lookAndFeel.createSliderTextBox());
    waveformView = std::make_unique<OrvWaveformView> (engine.getWaveformFeed());

    // Children in the design's stacking order, bottom to top.
    for (const auto& k : knobRoles)
        addChildComponent (*knobs[(size_t) k.knob]);
    addAndMakeVisible (*grainInputButton);
    for (auto& step : tuneSliders)
        addAndMakeVisible (*step);
    addAndMakeVisible (*playModeBox);
    for (auto& button : textButtons)
        addChildComponent (*button);
    addAndMakeVisible (*duckMeter);
    addAndMakeVisible (*drySlider);
    addAndMakeVisible (*wetSlider);
    addAndMakeVisible (*dryValueLabel);
    addAndMakeVisible (*wetValueLabel);
    addAndMakeVisible (*outputMeter);
    addAndMakeVisible (*waveformView);

    for (auto& knob : knobs)
        knob->setVisible (true);
    for (auto& button : textButtons)
        button->setVisible (true);
}

void OrvSubComponent::installCallbacks()
{
    auto& engine = processor.getEngine();

    // The engine flag follows the toggle directly; the constructor reads it back to set the
    // button's opening state.
    keepSettingButton->onClick = [this, &engine] { engine.keepCustomReverbOnLoad = keepSettingButton->getToggleState(); };
    // Does nothing while the button is disabled or when the menu built no editor.
    settingEditorButton->onClick = [this] {
        if (settingEditorButton->isEnabled() && presetMenu != nullptr)
            if (auto* editor = presetMenu->getDelayTimeEditor())
                editor->showOnParent();
    };
    settingBox->onChange = [this] { settingChosen(); };

    // The delay text depends on both the knob's value and the delay sync button, so a change to
    // either one refreshes it.
    knobs[delayKnob]->onValueChange = [this] { knobs[delayKnob]->updateText(); };
    textButtons[delaySyncButton]->onStateChange = [this] { knobs[delayKnob]->updateText(); };
    // A new SEQ value changes which steps are lit.
    knobs[sequenceLengthKnob]->onValueChange = [this] { dimSteps(); };
    textButtons[grainSyncButton]->onStateChange = [this] { updateSyncVisibility(); };
    // These flags tell the engine what preset loads keep. The lock buttons have no parameter and
    // are driven only here.
    textButtons[eqLockButton]->onStateChange = [this, &engine] { engine.keepEqOnLoad = textButtons[eqLockButton]->getToggleState(); };
    textButtons[mixLockButton]->onStateChange = [this, &engine] { engine.keepMixOnLoad = textButtons[mixLockButton]->getToggleState(); };
    // The EQ is disabled while bypassed, and only its area is repainted.
    textButtons[eqBypassButton]->onStateChange = [this] {
        if (graphicEq != nullptr)
            graphicEq->setEnabled (! textButtons[eqBypassButton]->getToggleState());
        repaint (graphicEqBounds);
    };
}

void OrvSubComponent::bindControls()
{
    auto& state = *processor.getParams().treeState;
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;

    for (const auto& row : layout())
    {
        const juce::String id (row.parameterId);
        // Rows with no parameter id, such as the lock buttons and the meters, are skipped, as are
        // ids the parameter set does not have.
        if (id.isEmpty() || processor.getParams().getParameter (id) == nullptr)
            continue;
        auto* component = componentFor (row.role);
        switch (row.kind)
        {
            case Kind::knob:
            case Kind::windowKnob:
            case Kind::grainInput:
            case Kind::grainStep:
            case Kind::fader:
                // The static_cast relies on every row of these kinds mapping to a juce::Slider
                // subclass, and every textButton row to a juce::Button.
                sliderAttachments.push_back (std::make_unique<SliderAttachment> (state, id, *static_cast<juce::Slider*> (component)));
                break;
            case Kind::textButton:
                buttonAttachments.push_back (std::make_unique<ButtonAttachment> (state, id, *static_cast<juce::Button*> (component)));
                break;
            case Kind::comboBox:
                // The play mode box is the only comboBox row.
                playModeAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (state, id, *playModeBox);
                break;
            case Kind::meter:
            case Kind::valueLabel:
            case Kind::iconButton:
            case Kind::settingBox:
            case Kind::waveform:
                break;
        }
    }

    // The label is captured by reference; both labels are members, so they live as long as their
    // attachments. The callback converts the real value to 0 to 1 because getText expects a
    // normalised value.
    const auto textAttachment = [this] (juce::Label& label, const juce::String& id)
    {
        auto* parameter = processor.getParams().getParameter (id);
        auto attachment = std::make_unique<juce::ParameterAttachment> (
            *parameter, [&label, parameter] (float value)
            { label.setText (parameter->getText (parameter->convertTo0to1 (value), 0), juce::dontSendNotification); });
        // Without this first update the labels would stay empty until the parameter moves.
        attachment->sendInitialUpdate();
        return attachment;
    };
    dryTextAttachment = textAttachment (*dryValueLabel, processor.getParams().dryId);
    wetTextAttachment = textAttachment (*wetValueLabel, processor.getParams().wetId);

    // The engine publishes these two texts from its own listener, which a change made on this
    // thread (a preset, a host's restore, an undo) reaches only after the knob has moved and asked
    // for its text: worked out from the knob's value, the text is the one of the value it shows.
    auto& params = processor.getParams();
    auto* delaySync = params.getParameter (params.delaySyncId);
    // The knob's value is squared before the lookup, so a knob at 0.5 asks for the text of 0.25.
    // Sync counts as on when the parameter's normalised value is above 0.5.
    knobs[delayKnob]->textFromValueFunction = [delaySync] (double value)
    {
        const auto v = (float) value;
        return juce::String (ReverbEngine::delayTimeTextFor (v * v, delaySync->getValue() > 0.5f).text);
    };
    knobs[grainSyncTimeKnob]->textFromValueFunction = [] (double value)
    { return juce::String (ReverbEngine::grainSyncTimeTextFor ((float) value)); };
    // Refreshed now, so both texts show before any value changes.
    for (auto index : { delayKnob, grainSyncTimeKnob })
        knobs[(size_t) index]->updateText();
}

//==============================================================================
void OrvSubComponent::createPanels()
{
    // Reads the bypass button's state, which the button attachment has already set from the
    // parameter.
    graphicEq->setEnabled (! textButtons[eqBypassButton]->getToggleState());

    // The content serves as the menu's parent, colour listener and setting listener, so the menu
    // builds both panels. The theme lambda returns whatever theme the content holds at the time it
    // is called.
    presetMenu = std::make_unique<OrvPresetPopupMenu> (processor, *this, *this, [this] { return theme; }, this);
    if (auto* editor = presetMenu->getDelayTimeEditor())
        editor->onShowingChanged = [this] (bool shown)
        {
            // The editor covers the strip, and the timer has nothing to show meanwhile.
            delayEditorShown = shown;
            waveformView->setVisible (! shown);
        };

    // The toolbar covers the whole content, taking clicks only on its own children: added last,
    // so it lies on top.
    toolbar = std::make_unique<ToolbarComponent> (processor, processor.getProperties(), lookAndFeel, *presetMenu);
    toolbar->setLookAndFeel (&lookAndFeel);
    addAndMakeVisible (*toolbar);
    // The browser is handed over together with the function that shows it over its parent.
    toolbar->setBrowserWindow (std::make_unique<OrvPresetBrowserComponent> (*toolbar, processor, processor.getProperties(),
                                                                            processor.getPresetsFolder()),
                               [] (juce::Component& window) { static_cast<OrvPresetBrowserComponent&> (window).showOverParent(); });
}

// Every child gets its design-size bounds, whatever the content's size. Members that do not exist
// yet are skipped, which is what happens in the call that setSize makes in the constructor.
void OrvSubComponent::resized()
{
    for (const auto& row : layout())
        if (auto* component = componentFor (row.role))
            component->setBounds (row.bounds());
    if (graphicEq != nullptr)
        graphicEq->setBounds (graphicEqBounds);
    if (presetMenu != nullptr)
    {
        if (auto* dialog = presetMenu->getColourDialog())
            dialog->setBounds ((getWidth() - 500) / 2, (getHeight() - 400) / 2, 500, 400);
        if (auto* editor = presetMenu->getDelayTimeEditor())
            editor->setBounds (0, 44, getWidth(), getHeight() - 44);
    }
    if (toolbar != nullptr)
    {
        toolbar->barX = 10;
        toolbar->barWidth = 460.0f;
        toolbar->setBounds (getLocalBounds());
    }
    if (splashScreen != nullptr)
        splashScreen->setBounds (getLocalBounds());
}

void OrvSubComponent::dimSteps()
{
    // Step j is lit when the SEQ value is at least j. For example, a value of 3 lights steps 0 to
    // 3, and steps 4 to 15 take stepOutsideAlpha.
    const auto length = knobs[sequenceLengthKnob]->getValue();
    for (int j = 0; j < GrainParameters::kNumSteps; ++j)
    {
        auto& step = *tuneSliders[(size_t) j];
        // While the grains cannot be heard the steps keep the section's dim, whatever SEQ says.
        step.setAlpha (grainAlpha == dimmedAlpha ? dimmedAlpha : length >= j ? 1.0f : stepOutsideAlpha);
        step.repaint();
    }
}

void OrvSubComponent::updateSyncVisibility()
{
    // TIME and DENSITY share one place in the layout. SYNC shows TIME and MIDI TRIG and hides
    // DENSITY; otherwise it is the other way round.
    const auto sync = textButtons[grainSyncButton]->getToggleState();
    knobs[grainSyncTimeKnob]->setVisible (sync);
    knobs[grainDensityKnob]->setVisible (! sync);
    textButtons[midiTriggerButton]->setVisible (sync);
}

std::vector<juce::Component*> OrvSubComponent::grainSectionControls() const
{
    // The controls applyGrainDimming fades together; the steps are among them, and dimSteps then
    // refines them.
    std::vector<juce::Component*> controls;
    for (auto index : { grainSizeKnob, grainDensityKnob, grainSyncTimeKnob, grainDetuneKnob, grainWindowKnob, diffuseKnob,
                        diffuseFeedbackKnob, sequenceLengthKnob, grainDelayColourKnob, grainDelayTimeKnob, grainDelayFeedbackKnob })
        controls.push_back (knobs[(size_t) index].get());
    for (auto& step : tuneSliders)
        controls.push_back (step.get());
    controls.push_back (playModeBox.get());
    controls.push_back (textButtons[grainSyncButton].get());
    controls.push_back (textButtons[midiTriggerButton].get());
    return controls;
}

float OrvSubComponent::grainSectionAlpha() const
{
    const auto& grain = processor.getEngine().getGrainParameters();
    // The grains count as audible when grainInput is 2 or the grain mix is above zero; otherwise
    // the section is dimmed.
    return grain.grainInput.load() == 2 || grain.grainReverbMix.load() > 0.0f ? 1.0f : dimmedAlpha;
}

void OrvSubComponent::applyGrainDimming (float target)
{
    // Only a change of the target does anything: the framework keeps alpha in a byte, so comparing
    // with what a component reports would never match 0.5 and repaint on every tick.
    if (target == grainAlpha)
        return;
    grainAlpha = target;
    for (auto* control : grainSectionControls())
        control->setAlpha (target);
    // The loop gave every step full alpha, so dimSteps puts back the dimming of steps past the SEQ
    // length.
    if (target == 1.0f)
        dimSteps();
    // The area covers the GRAIN SETTINGS bar, which paintSectionTitles also draws dimmed.
    repaint (grainSectionArea());
}

//==============================================================================
void OrvSubComponent::tick()
{
    // Changes made elsewhere: a band or the decibel range moved by the host or a preset, a new
    // preset name.
    graphicEq->refreshIfChanged();
    toolbar->getPresetBar().refreshName();

    // The delay-network editor covers everything else the tick would refresh.
    if (delayEditorShown)
        return;
    auto& engine = processor.getEngine();

    waveformView->drainFeed();
    for (auto& step : tuneSliders)
        step->pollTrigger();

    const auto left = engine.outputLevelLeft.load();
    // Raises low levels: a level of 0.5 shows as 1 − 0.5³ = 0.875. Only the left channel feeds the
    // meter.
    const auto shaped = 1.0f - std::pow (1.0f - left, 3.0f);
    // Repaints only when the value changes, so a steady level costs nothing.
    if (outputMeter->level != shaped)
    {
        outputMeter->level = shaped;
        outputMeter->repaint();
    }
    const auto ducking = engine.gainReductionMeter.load();
    if (duckMeter->level != ducking)
    {
        duckMeter->level = ducking;
        duckMeter->repaint();
    }

    // The counter stays within 0 to ticksPerSlowPass − 1, so this pass runs on the first tick and
    // then once every ticksPerSlowPass ticks.
    if (tickCounter % ticksPerSlowPass == 0)
    {
        // These texts follow the host tempo, which changes without any value changing.
        for (auto index : { grainSyncTimeKnob, grainDensityKnob, delayKnob })
            knobs[(size_t) index]->updateText();

        const auto trackColour = processor.getTrackColour();
        // Re-applying the current theme is how a new track colour reaches the tint.
        if (trackColour != lastTrackColour)
        {
            lastTrackColour = trackColour;
            takeTrackColour = processor.getProperties().getSetting (orv::takeTrackColourKey, "false") == "true";
            colourChanged (theme);
        }
    }
    tickCounter = (tickCounter + 1) % ticksPerSlowPass;

    applyGrainDimming (grainSectionAlpha());
}

void OrvSubComponent::colourChanged (orv::ColourTheme newTheme)
{
    theme = newTheme;
    // A theme with fewer than four entries gives 0, transparent black, for each missing one.
    const auto entry = [&newTheme] (int i) { return juce::Colour ((juce::uint32) (i < newTheme.size() ? newTheme[i] : 0)); };
    const auto c0 = entry (0), c1 = entry (1), c2 = entry (2), c3 = entry (3);

    // The option is read with every application, so switching it in the context menu shows at
    // once; the tint is the track colour the host gives now.
    takeTrackColour = processor.getProperties().getSetting (orv::takeTrackColourKey, "false") == "true";
    auto base = c0;
    if (takeTrackColour)
    {
        const auto trackColour = processor.getTrackColour();
        const auto track = trackColour != 0 ? juce::Colour (trackColour) : c0;
        // The track colour keeps the hue of the host's colour but takes the theme background's
        // brightness and a fixed saturation of 0.5. A track colour of 0 falls back to the theme's
        // own background.
        base = track.withBrightness (c0.getBrightness()).withSaturation (0.5f);
    }

    lookAndFeel.setColour (OrvColourIds::backgroundColourId, base);
    lookAndFeel.setColour (OrvColourIds::textColourId, c1);
    lookAndFeel.setColour (OrvColourIds::accent1ColourId, c2);
    lookAndFeel.setColour (OrvColourIds::accent2ColourId, c3);
    // Light backgrounds get a grey panel pulled toward the text colour; dark ones get a near-black
    // panel tinted slightly by the background.
    lookAndFeel.setColour (OrvColourIds::panelColourId, base.getBrightness() > 0.5f
                                                            ? juce::Colour (0xff282828).interpolatedWith (c1, 0.3f)
                                                            : juce::Colour (0xff202020).interpolatedWith (base, 0.1f).withSaturation (0.2f));
    lookAndFeel.setColour (juce::Label::textColourId, c1);
    lookAndFeel.setColour (juce::TextEditor::textColourId, c1);
    lookAndFeel.setColour (juce::TextEditor::backgroundColourId, base.interpolatedWith (c1, 0.1f));
    lookAndFeel.setColour (juce::TextEditor::highlightedTextColourId, c1);
    lookAndFeel.setColour (juce::TextEditor::highlightColourId, juce::Colour (c1.getRed(), c1.getGreen(), c1.getBlue(), (juce::uint8) 0x1a));

    // The content uses the look-and-feel just updated, so this finds the new text colour.
    const auto text = findColour (OrvColourIds::textColourId);
    for (auto* child : getChildren())
    {
        // The value labels keep their own faint text and no outline, whatever the theme's text
        // colour.
        if (child == dryValueLabel.get() || child == wetValueLabel.get())
        {
            child->setColour (juce::Label::textColourId, text.withAlpha ((juce::uint8) 0x66));
            child->setColour (juce::Label::outlineColourId, juce::Colour (0x00000000));
            continue;
        }
        // Setting a colour runs the child's colourChanged, which rebuilds its glows; a theme that
        // keeps the text colour must still reach them.
        if (child->findColour (juce::Label::textColourId) == c1 && child->isColourSpecified (juce::Label::textColourId))
            child->colourChanged();
        else
            child->setColour (juce::Label::textColourId, c1);
        child->repaint();
    }
    grainInputButton->colourChanged();

    const auto background = findColour (OrvColourIds::backgroundColourId);
    const auto iconColour = background.interpolatedWith (text, 0.8f);
    // The icon colour lies 80% of the way from background to text.
    for (auto* button : { keepSettingButton.get(), settingEditorButton.get() })
        button->setIconColours (iconColour);
    keepSettingButton->setOnColour (findColour (OrvColourIds::accent2ColourId).interpolatedWith (text, 0.4f));
    settingEditorButton->setOnColour (iconColour.brighter (0.4f));

    // Not the view's resized(): that would also empty the strip, and the track-colour poll
    // re-applies the theme shortly after every opening.
    waveformView->themeChanged();

    // The gradient runs from (50, 50) to 200 px left of the right edge and 50 px above the bottom.
    // Its middle is a slightly brighter shade of the background.
    backgroundGradient = juce::ColourGradient (background, 50.0f, 50.0f, background, (float) getWidth() - 200.0f, (float) getHeight() - 50.0f, false);
    backgroundGradient.addColour (0.5, background.brighter (0.1f));
    // The shell fills the margins of a window off the design's aspect ratio with this background.
    if (auto* shell = getParentComponent())
        shell->repaint();
    else
        repaint();
}

//==============================================================================
void OrvSubComponent::newSettingAdded()
{
    // The list is rebuilt from scratch on each call, so files removed from the folder drop out.
    settingFiles.clear();
    const juce::File folder (processor.getPresetsFolder());
    // Hidden files too: a file named only by its extension stays in the list, unnamed in the box.
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, orv::customSettingFileWildcard, juce::File::FollowSymlinks::no))
        settingFiles.add (file);
    // Natural order, so a name ending in 2 sorts before one ending in 10.
    std::sort (settingFiles.begin(), settingFiles.end(),
               [] (const juce::File& a, const juce::File& b) { return a.getFileName().compareNatural (b.getFileName(), false) < 0; });

    const auto name = processor.getEngine().getMainCore().getCustomSetting().name;
    settingBox->clear (juce::dontSendNotification);
    // Item 1 is always the setting the main core runs now, marked " (M)".
    settingBox->addItem (name + " (M)", 1);
    for (int i = 0; i < settingFiles.size(); ++i)
    {
        const auto itemName = settingNameOf (settingFiles[i]);
        if (itemName.isNotEmpty())
            settingBox->addItem (itemName, i + 2);
    }
    // Selects without a notification, so settingChosen does not run from this.
    settingBox->setSelectedId (1, juce::dontSendNotification);
}

void OrvSubComponent::settingChosen()
{
    // Items carry their file's place in the list as id - 2; names that are skipped leave gaps.
    const auto id = settingBox->getSelectedId();
    // Item 1, the running setting, and ids past the list change nothing.
    if (id < 2 || id - 2 >= settingFiles.size())
        return;
    const auto file = settingFiles[id - 2];
    const auto document = orv::parseXmlFile (file);
    // A file that does not parse leaves the running setting as it is.
    if (document == nullptr)
        return;

    auto& core = processor.getEngine().getMainCore();
    // The file is read into a copy of the running setting, which is dropped when the read fails.
    auto setting = core.getCustomSetting();
    if (! readCustomReverbSettingXml (*document, setting))
        return;
    setting.name = settingNameOf (file);
    // A copy goes to the core whole; the audio thread takes it at its next sample.
    core.setCustomSetting (setting);
    core.setCustomSettingName (setting.name);
    core.requestRebuild();
    // The host is told so it stores the new state.
    processor.tellHostStateChanged();
}

// The message text is ignored; any message causes the same refresh.
void OrvSubComponent::actionListenerCallback (const juce::String&)
{
    // What the tick would catch up with only while the host shows the editor: a preset's name and
    // whether its grains can be heard show with its values.
    toolbar->getPresetBar().refreshName();
    applyGrainDimming (grainSectionAlpha());

    // Rebuilding the list also puts the selection back on item 1.
    newSettingAdded();
    if (presetMenu != nullptr)
        if (auto* editor = presetMenu->getDelayTimeEditor())
            editor->reloadRunningSetting();
}

void OrvSubComponent::resetAllNotes()
{
    for (auto& step : tuneSliders)
        step->setValue (0.0, juce::sendNotificationAsync);
}

void OrvSubComponent::randomAllNotes()
{
    for (auto& step : tuneSliders)
    {
        // The seed advances by multiplying with wraparound in 32 bits, so each step keeps its own
        // sequence.
        step->randomSeed = (int) ((juce::uint32) step->randomSeed * 16807u);
        // A 32-bit seed times this factor stays between −1 and 1. After scaling by 24.5 and
        // truncating toward zero, the value is a whole number from −24 to 24.
        const auto value = std::trunc ((double) ((float) step->randomSeed * 4.656612873e-10f) * 24.5);
        step->setValue (value, juce::sendNotificationAsync);
    }
}

void OrvSubComponent::mouseDown (const juce::MouseEvent& e)
{
    // Only clicks that reach the content itself, not its children, within the bottom
    // splashStripHeight pixels, open the splash.
    if (e.getPosition().y > getHeight() - splashStripHeight)
        splashScreen->showOn();
}

//==============================================================================
void OrvSubComponent::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    const auto background = findColour (OrvColourIds::backgroundColourId);
    const auto text = findColour (OrvColourIds::textColourId);
    const juce::Colour dark (0xff121212);

    g.setGradientFill (backgroundGradient);
    g.fillRect (0, 0, w, h);

    g.setColour (background.interpolatedWith (dark, 0.2f));
    // The top band ends at y 157, where the dividing line is drawn below.
    g.fillRect (0, 0, w, 157);
    g.setColour (background.interpolatedWith (dark, 0.25f));
    // The EQ band runs from 20 px above the EQ to 20 px below it: y 644 to 1000 at the design
    // size.
    g.fillRect (0, graphicEqBounds.getY() - 20, w, graphicEqBounds.getHeight() + 40);
    g.setColour (dark);
    // A dark strip fills the top 42 px.
    g.fillRect (0, 0, w, 42);
    if (w > 0)
    {
        g.setColour (juce::Colour (0x44676767));
        g.fillRect (0, 157, w, 1);
        g.setColour (juce::Colour (0x44888888));
        g.fillRect (0, graphicEqBounds.getY() - 20, w, 1);
    }

    paintMeterScale (g);
    paintSectionTitles (g);

    const auto dry = drySlider->getBounds(), wet = wetSlider->getBounds();
    drawKnobLabel (g, "DRY", { dry.getX(), dry.getBottom() - 10, dry.getWidth(), 20 }, *this);
    // Both labels sit 10 px above the dry fader's bottom edge.
    drawKnobLabel (g, "WET", { wet.getX(), dry.getBottom() - 10, dry.getWidth(), 20 }, *this);

    const auto titleLeft = waveformView->getRight();
    g.setColour (text.withAlpha ((juce::uint8) 0xcc));
    g.setFont (getOrvFont (100.0f, juce::Font::bold, "title"));
    // The title box starts at the waveform's right edge, 830 at the design size, and spans y 40 to
    // 157.
    g.drawFittedText ("ORV-NIMBRA", { titleLeft, 40, w - titleLeft, 117 }, juce::Justification::centred, 2, 0.0f);

    if (backgroundTexture.isValid())
    {
        // The texture is drawn last, at 0.8 opacity, over everything painted here; children paint
        // after it.
        g.setTiledImageFill (backgroundTexture, 0, 0, 0.8f);
        g.fillAll();
    }
}

juce::Font OrvSubComponent::meterScaleFont()
{
    return getOrvFont (10.0f, juce::Font::bold, "arial");
}

std::vector<OrvSubComponent::ScaleLabel> OrvSubComponent::meterScaleLabels() const
{
    // The labels stand outside the caps' path and the shadow they cast, on the left of the dry
    // fader's and the right of the wet fader's: wherever a fader stands, its cap hides none of
    // them (at 0 dB, where DRY opens, it hid the "dB" of "0dB").
    const auto dry = drySlider->getBounds();
    const auto leftEnd = dry.getX() + (int) std::floor (drySlider->getCapShadowBounds (1.0).getX()) - 1;
    const auto rightStart = wetSlider->getX() + (int) std::ceil (wetSlider->getCapShadowBounds (1.0).getRight()) + 1;
    // At the design fader height of 278 the step is 21 px. The labels then stand at y 234, 339 and
    // 444, each 16 high, so each ends exactly where paintMeterScale draws its bright line.
    const auto step = (float) (dry.getHeight() - 68) * 0.1f;
    std::vector<ScaleLabel> labels;
    for (int i = 0; i <= 10; i += 5)
    {
        const auto y = dry.getY() + 22 + (int) std::floor ((float) i * step);
        const juce::String text = i == 0 ? "0dB" : i == 5 ? "-14dB" : "-INF";
        // Each mark gets two labels: one ending left of the dry cap's shadow, one starting right
        // of the wet cap's shadow.
        labels.push_back ({ text, { leftEnd - kScaleLabelWidth, y, kScaleLabelWidth, 16 }, juce::Justification::centredRight });
        labels.push_back ({ text, { rightStart, y, kScaleLabelWidth, 16 }, juce::Justification::centredLeft });
    }
    return labels;
}

void OrvSubComponent::paintMeterScale (juce::Graphics& g)
{
    const auto dry = drySlider->getBounds();
    const auto x0 = dry.getX() + 4;
    // At the design size the lines run from 1122, 156 px across both faders.
    const auto width = wetSlider->getRight() - dry.getX() - 8;
    const auto step = (float) (dry.getHeight() - 68) * 0.1f;
    const auto text = findColour (OrvColourIds::textColourId);
    for (int i = 0; i <= 10; ++i)
    {
        const auto y = (int) std::floor ((float) i * step);
        // Eleven lines, one per step. Marks 0, 5 and 10 are brighter and two pixels thick, and
        // only those have labels.
        g.setColour (text.withAlpha ((juce::uint8) (i % 5 != 0 ? 0x4c : 0xcc)));
        g.fillRect (x0, dry.getY() + 38 + y, width, 1);
        if (i % 5 == 0)
            g.fillRect (x0, dry.getY() + 39 + y, width, 1);
    }

    g.setColour (text.withAlpha ((juce::uint8) 0xcc));
    g.setFont (meterScaleFont());
    for (const auto& label : meterScaleLabels())
        g.drawText (label.text, label.box, label.justification, true);
}

void OrvSubComponent::paintSectionTitles (juce::Graphics& g)
{
    // The framework's default typeface name, which the look-and-feel maps onto the embedded face.
    juce::Font font (juce::FontOptions (titlePointHeight, juce::Font::bold));
    // Sets the size as a point height, the measure the constant gives.
    font.setPointHeight (titlePointHeight);
    g.setFont (font);
    for (const auto& title : sectionTitles)
    {
        const auto* anchor = componentFor (title.anchor);
        const auto bar = title.bar;
        // Each bar takes its colours from its anchor's component, so every anchor must resolve to
        // one.
        const auto background = anchor->findColour (OrvColourIds::backgroundColourId);
        const auto text = anchor->findColour (OrvColourIds::textColourId);
        auto barColour = background.interpolatedWith (text, 0.8f);
        const bool dimmed = juce::String (title.title) == "GRAIN SETTINGS" && ! isGrainSectionActive();
        // A dimmed section's bar drops to half alpha; otherwise it keeps the text colour's alpha.
        barColour = barColour.withAlpha (dimmed ? (juce::uint8) 0x80 : text.getAlpha());
        g.setColour (barColour);
        g.fillRect (bar);
        // The title text is drawn in the background colour, cut out of the lighter bar.
        g.setColour (background);
        g.drawText (title.title, bar, juce::Justification::centred, true);
    }
}
