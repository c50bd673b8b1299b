/*
 * Exercises the main editor window against a live processor. A hand-written design table gives
 * every control's role, class, label, parameter and bounds, and is compared with OrvSubComponent's
 * own layout table. Other tests drive parameters from the host side and controls from the UI side,
 * and step the content's timer by calling tick() directly. They check visibility rules, meters,
 * themes, setting files, the waveform feed and state round-trips. MainWindow wraps EditorFixture
 * and opens the editor on first use, so settings and parameters can be set before the window
 * exists. The OnScreen tests put the editor in a real desktop window and send pointer events
 * through its peer.
 */
#include "EditorTestSupport.h"

#include "core/CustomReverbSettingXml.h"
#include "core/OrvConstants.h"
#include "uikit/OrvColourIds.h"
#include "editor/OrvColourThemeText.h"
#include "editor/OrvGrainWindowKnobComponent.h"
#include "editor/OrvPresetPopupMenu.h"
#include "uikit/widgets/ImageSlider.h"
#include "uikit/widgets/OrvKnobComponent.h"
#include "uikit/widgets/OrvTextButton.h"
#include "support/X11Desktop.h"

#include <gtest/gtest.h>

#include <typeinfo>

namespace
{
// Each enumerator stands for one control class a design row can demand; isOfClass turns it into a
// dynamic_cast check.
enum class Class
{
    knob,
    windowKnob,
    grainInput,
    step,
    combo,
    textButton,
    fader,
    meter,
    label,
    icon,
    waveform
};

// role is the key that componentFor and rowFor look up. label is the expected knob label or button
// text. parameterId is empty for unbound controls. bounds are in the content's own pixels at
// design size.
struct Row
{
    const char* role;
    Class kind;
    const char* label;
    const char* parameterId;
    juce::Rectangle<int> bounds;
};

// The main window as the design draws it, written out apart from the code's own table.
std::vector<Row> designRows()
{
    // TIME shares DENSITY's bounds because only one of the two is shown at a time. Role and
    // parameter id are independent: COLOR binds "detune" while DETUNE binds "graindetune".
    std::vector<Row> rows {
        { "G-SIZE", Class::knob, "G-SIZE", "grainsize", { 30, 400, 82, 104 } },
        { "DENSITY", Class::knob, "DENSITY", "graindensity", { 112, 400, 82, 104 } },
        { "DETUNE", Class::knob, "DETUNE", "graindetune", { 194, 400, 82, 104 } },
        { "SHAPE", Class::windowKnob, "SHAPE", "grainwindow", { 276, 400, 82, 104 } },
        { "BITS", Class::knob, "BITS", "bits", { 770, 234, 82, 104 } },
        { "SR", Class::knob, "SR", "samplerate", { 852, 234, 82, 104 } },
        { "SIZE", Class::knob, "SIZE", "size", { 30, 208, 115, 130 } },
        { "DELAY", Class::knob, "DELAY", "delay", { 145, 208, 115, 130 } },
        { "DUCK", Class::knob, "DUCK", "ducking", { 1026, 234, 82, 104 } },
        { "TIME", Class::knob, "TIME", "grainsynctime", { 112, 400, 82, 104 } },
        { "FDBK", Class::knob, "FDBK", "diffusefeedback", { 440, 400, 82, 104 } },
        { "grain input", Class::grainInput, "", "graininput", { 500, 208, 155, 130 } },
        { "DIFFUSE", Class::knob, "DIFFUSE", "diffuse", { 358, 400, 82, 104 } },
        { "GATE", Class::knob, "GATE", "gate", { 375, 208, 115, 130 } },
        { "COLOR", Class::knob, "COLOR", "detune", { 260, 208, 115, 130 } },
        { "STEREO", Class::knob, "STEREO", "stereo", { 944, 234, 82, 104 } },
        { "D-FDBK", Class::knob, "D-FDBK", "graindelayfeedback", { 276, 520, 82, 104 } },
        { "D-TIME", Class::knob, "D-TIME", "graindelaytimefactor", { 194, 520, 82, 104 } },
        { "D-CLR", Class::knob, "D-CLR", "graindelaycolor", { 112, 520, 82, 104 } },
        { "SEQ", Class::knob, "SEQ", "grainsequencelength", { 30, 520, 82, 104 } },
        { "play mode", Class::combo, "", "grainplaymode", { 368, 550, 140, 34 } },
        { "SIDECHAIN", Class::textButton, "SIDECHAIN", "sidechain", { 133, 105, 208, 36 } },
        { "BYPASS", Class::textButton, "BYPASS", "bypass", { 1119, 550, 162, 34 } },
        { "FREEZE", Class::textButton, "FREEZE", "freeze", { 30, 105, 103, 36 } },
        { "S", Class::textButton, "S", "delaysync", { 236, 208, 34, 34 } },
        { "EQ LOCK", Class::textButton, "LOCK", "", { 1119, 664, 162, 31 } },
        { "EQ BYPASS", Class::textButton, "BYPASS", "eqbypass", { 957, 664, 162, 31 } },
        { "MIDI TRIG", Class::textButton, "MIDI TRIG", "grainmiditrigger", { 368, 585, 140, 34 } },
        { "SYNC", Class::textButton, "SYNC", "grainsync", { 368, 515, 140, 34 } },
        { "G-MIX", Class::knob, "G-MIX", "grainreverbmix", { 645, 208, 115, 130 } },
        { "duck meter", Class::meter, "", "", { 1026, 209, 84, 20 } },
        { "dry fader", Class::fader, "", "dry", { 1118, 212, 82, 278 } },
        { "wet fader", Class::fader, "", "wet", { 1200, 212, 82, 278 } },
        { "WET SOLO", Class::textButton, "WET SOLO", "wetSolo", { 1119, 585, 162, 34 } },
        { "MIX LOCK", Class::textButton, "LOCK", "", { 1119, 515, 162, 34 } },
        { "dry value", Class::label, "", "dry", { 1118, 208, 82, 22 } },
        { "wet value", Class::label, "", "wet", { 1200, 208, 82, 22 } },
        { "keep setting", Class::icon, "", "", { 310, 61, 33, 33 } },
        { "setting editor", Class::icon, "", "", { 277, 61, 33, 33 } },
        { "setting box", Class::combo, "", "", { 30, 56, 247, 44 } },
        { "waveform", Class::waveform, "", "", { 350, 56, 480, 86 } },
        { "output meter", Class::meter, "", "", { 1098, 8, 200, 24 } },
    };
    // Sixteen step sliders start at x 534 and move 36 px each, so step 15 sits at 534 + 15 × 36 =
    // 1074 and ends at 1108.
    for (int j = 0; j < 16; ++j)
    {
        // Static because each row keeps only a raw UTF-8 pointer into these strings, which must
        // stay valid after designRows returns.
        static juce::StringArray ids, roles;
        ids.add ("grainTune" + juce::String (j));
        roles.add ("step " + juce::String (j));
        rows.push_back ({ roles[j].toRawUTF8(), Class::step, "", ids[j].toRawUTF8(), { 534 + 36 * j, 408, 34, 206 } });
    }
    return rows;
}

bool isOfClass (juce::Component* c, Class kind)
{
    switch (kind)
    {
        // A plain knob must also fail the cast to OrvGrainWindowKnobComponent, so the SHAPE
        // control cannot pass as an ordinary knob.
        case Class::knob: return dynamic_cast<OrvKnobComponent*> (c) != nullptr && dynamic_cast<OrvGrainWindowKnobComponent*> (c) == nullptr;
        case Class::windowKnob: return dynamic_cast<OrvGrainWindowKnobComponent*> (c) != nullptr;
        case Class::grainInput: return dynamic_cast<OrvGrainInputButton*> (c) != nullptr;
        case Class::step: return dynamic_cast<GrainTuneSlider*> (c) != nullptr;
        case Class::combo: return dynamic_cast<OrvSimpleComboBox*> (c) != nullptr;
        case Class::textButton: return dynamic_cast<OrvTextButton*> (c) != nullptr;
        case Class::fader: return dynamic_cast<ImageSlider*> (c) != nullptr;
        case Class::meter: return dynamic_cast<OrvMeterComponent*> (c) != nullptr;
        case Class::label: return dynamic_cast<juce::Label*> (c) != nullptr;
        case Class::icon: return dynamic_cast<OrvIconButtonComponent*> (c) != nullptr;
        case Class::waveform: return dynamic_cast<OrvWaveformView*> (c) != nullptr;
    }
    // Reached only for a Class value outside the enumerators.
    return false;
}

// Knobs report their label member and buttons their button text; anything else gives an empty
// string, matching the empty label column of those rows.
juce::String labelOf (juce::Component* c)
{
    if (auto* knob = dynamic_cast<OrvKnobComponent*> (c))
        return knob->label;
    if (auto* button = dynamic_cast<juce::Button*> (c))
        return button->getButtonText();
    return {};
}

struct MainWindow : EditorFixture
{
    // "1.0" is the scale string EditorFixture is built with; other tests pass "0.6" or "1.5".
    MainWindow() : EditorFixture ("1.0") {}

    // Opens the editor on first use, so anything set before the first call is what the window sees
    // when it is built.
    OrvSubComponent& content()
    {
        if (editor == nullptr)
            open();
        return editor->getContent();
    }

    // The id must name an existing parameter; the returned pointer is dereferenced without a
    // check.
    juce::RangedAudioParameter& parameter (const juce::String& id) { return *processor->getParams().getParameter (id); }
    // The role must exist and its component must be a T, or the reference is bound through a null
    // pointer.
    template <typename T>
    T& control (const juce::String& role) { return *dynamic_cast<T*> (content().componentFor (role)); }
};
} // namespace

TEST (MainWindow, EveryControlOfTheDesignIsThereBoundAndInPlace)
{
    MainWindow w;
    auto& content = w.content();
    const auto rows = designRows();
    // Equal sizes mean the layout table holds no control that the design lacks, and the reverse.
    EXPECT_EQ (rows.size(), OrvSubComponent::layout().size());
    for (const auto& row : rows)
    {
        auto* c = content.componentFor (row.role);
        ASSERT_NE (c, nullptr) << row.role;
        EXPECT_TRUE (isOfClass (c, row.kind)) << row.role;
        // Every control must be a direct child of the content, so its bounds are in content
        // coordinates like the design's.
        EXPECT_EQ (c->getParentComponent(), &content) << row.role;
        EXPECT_EQ (c->getBounds(), row.bounds) << row.role;
        EXPECT_EQ (labelOf (c), juce::String (row.label)) << row.role;
        // The layout table's binding is compared, so unbound rows must have an empty id there too.
        EXPECT_EQ (juce::String (OrvSubComponent::rowFor (row.role).parameterId), juce::String (row.parameterId)) << row.role;
        if (juce::String (row.parameterId).isNotEmpty())
            EXPECT_NE (w.processor->getParams().getParameter (row.parameterId), nullptr) << row.role;
    }
    // Step ids come from the processor's own naming function, so the table and the parameter set
    // agree on every step.
    for (int j = 0; j < 16; ++j)
        EXPECT_EQ (juce::String (OrvSubComponent::rowFor ("step " + juce::String (j)).parameterId), w.processor->getParams().grainTuneId (j));
}

TEST (MainWindow, TheTableKeepsTheDesignsRelativeRules)
{
    // Reads only the static layout table; no editor is opened.
    const auto b = [] (const char* role) { return OrvSubComponent::rowFor (role).bounds(); };
    // Knob rows step by 82, STEREO 92 right of SR.
    EXPECT_EQ (b ("DENSITY").getX() - b ("G-SIZE").getX(), 82);
    EXPECT_EQ (b ("DETUNE").getX() - b ("DENSITY").getX(), 82);
    EXPECT_EQ (b ("SR").getX() - b ("BITS").getX(), 82);
    EXPECT_EQ (b ("STEREO").getX() - b ("SR").getX(), 92);
    EXPECT_EQ (b ("DUCK").getX() - b ("STEREO").getX(), 82);
    // Steps: 12 right of FDBK, 8 below its top, 36 apart.
    EXPECT_EQ (b ("step 0").getX(), b ("FDBK").getRight() + 12);
    // FDBK ends at 440 + 82 = 522, so step 0 must start at 534 and at 400 + 8 = 408.
    EXPECT_EQ (b ("step 0").getY(), b ("FDBK").getY() + 8);
    for (int j = 1; j < 16; ++j)
        EXPECT_EQ (b (("step " + juce::String (j)).toRawUTF8()).getX() - b (("step " + juce::String (j - 1)).toRawUTF8()).getX(), 36);
    // SYNC 1 above and MIDI TRIG 1 below the play mode box.
    EXPECT_EQ (b ("SYNC").getBottom(), b ("play mode").getY() - 1);
    // The play mode box spans 550 to 584, so SYNC (515 + 34) ends at 549 and MIDI TRIG starts at
    // 585.
    EXPECT_EQ (b ("MIDI TRIG").getY(), b ("play mode").getBottom() + 1);
    // The mix column.
    EXPECT_EQ (b ("MIX LOCK").getY(), b ("SYNC").getY());
    EXPECT_EQ (b ("MIX LOCK").getX(), b ("dry fader").getX() + 1);
    // MIX LOCK ends at 549, so BYPASS starts at 550 and WET SOLO at 550 + 34 + 1 = 585.
    EXPECT_EQ (b ("BYPASS").getY(), b ("MIX LOCK").getBottom() + 1);
    EXPECT_EQ (b ("WET SOLO").getY(), b ("BYPASS").getBottom() + 1);
    // EQ buttons on the graphic EQ's top, the bypass left of the lock.
    EXPECT_EQ (b ("EQ LOCK").getY(), 664);
    EXPECT_EQ (b ("EQ LOCK").getWidth(), b ("MIX LOCK").getWidth());
    // EQ BYPASS ends at 957 + 162 = 1119, exactly where EQ LOCK begins.
    EXPECT_EQ (b ("EQ BYPASS").getRight(), b ("EQ LOCK").getX());
    // The ducking meter above DUCK, the value labels above the faders.
    EXPECT_EQ (b ("duck meter").getY(), b ("DUCK").getY() - 25);
    // DUCK starts at 234, so the meter sits at 209 and is 84 px wide against DUCK's 82.
    EXPECT_EQ (b ("duck meter").getWidth(), b ("DUCK").getWidth() + 2);
    // The dry fader starts at 212, so its value label starts 4 px higher at 208.
    EXPECT_EQ (b ("dry value").getY(), b ("dry fader").getY() - 4);
}

TEST (MainWindow, VisibleControlsLieInsideTheWindowAtEveryScale)
{
    for (const auto* scale : { "0.6", "1.0", "1.5" })
    {
        EditorFixture fixture (scale);
        auto& editor = fixture.open();
        auto& content = editor.getContent();
        // Counts the shown controls, so the check at the end catches any control hidden or shown
        // when it should not be.
        int visible = 0;
        for (const auto& row : OrvSubComponent::layout())
        {
            auto* c = content.componentFor (row.role);
            ASSERT_NE (c, nullptr);
            if (! c->isVisible())
                continue;
            ++visible;
            // getLocalArea applies the scaling between content and editor, so this is the
            // control's area in window pixels at that scale.
            const auto inWindow = editor.getLocalArea (c, c->getLocalBounds());
            EXPECT_TRUE (editor.getLocalBounds().contains (inWindow)) << scale << " " << row.role << " " << inWindow.toString();
        }
        EXPECT_EQ (visible, (int) OrvSubComponent::layout().size() - 2) << scale; // TIME or DENSITY, and MIDI TRIG when not synced
    }
}

// The state at opening, a flip and a flip back are all checked, covering both the value read when
// the window is built and later host changes.
TEST (MainWindow, SyncShowsTimeAndMidiTriggerInsteadOfDensity)
{
    for (const bool syncAtOpening : { false, true })
    {
        MainWindow w;
        w.parameter ("grainsync").setValueNotifyingHost (syncAtOpening ? 1.0f : 0.0f);
        auto& content = w.content();
        for (const bool sync : { syncAtOpening, ! syncAtOpening, syncAtOpening })
        {
            w.parameter ("grainsync").setValueNotifyingHost (sync ? 1.0f : 0.0f);
            // The host-side change reaches the controls only through the message loop, so it must
            // run before the checks.
            pumpMessages (30);
            EXPECT_EQ (content.componentFor ("TIME")->isVisible(), sync);
            EXPECT_EQ (content.componentFor ("MIDI TRIG")->isVisible(), sync);
            EXPECT_EQ (content.componentFor ("DENSITY")->isVisible(), ! sync);
        }
    }
}

// Host to control and control to parameter, for every bound row.
TEST (MainWindow, BindingsWorkBothWays)
{
    // Host to control, then control to parameter, for every bound row.
    MainWindow w;
    auto& content = w.content();
    for (const auto& row : OrvSubComponent::layout())
    {
        const juce::String id (row.parameterId);
        // Value labels carry a parameter id only to show its text; they have no control to move.
        if (id.isEmpty() || row.kind == OrvSubComponent::Kind::valueLabel)
            continue;
        auto& p = w.parameter (id);
        auto* c = content.componentFor (row.role);
        const auto range = p.getNormalisableRange();

        // The order 1, 0, 0.5 makes each step a real change from the one before.
        for (const auto normalised : { 1.0f, 0.0f, 0.5f })
        {
            p.setValueNotifyingHost (normalised);
            pumpMessages (20);
            // Expected is the plain value, for example the maximum of the range for a normalised
            // 1.0.
            const auto expected = range.convertFrom0to1 (p.getValue());
            // Sliders may differ by 0.1 % of the range span; buttons read on for a normalised
            // value of 0.5 or more; combos select the item index equal to the rounded plain value.
            if (auto* slider = dynamic_cast<juce::Slider*> (c))
                EXPECT_NEAR (slider->getValue(), expected, 1e-3 * (range.end - range.start)) << row.role << " " << normalised;
            else if (auto* button = dynamic_cast<juce::Button*> (c))
                EXPECT_EQ (button->getToggleState(), p.getValue() >= 0.5f) << row.role << " " << normalised;
            else if (auto* combo = dynamic_cast<juce::ComboBox*> (c))
                EXPECT_EQ (combo->getSelectedItemIndex(), juce::roundToInt (expected)) << row.role << " " << normalised;
        }

        // And back: the control moves the parameter.
        if (auto* slider = dynamic_cast<juce::Slider*> (c))
        {
            // Setting the slider to its ends must drive the parameter to normalised 1 and 0.
            slider->setValue (slider->getMaximum(), juce::sendNotificationSync);
            pumpMessages (10);
            EXPECT_NEAR (p.getValue(), 1.0f, 1e-4f) << row.role;
            slider->setValue (slider->getMinimum(), juce::sendNotificationSync);
            pumpMessages (10);
            EXPECT_NEAR (p.getValue(), 0.0f, 1e-4f) << row.role;
        }
        else if (auto* button = dynamic_cast<juce::Button*> (c))
        {
            // Clearing first makes the switch to on a real change even when the button was already
            // on. Buttons write the parameter synchronously, so no message pump is needed before
            // the checks.
            button->setToggleState (false, juce::sendNotificationSync);
            button->setToggleState (true, juce::sendNotificationSync);
            EXPECT_EQ (p.getValue(), 1.0f) << row.role;
            button->setToggleState (false, juce::sendNotificationSync);
            EXPECT_EQ (p.getValue(), 0.0f) << row.role;
        }
        else if (auto* combo = dynamic_cast<juce::ComboBox*> (c))
        {
            // Selecting id 1 first makes the move to id 2 a real change; ids 2 and 1 must give
            // normalised 1.0 and 0.0.
            combo->setSelectedId (1, juce::sendNotificationSync);
            combo->setSelectedId (2, juce::sendNotificationSync);
            EXPECT_EQ (p.getValue(), 1.0f) << row.role;
            combo->setSelectedId (1, juce::sendNotificationSync);
            EXPECT_EQ (p.getValue(), 0.0f) << row.role;
        }
        else
            ADD_FAILURE() << row.role << " is bound but no control";
    }
}

TEST (MainWindow, OpensWithTheStepsOfTheSequenceOpaqueAndTheRestFaint)
{
    MainWindow w;
    // Both values are set before the window opens, so the first loop checks the state the window
    // is built with, with no message pump.
    w.parameter ("grainsequencelength").setValueNotifyingHost (w.parameter ("grainsequencelength").convertTo0to1 (5.0f));
    w.parameter ("grainreverbmix").setValueNotifyingHost (0.5f);
    auto& content = w.content();
    // A step is opaque when its index is at most the sequence length. Length 5 lights steps 0 to
    // 5, six in all, and the rest take 0.4.
    for (int j = 0; j < 16; ++j)
        EXPECT_FLOAT_EQ (content.getStep (j).getAlpha(), j <= 5 ? 1.0f : 0.4f) << j;

    // The host shortens the sequence: the steps follow.
    w.parameter ("grainsequencelength").setValueNotifyingHost (w.parameter ("grainsequencelength").convertTo0to1 (2.0f));
    pumpMessages (20);
    for (int j = 0; j < 16; ++j)
        EXPECT_FLOAT_EQ (content.getStep (j).getAlpha(), j <= 2 ? 1.0f : 0.4f) << j;
}

TEST (MainWindow, LocksAndKeepSettingShowTheEnginesFlagsAfterAReopen)
{
    MainWindow w;
    auto& engine = w.processor->getEngine();
    // Each pass sets all three flags on, then off, and checks that a newly opened window reads
    // them back.
    for (const bool on : { true, false })
    {
        {
            // content refers into the editor that close() ends; the braces keep the reference from
            // outliving it.
            auto& content = w.content();
            w.control<juce::Button> ("EQ LOCK").setToggleState (on, juce::sendNotificationSync);
            w.control<juce::Button> ("MIX LOCK").setToggleState (on, juce::sendNotificationSync);
            auto& keep = content.getKeepSettingButton();
            // A click toggles, so it is sent only when the button is not already in the wanted
            // state.
            if (keep.getToggleState() != on)
                keep.triggerClick();
            pumpMessages (20);
            EXPECT_EQ (engine.keepEqOnLoad.load(), on);
            EXPECT_EQ (engine.keepMixOnLoad.load(), on);
            EXPECT_EQ (engine.keepCustomReverbOnLoad.load(), on);
        }
        w.close();
        w.open();
        EXPECT_EQ (w.control<juce::Button> ("EQ LOCK").getToggleState(), on);
        EXPECT_EQ (w.control<juce::Button> ("MIX LOCK").getToggleState(), on);
        EXPECT_EQ (w.content().getKeepSettingButton().getToggleState(), on);
        w.close();
    }
}

TEST (MainWindow, ValueLabelsShowTheDryAndWetTextsAndFollowTheHost)
{
    MainWindow w;
    auto& content = w.content();
    for (const auto value : { 0.0f, 0.3f, 1.0f })
    {
        for (const auto* id : { "dry", "wet" })
            w.parameter (id).setValueNotifyingHost (value);
        pumpMessages (30);
        // Each label must show the parameter's own text for its current value, so the label and
        // the host agree on format.
        EXPECT_EQ (content.getDryValueLabel().getText(), w.parameter ("dry").getText (w.parameter ("dry").getValue(), 0)) << value;
        EXPECT_EQ (content.getWetValueLabel().getText(), w.parameter ("wet").getText (w.parameter ("wet").getValue(), 0)) << value;
        // Even at 0 the dry text is not empty.
        EXPECT_TRUE (content.getDryValueLabel().getText().isNotEmpty());
    }
}

TEST (MainWindow, TimerFeedsTheMetersFromTheEngine)
{
    MainWindow w;
    auto& content = w.content();
    // Four channels of 512 samples at 48 kHz; ducking is fully on and sidechain off.
    w.processor->prepareToPlay (48000.0, 512);
    w.parameter ("ducking").setValueNotifyingHost (1.0f);
    w.parameter ("sidechain").setValueNotifyingHost (0.0f);

    juce::AudioBuffer<float> buffer (4, 512);
    juce::MidiBuffer midi;
    // A fixed seed makes the noise, and so the meter readings, the same on every run.
    juce::Random random (3);
    // Five ticks are 200 ms of the timer; each tick here follows a block of noise.
    bool both = false;
    // The loop stops as soon as both meters read above zero, after at most five blocks.
    for (int tick = 0; tick < 5 && ! both; ++tick)
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (ch, i, random.nextFloat() - 0.5f);
        w.processor->processBlock (buffer, midi);
        content.tick();
        both = content.getOutputMeter().level > 0.0f && content.getDuckMeter().level > 0.0f;
    }
    EXPECT_TRUE (both) << content.getOutputMeter().level << " " << content.getDuckMeter().level;
    const auto left = w.processor->getEngine().outputLevelLeft.load();
    // The output meter shows the engine's left level through 1 − (1 − left)³; for a left level of
    // 0.5 that is 1 − 0.125 = 0.875.
    EXPECT_FLOAT_EQ (content.getOutputMeter().level, 1.0f - std::pow (1.0f - left, 3.0f));
}

// The cases show when a step's grains count as heard: grain mix at 0.5 with input 0, or mix 0 with
// input 2, but not mix 0 with input 1.
TEST (MainWindow, TimerFlashesAStepWhenItsGrainsCanBeHeard)
{
    const struct
    {
        float mix;
        int input;
        bool flashes;
    } cases[] = { { 0.5f, 0, true }, { 0.0f, 2, true }, { 0.0f, 1, false } };
    for (const auto& c : cases)
    {
        MainWindow w;
        w.parameter ("grainreverbmix").setValueNotifyingHost (c.mix);
        w.parameter ("graininput").setValueNotifyingHost (w.parameter ("graininput").convertTo0to1 ((float) c.input));
        auto& content = w.content();
        auto& grain = w.processor->getEngine().getGrainParameters();
        // A nonzero level sum and a raised trigger flag for step 4 are written straight into the
        // engine's grain state.
        grain.levelSum = 0.5f;
        grain.stepTriggered[4] = (std::uint8_t) 1;
        content.getStep (4).pollTrigger();
        // pollTrigger clears the flag only when it shows a flash; a silent step leaves the flag at
        // 1.
        EXPECT_EQ (grain.stepTriggered[4].load(), c.flashes ? 0 : 1) << c.mix << " " << c.input;
        EXPECT_EQ (content.getStep (4).getFlash() > 0.0f, c.flashes) << c.mix << " " << c.input;
        content.tick();
        EXPECT_EQ (content.isGrainSectionActive(), c.flashes);
        // After a tick the grain knobs are fully opaque when heard and at 128/255, about 0.5, when
        // not.
        EXPECT_FLOAT_EQ (content.componentFor ("G-SIZE")->getAlpha(), c.flashes ? 1.0f : 128.0f / 255.0f);
    }
}

TEST (MainWindow, SlowPassRunsEveryTwentiethTick)
{
    MainWindow w;
    auto& content = w.content();
    EXPECT_EQ (content.getTickCounter(), 0);
    for (int i = 1; i <= 45; ++i)
    {
        content.tick();
        // The counter wraps at 20: it reads 0 after ticks 20 and 40 and 5 after tick 45.
        EXPECT_EQ (content.getTickCounter(), i % 20);
    }
}

namespace
{
// One theme: the expected ARGB values of the four theme colour ids once storedText has been read.
struct ThemeCase
{
    const char* name;
    juce::String storedText;        // the user setting "Colors"
    bool takeTrackColour;
    juce::uint32 trackColour;
    juce::uint32 background, text, accent1, accent2;
};
} // namespace

TEST (MainWindow, ThemesReachTheColourIdsAndThePanelColourFollowsTheBackground)
{
    // The last case stores only three colours, so accent2 takes a value the stored text does not
    // give.
    const ThemeCase cases[] = {
        { "DEFAULT (nothing stored)", "", false, 0, 0xff222222, 0xbbcccccc, 0xff4488ff, 0xff00ffff },
        { "WHITE", "ffcccccc;ff121212;ff4488ff;ff00ffff;", false, 0, 0xffcccccc, 0xff121212, 0xff4488ff, 0xff00ffff },
        { "GRAY", "ff787878;ff111111;ffff0000;ffffaa00;", false, 0, 0xff787878, 0xff111111, 0xffff0000, 0xffffaa00 },
        { "BLUE", "ff27363f;ffcccccc;ffff0000;ffffaa00;", false, 0, 0xff27363f, 0xffcccccc, 0xffff0000, 0xffffaa00 },
        { "BROWN", "ff3f3833;ffaaaaaa;ffff0000;ffffaa00;", false, 0, 0xff3f3833, 0xffaaaaaa, 0xffff0000, 0xffffaa00 },
        { "three colours", "ff000000;ffffffff;ff0000ff;", false, 0, 0xff000000, 0xffffffff, 0xff0000ff, 0xbbcccccc },
    };
    for (const auto& c : cases)
    {
        MainWindow w;
        // The setting must be stored before the window opens, since the theme is read when it is
        // built.
        if (c.storedText.isNotEmpty())
            w.processor->getProperties().setSetting (orv::colourThemeSettingKey, c.storedText);
        auto& content = w.content();
        EXPECT_EQ (content.findColour (OrvColourIds::backgroundColourId).getARGB(), c.background) << c.name;
        EXPECT_EQ (content.findColour (OrvColourIds::textColourId).getARGB(), c.text) << c.name;
        EXPECT_EQ (content.findColour (OrvColourIds::accent1ColourId).getARGB(), c.accent1) << c.name;
        EXPECT_EQ (content.findColour (OrvColourIds::accent2ColourId).getARGB(), c.accent2) << c.name;

        // Dark backgrounds take a dark grey panel leaning a tenth towards them; light ones a grey
        // leaning 30 % towards the text.
        const juce::Colour background (c.background), text (c.text);
        // Brightness decides the branch. WHITE's background has brightness 0xcc/255 = 0.8 and
        // leans towards the text. GRAY at 0x78/255 ≈ 0.47 takes the dark branch, like the rest.
        const auto panel = background.getBrightness() > 0.5f ? juce::Colour (0xff282828).interpolatedWith (text, 0.3f)
                                                             : juce::Colour (0xff202020).interpolatedWith (background, 0.1f).withSaturation (0.2f);
        EXPECT_EQ (content.findColour (OrvColourIds::panelColourId), panel) << c.name;
        // Value labels take the text colour with alpha byte 0x66, as createSliderTextBox does;
        // knob labels take it unchanged.
        EXPECT_EQ (content.getDryValueLabel().findColour (juce::Label::textColourId), text.withAlpha ((juce::uint8) 0x66)) << c.name;
        EXPECT_EQ (content.componentFor ("SIZE")->findColour (juce::Label::textColourId), text) << c.name;

        // The painted window shows the background at its corner under the texture.
        const auto image = content.createComponentSnapshot ({ 0, 0, 1314, 1000 });
        // At least 550 of the 600 pixels in a 20 by 30 corner patch must lie within 12 of the
        // background, leaving room for the texture.
        EXPECT_GT (countPixelsNear (image, { 0, 160, 20, 30 }, background, 12), 550) << c.name;
        // The file name uses the case name's first word in lower case, so "DEFAULT (nothing
        // stored)" writes main-theme-default.png.
        writePng (image, juce::String ("main-theme-") + juce::String (c.name).upToFirstOccurrenceOf (" ", false, false).toLowerCase() + ".png");
    }
}

TEST (MainWindow, TrackColourTintsTheBackgroundWhenAskedTo)
{
    MainWindow w;
    // Stored before opening, so the window starts with the option on.
    w.processor->getProperties().setSetting (orv::takeTrackColourKey, "true");
    auto& content = w.content();
    juce::AudioProcessor::TrackProperties track;
    track.colour = juce::Colour (0xffff0000);
    w.processor->updateTrackProperties (track);
    content.tick(); // the slow pass of the first tick sees the new track colour

    const auto background = content.findColour (OrvColourIds::backgroundColourId);
    // A red track gives a background with the theme's brightness of 0x22/255, half saturation and
    // red hue. Since brightness is the largest channel, the red channel itself is 0x22.
    EXPECT_NEAR (background.getBrightness(), 0x22 / 255.0f, 1.0f / 255.0f);
    EXPECT_NEAR (background.getSaturation(), 0.5f, 0.02f);
    EXPECT_NEAR (background.getHue(), 0.0f, 0.01f);
    EXPECT_EQ (background.getRed(), 0x22);

    // Switched off: the theme's own background comes back at the next change of track colour.
    w.processor->getProperties().setSetting (orv::takeTrackColourKey, "false");
    // A new track colour is needed, because the theme is looked at again only when the track
    // colour changes.
    track.colour = juce::Colour (0xff00ff00);
    w.processor->updateTrackProperties (track);
    // Twenty ticks include one slow pass, which runs every twentieth tick.
    for (int i = 0; i < 20; ++i)
        content.tick();
    EXPECT_EQ (content.findColour (OrvColourIds::backgroundColourId).getARGB(), 0xff222222u);
}

namespace
{
// A setting file as the setting editor writes it: the 48 values told apart by a seed.
void writeSettingFile (const juce::File& file, float seed)
{
    // The first kDelayCount values are 100 + seed + i; the rest are (seed + i)/100 − 0.5. Seed 3
    // thus gives a first delay of 103.
    CustomReverbSetting setting = CustomReverbSetting::getDefault();
    for (int i = 0; i < CustomReverbSetting::kValueCount; ++i)
        setting.value (i) = i < CustomReverbSetting::kDelayCount ? 100.0f + seed + (float) i : (seed + (float) i) / 100.0f - 0.5f;
    // sanitise runs before writing, so the file holds only values the setting accepts.
    setting.sanitise();
    juce::XmlElement root ("orv");
    writeCustomReverbSettingXml (root, setting);
    // An ASSERT in a helper needs a void return type, which is why the helper returns nothing.
    ASSERT_TRUE (file.replaceWithText (root.toString()));
}
} // namespace

TEST (MainWindow, SettingBoxListsTheFilesByNameAndLoadsTheOneChosen)
{
    MainWindow w;
    const juce::File folder (w.processor->getPresetsFolder());
    // Old setting files are removed so the box lists only the files written below.
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*.orvnimbraparam"))
        file.deleteFile();
    writeSettingFile (folder.getChildFile ("b.orvnimbraparam"), 1.0f);
    writeSettingFile (folder.getChildFile ("A.orvnimbraparam"), 2.0f);
    writeSettingFile (folder.getChildFile ("c 10.orvnimbraparam"), 3.0f);
    writeSettingFile (folder.getChildFile ("c 9.orvnimbraparam"), 4.0f);
    // A file with no name before the extension; the listing below must not show it.
    writeSettingFile (folder.getChildFile (".orvnimbraparam"), 5.0f);
    // Not well-formed XML; it is still listed, and choosing it must change nothing.
    ASSERT_TRUE (folder.getChildFile ("broken.orvnimbraparam").replaceWithText ("<orv><customreverbsettings"));

    // A block of audio takes up the setting the default preset handed over, so the core starts
    // with nothing pending.
    w.processor->prepareToPlay (48000.0, 512);
    {
        juce::AudioBuffer<float> buffer (4, 512);
        buffer.clear();
        juce::MidiBuffer midi;
        w.processor->processBlock (buffer, midi);
    }
    auto& content = w.content();
    auto& box = content.getSettingBox();
    auto& core = w.processor->getEngine().getMainCore();
    // Nothing is pending at this point, so the rebuild checked later can only come from choosing a
    // file.
    ASSERT_FALSE (core.isRebuildPending());
    const auto current = core.getCustomSetting();
    juce::StringArray items;
    for (int i = 0; i < box.getNumItems(); ++i)
        items.add (box.getItemText (i));
    // The current setting comes first, marked " (M)". The files follow ignoring case and with
    // numbers compared as numbers, so "c 9" comes before "c 10".
    EXPECT_EQ (items.joinIntoString ("|"), current.name + " (M)|A|b|broken|c 9|c 10");
    // Id 1 is the current setting's entry.
    EXPECT_EQ (box.getSelectedId(), 1);

    // Selecting by text with synchronous notification loads the chosen file before choose returns;
    // text that matches no item selects nothing.
    const auto choose = [&box] (const juce::String& text)
    {
        for (int i = 0; i < box.getNumItems(); ++i)
            if (box.getItemText (i) == text)
                box.setSelectedItemIndex (i, juce::sendNotificationSync);
    };

    // The current setting and a file that does not parse change nothing.
    choose ("broken");
    choose (current.name + " (M)");
    EXPECT_TRUE (core.getCustomSetting() == current);
    EXPECT_FALSE (core.isRebuildPending());

    choose ("c 10");
    const auto loaded = core.getCustomSetting();
    CustomReverbSetting expected;
    {
        auto document = juce::XmlDocument::parse (folder.getChildFile ("c 10.orvnimbraparam"));
        ASSERT_NE (document, nullptr);
        // The file is read over the current setting, the same base a load starts from, so any
        // field the file lacks keeps the same value on both sides.
        expected = current;
        ASSERT_TRUE (readCustomReverbSettingXml (*document, expected));
    }
    // The loaded setting is named after the file, not after anything inside it.
    EXPECT_EQ (loaded.name, "c 10");
    for (int i = 0; i < CustomReverbSetting::kValueCount; ++i)
        EXPECT_FLOAT_EQ (loaded.value (i), expected.value (i)) << i;
    EXPECT_FLOAT_EQ (loaded.delay[0], 103.0f);
    EXPECT_TRUE (core.isRebuildPending());

    // A preset load lists the files again under the new current name.
    w.processor->sendActionMessage (OrvCore::newPresetLoadedMessage);
    // The re-listing happens through the message loop, so it must run before the check.
    pumpMessages (30);
    EXPECT_EQ (box.getItemText (0), "c 10 (M)");
}

TEST (MainWindow, AllNotesResetToZeroOrRandomWithinTwoOctaves)
{
    MainWindow w;
    auto& content = w.content();
    // Random notes must be whole semitones within two octaves either way, and not all the same.
    content.randomAllNotes();
    pumpMessages (50);
    juce::Array<double> values;
    for (int j = 0; j < 16; ++j)
    {
        // Each step's parameter is read back as plain semitones through its own range.
        const auto v = w.parameter (w.processor->getParams().grainTuneId (j)).convertFrom0to1 (w.parameter (w.processor->getParams().grainTuneId (j)).getValue());
        EXPECT_GE (v, -24.0f) << j;
        EXPECT_LE (v, 24.0f) << j;
        EXPECT_EQ (v, std::trunc (v)) << j;
        values.addIfNotAlreadyThere (v);
    }
    EXPECT_GT (values.size(), 1);

    // A reset must zero both the step sliders and the parameters.
    content.resetAllNotes();
    pumpMessages (50);
    for (int j = 0; j < 16; ++j)
    {
        EXPECT_EQ (content.getStep (j).getValue(), 0.0) << j;
        EXPECT_EQ (w.parameter (w.processor->getParams().grainTuneId (j)).convertFrom0to1 (w.parameter (w.processor->getParams().grainTuneId (j)).getValue()), 0.0f) << j;
    }
}

TEST (MainWindow, WaveformShowsAnImpulseAtItsRightEdgeAndZoomsTravelWithTheState)
{
    MainWindow w;
    w.processor->prepareToPlay (44100.0, 512);
    // Dry fully up so the impulse is carried in the output.
    w.parameter ("dry").setValueNotifyingHost (1.0f);
    auto& view = w.content().getWaveformView();

    juce::AudioBuffer<float> buffer (4, 512);
    juce::MidiBuffer midi;
    buffer.clear();
    // The first block runs before the impulse, so the engine has prepared before the impulse block
    // is measured.
    w.processor->processBlock (buffer, midi); // the engine prepares at the host's rate
    buffer.clear();
    buffer.setSample (0, 0, 1.0f);
    buffer.setSample (1, 0, 1.0f);
    w.processor->processBlock (buffer, midi);
    // Moves everything the engine has fed so far into the view's frames.
    view.drainFeed();
    float newest = 0.0f;
    // The frame index is converted to size_t, so the reads cover the eight frames ending at the
    // write index.
    for (int i = 0; i < 8; ++i)
        newest = std::max (newest, view.getFrames()[(size_t) (view.getWriteIndex() - i)].inputPeak);
    EXPECT_GT (newest, 0.0f);
    // A theme change (the track-colour poll makes one soon after every opening) keeps the strip.
    w.content().colourChanged (orv::whiteColourTheme);
    // Two theme changes in a row must leave the newest peaks exactly as they were.
    w.content().colourChanged (orv::defaultColourTheme);
    float kept = 0.0f;
    for (int i = 0; i < 8; ++i)
        kept = std::max (kept, view.getFrames()[(size_t) (view.getWriteIndex() - i)].inputPeak);
    EXPECT_EQ (kept, newest);

    const auto image = view.createComponentSnapshot (view.getLocalBounds());
    const auto area = view.getEnvelopeArea();
    // More than 20 pixels in the right 20 px of the envelope area must be within 40 of the
    // envelope grey.
    EXPECT_GT (countPixelsNear (image, { area.getRight() - 20, 0, 20, area.getHeight() }, juce::Colour (0xff888888), 40), 20);

    // Zooms round-trip through the host's state.
    auto& feed = w.processor->getEngine().getWaveformFeed();
    // setTimeZoom stores into zoomX, which is what is read back after the restore.
    feed.setTimeZoom (0.2f);
    feed.zoomY = 3.5f;
    feed.zoomStereo = 0.25f;
    juce::MemoryBlock state;
    // The state is captured, the zooms are changed, and then the captured state is restored, so
    // the checks only pass if the zooms travel through it.
    w.processor->getStateInformation (state);
    feed.setTimeZoom (0.9f);
    feed.zoomY = 1.0f;
    feed.zoomStereo = 1.0f;
    w.processor->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_FLOAT_EQ (feed.zoomX.load(), 0.2f);
    EXPECT_FLOAT_EQ (feed.zoomY.load(), 3.5f);
    EXPECT_FLOAT_EQ (feed.zoomStereo.load(), 0.25f);
    // The frame interval is (zoomX × 60 + 18) samples at 44.1 kHz, scaled to the feed's rate. At
    // 0.2 and 48 kHz that is 30 × 48000/44100 ≈ 32.65, which truncates to 32.
    EXPECT_EQ (feed.getFrameInterval(), (int) ((0.2f * 60.0f + 18.0f) * feed.getSampleRate() / 44100.0f));
    EXPECT_EQ (feed.getSampleRate(), 48000.0f);
}

TEST (MainWindow, OpensAndClosesFiftyTimes)
{
    MainWindow w;
    for (int i = 0; i < 50; ++i)
    {
        w.open();
        // Each new window must be laid out at its full design width of 1314.
        ASSERT_EQ (w.editor->getContent().getWidth(), 1314);
        w.editor->getContent().tick();
        pumpMessages (1);
        w.close();
    }
}

TEST (MainWindow, ClickOnTheBottomStripShowsTheSplashAndAClickOnItTakesItAway)
{
    MainWindow w;
    auto& content = w.content();
    auto& splash = content.getSplashScreen();
    ASSERT_TRUE (splash.hasPicture());
    for (int round = 0; round < 2; ++round)
    {
        // A click at y 905 is not in the strip and must not show the splash.
        content.mouseDown (mouseEventFor (content, { 600.0f, 905.0f }, { 600.0f, 905.0f }));
        EXPECT_LT (content.getIndexOfChildComponent (&splash), 0);
        content.mouseDown (mouseEventFor (content, { 600.0f, 950.0f }, { 600.0f, 950.0f }));
        // The splash is added as the last child, so it lies above every other control.
        EXPECT_EQ (content.getIndexOfChildComponent (&splash), content.getNumChildComponents() - 1);
        EXPECT_TRUE (splash.isVisible());
        // A click on the splash removes it; the second round proves it can be shown again after
        // that.
        splash.mouseDown (mouseEventFor (splash, { 10.0f, 10.0f }, { 10.0f, 10.0f }));
        EXPECT_LT (content.getIndexOfChildComponent (&splash), 0);
    }
}

namespace
{
// Counts gesture begins and ends for one parameter index only, so other parameters' gestures are
// ignored.
struct GestureCounter : juce::AudioProcessorListener
{
    explicit GestureCounter (int index) : watched (index) {}
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { begins += index == watched ? 1 : 0; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { ends += index == watched ? 1 : 0; }
    int watched, begins = 0, ends = 0;
};

// The editor in a window of its own; the pointer goes in through the window's peer as the
// operating system's events do.
struct OnDesktop
{
    // Only a reference to the component is kept, so it must outlive this object. The wait gives
    // the new window up to five seconds to appear on screen.
    explicit OnDesktop (juce::Component& c) : window (c)
    {
        window.setTopLeftPosition (20, 20);
        window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        window.setVisible (true);
        const auto end = juce::Time::getMillisecondCounter() + 5000;
        while (! window.isShowing() && juce::Time::getMillisecondCounter() < end)
            pumpMessages (20);
    }
    ~OnDesktop() { window.removeFromDesktop(); }

    // Moves to the start with no button down, presses there, moves in ten equal steps and releases
    // at the end. A 60 px drag thus moves 6 px per step.
    void drag (juce::Point<float> from, juce::Point<float> to, juce::ModifierKeys held = {})
    {
        auto* peer = window.getPeer();
        ASSERT_NE (peer, nullptr);
        const auto send = [&] (juce::Point<float> at, juce::ModifierKeys mods)
        {
            // Keys held come from the framework's record of them, which the system's key events
            // keep; here nobody presses a key, so the record is set by hand.
            juce::ModifierKeys::currentModifiers = mods;
            // Going in through the peer sends the events through the same hit-testing and dispatch
            // a real pointer gets.
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, mods, juce::MouseInputSource::defaultPressure,
                                    juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
            pumpMessages (5);
        };
        const auto down = held.withFlags (juce::ModifierKeys::leftButtonModifier);
        send (from, held);
        send (from, down);
        for (int i = 1; i <= 10; ++i)
            send (from + (to - from) * (float) i / 10.0f, down);
        send (to, held);
        // Cleared so later events in the test see no held keys.
        juce::ModifierKeys::currentModifiers = {};
        pumpMessages (20);
    }

    // A reference, not ownership; the desktop window is removed when this object ends.
    juce::Component& window;
};
} // namespace

TEST (MainWindow, OnScreenDragsThroughTheWindowMoveKnobsAndStepsAsAPersonWould)
{
    MainWindow w;
    auto& editor = w.open();
    OnDesktop desktop (editor);
    ASSERT_TRUE (editor.isShowing());

    auto& size = w.parameter ("size");
    size.setValueNotifyingHost (0.3f);
    pumpMessages (20);
    // The listener is removed before the counter leaves scope.
    GestureCounter gestures (size.getParameterIndex());
    w.processor->addListener (&gestures);
    const auto knob = OrvSubComponent::rowFor ("SIZE").bounds().toFloat().getCentre();
    // Dragging 60 px upwards from the SIZE knob's centre must raise the value above 0.35.
    desktop.drag (knob, knob - juce::Point<float> (0.0f, 60.0f));
    w.processor->removeListener (&gestures);
    EXPECT_GT (size.getValue(), 0.35f);
    // The whole drag counts as exactly one gesture.
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_EQ (gestures.ends, 1);

    // A grain step: 206 px for 48 semitones, so 30 px are 6.99 with Ctrl and 7 without.
    auto& step = w.parameter ("grainTune0");
    const auto stepCentre = OrvSubComponent::rowFor ("step 0").bounds().toFloat().getCentre();
    const auto semitones = [&step] { return step.convertFrom0to1 (step.getValue()); };
    step.setValueNotifyingHost (step.convertTo0to1 (0.0f));
    pumpMessages (20);
    // Starting from 0, the Ctrl drag gives 48 × 30 / 206 ≈ 6.99 semitones, left unrounded.
    desktop.drag (stepCentre, stepCentre - juce::Point<float> (0.0f, 30.0f), juce::ModifierKeys (juce::ModifierKeys::ctrlModifier));
    EXPECT_NEAR (semitones(), 48.0f * 30.0f / 206.0f, 0.006f);
    EXPECT_NE (semitones(), std::round (semitones()));

    step.setValueNotifyingHost (step.convertTo0to1 (0.0f));
    pumpMessages (20);
    // Without a key held, the same 30 px snaps to whole semitones, giving 7.
    desktop.drag (stepCentre, stepCentre - juce::Point<float> (0.0f, 30.0f));
    EXPECT_FLOAT_EQ (semitones(), 7.0f);
}

namespace
{
// The window as the X server holds it, once two grabs in a row agree: what it shows after the
// repaints that the last change asked for.
juce::Image settledGrab (juce::Component& window)
{
    // Grabs the window up to 100 more times, with message pumps in between, until two grabs in a
    // row are valid and differ in no pixel.
    auto last = x11test::grab (window);
    for (int round = 0; round < 100; ++round)
    {
        pumpMessages (20);
        auto next = x11test::grab (window);
        if (next.isValid() && last.isValid() && countPixelsChanged (next, last, next.getBounds()) == 0)
            return next;
        last = next;
    }
    // If the window never settles, the test fails and the last grab is still returned.
    ADD_FAILURE() << "the window kept changing";
    return last;
}

// Where drawText puts the letters of a label: the box it is given, then its justification.
juce::Rectangle<float> lettersOf (const OrvSubComponent::ScaleLabel& label)
{
    juce::GlyphArrangement glyphs;
    // The text is laid out from the origin at the box's width, curtailed with an ellipsis if it
    // does not fit.
    glyphs.addCurtailedLineOfText (OrvSubComponent::meterScaleFont(), label.text, 0.0f, 0.0f, (float) label.box.getWidth(), true);
    // Justification then moves the glyphs into the label's box as its justification asks.
    glyphs.justifyGlyphs (0, glyphs.getNumGlyphs(), (float) label.box.getX(), (float) label.box.getY(), (float) label.box.getWidth(),
                          (float) label.box.getHeight(), label.justification);
    // Covers all glyphs, whitespace included, so the rectangle spans the full drawn line.
    return glyphs.getBoundingBox (0, -1, true);
}
// The colour themes the on-screen checks below run in: the stored text of each (empty for the default).
const struct
{
    // Also used in the PNG file names the tests write.
    const char* name;
    juce::String storedText;
} defaultAndWhitePalettes[] = { { "default", "" }, { "white", "ffcccccc;ff121212;ff4488ff;ff00ffff;" } };
} // namespace

// The scale's labels lie beside the faders' caps wherever the caps stand: at 0 dB, where DRY
// opens, its cap hid the "dB" of the left "0dB". Each label's letters show on screen the same
// with the faders at 0 dB, at -14 dB and at -INF as with the faders between the labels.
TEST (MainWindow, OnScreenTheScaleLabelsStayClearOfTheFaderCaps)
{
    // Every palette is checked at two scales; each pair gets its own editor and desktop window.
    for (const auto& palette : defaultAndWhitePalettes)
        for (const auto* scale : { "0.6", "1.0" })
        {
            SCOPED_TRACE (juce::String (palette.name) + " at " + scale);
            EditorFixture f (scale);
            if (palette.storedText.isNotEmpty())
                f.processor->getProperties().setSetting (orv::colourThemeSettingKey, palette.storedText);
            auto& editor = f.open();
            OnDesktop desktop (editor);
            ASSERT_TRUE (editor.isShowing());
            auto& content = editor.getContent();
            auto& dryFader = *dynamic_cast<ImageSlider*> (content.componentFor ("dry fader"));
            auto& wetFader = *dynamic_cast<ImageSlider*> (content.componentFor ("wet fader"));

            // Sets both faders through their parameters, waits up to five seconds for the sliders
            // to show the value, and returns a settled grab.
            const auto faderStates = [&] (float value)
            {
                for (const auto* id : { "dry", "wet" })
                    f.processor->getParams().getParameter (id)->setValueNotifyingHost (value);
                EXPECT_TRUE (x11test::waitFor ([&] { return dryFader.getValue() == (double) value && wetFader.getValue() == (double) value; },
                                               5000, pumpMessages));
                return settledGrab (editor);
            };
            // 0.75 puts the caps between the 0 dB and the -14 dB labels.
            const auto between = faderStates (0.75f);
            // 0 dB, the middle and −INF follow, each compared pixel by pixel with the grab taken
            // with the caps between the labels.
            const auto atZero = faderStates (1.0f);
            const auto atMiddle = faderStates (0.5f);
            const auto atInf = faderStates (0.0f);
            writePng (atZero, juce::String ("meter-scale-at-0db-") + palette.name + "-" + scale + ".png");
            ASSERT_TRUE (between.isValid() && atZero.isValid());

            const auto text = content.findColour (OrvColourIds::textColourId);
            const auto labels = content.meterScaleLabels();
            // The scale must have exactly six labels.
            ASSERT_EQ (labels.size(), 6u);
            for (const auto& label : labels)
            {
                SCOPED_TRACE (label.text + " at " + label.box.toString());
                const auto letters = lettersOf (label);
                // Each label's letters must lie inside the content.
                EXPECT_TRUE (content.getLocalBounds().toFloat().contains (letters));
                for (auto* fader : { &dryFader, &wetFader })
                    for (const double value : { 0.0, 0.5, 1.0 })
                    {
                        // Cap shadow bounds are in the fader's coordinates; adding the fader's
                        // position moves them into the content's, where the letters are.
                        const auto shadowed = fader->getCapShadowBounds (value) + fader->getPosition().toFloat();
                        EXPECT_FALSE (shadowed.intersects (letters)) << "cap at " << value << ": " << shadowed.toString();
                    }

                // On screen: the letters are there, in the text colour, and no cap changes them.
                const auto region = editor.getLocalArea (&content, letters).getSmallestIntegerContainer().expanded (1);
                // The expanded region, in window pixels, must hold more than three pixels within
                // 90 of the text colour.
                EXPECT_GT (countPixelsNear (between, region, text, 90), 3);
                // No pixel of the region may change by more than 40 with the caps at either end or
                // in the middle.
                for (const auto* state : { &atZero, &atMiddle, &atInf })
                    EXPECT_EQ (countPixelsChanged (*state, between, region, 40), 0);
            }
        }
}

namespace
{
// Produces failure messages only: the dynamic type name as the compiler's typeid reports it, the
// component name and the bounds.
juce::String describe (juce::Component* c)
{
    if (c == nullptr)
        return "nothing";
    return juce::String (typeid (*c).name()) + " \"" + c->getName() + "\" at " + c->getBounds().toString();
}
} // namespace

TEST (MainWindow, AClickAtTheCentreOfEveryVisibleControlReachesThatControl)
{
    MainWindow w;
    auto& content = w.content();
    // With SYNC on, TIME and MIDI TRIG take the places of DENSITY and nothing.
    for (const bool sync : { false, true })
    {
        // With SYNC on, TIME and MIDI TRIG take the places of DENSITY and nothing.
        w.parameter ("grainsync").setValueNotifyingHost (sync ? 1.0f : 0.0f);
        pumpMessages (20);
        ASSERT_EQ (content.componentFor ("TIME")->isVisible(), sync);
        for (const auto& row : OrvSubComponent::layout())
        {
            auto* control = content.componentFor (row.role);
            ASSERT_NE (control, nullptr) << row.role;
            if (! control->isVisible())
                continue;
            // The design-size centre is used directly, since the content's coordinates are the
            // design's.
            auto* reached = content.getComponentAt (row.bounds().getCentre());
            // A hit on a child of the control, such as an inner slider, still counts as reaching
            // it.
            EXPECT_TRUE (reached == control || control->isParentOf (reached))
                << row.role << (sync ? " (SYNC on)" : "") << " lies under " << describe (reached);
        }
    }
}

TEST (MainWindow, OnScreenTurningSeqWhileTheGrainsAreSilentKeepsTheStepsDim)
{
    MainWindow w;
    auto& length = w.parameter ("grainsequencelength");
    w.parameter ("grainreverbmix").setValueNotifyingHost (0.0f);
    // Mix 0 with input 0 leaves the grains unheard, which the assertion after the first tick
    // confirms.
    w.parameter ("graininput").setValueNotifyingHost (w.parameter ("graininput").convertTo0to1 (0.0f));
    length.setValueNotifyingHost (length.convertTo0to1 (3.0f));
    auto& editor = w.open();
    OnDesktop desktop (editor);
    ASSERT_TRUE (editor.isShowing());
    auto& content = editor.getContent();
    content.tick();
    ASSERT_FALSE (content.isGrainSectionActive());
    // The dim alpha is taken from a grain knob so the steps can be compared with the same value.
    const auto dim = content.componentFor ("G-SIZE")->getAlpha();
    ASSERT_LT (dim, 1.0f);

    const auto seq = OrvSubComponent::rowFor ("SEQ").bounds().toFloat().getCentre();
    // A 60 px upward drag on SEQ must lengthen the sequence beyond three steps.
    desktop.drag (seq, seq - juce::Point<float> (0.0f, 60.0f));
    const auto steps = length.convertFrom0to1 (length.getValue());
    ASSERT_GT (steps, 3.0f);
    // The steps are checked right after the drag and again after one more tick.
    for (int ticks = 0; ticks < 2; ++ticks) // as turned, and after the timer's next look
    {
        for (int j = 0; j < 16; ++j)
            EXPECT_EQ (content.getStep (j).getAlpha(), dim) << "step " << j << " after " << ticks << " ticks";
        content.tick();
    }

    // Grains in the mix again: the steps show the sequence.
    w.parameter ("grainreverbmix").setValueNotifyingHost (0.5f);
    // One tick with grains in the mix again lights steps up to the new length and fades the rest
    // to 0.4.
    content.tick();
    for (int j = 0; j < 16; ++j)
        EXPECT_FLOAT_EQ (content.getStep (j).getAlpha(), (float) j <= steps ? 1.0f : 0.4f) << "step " << j;
}

TEST (MainWindow, TheTrackColourItemAppliesTheThemeAtOnceBothWays)
{
    MainWindow w;
    juce::AudioProcessor::TrackProperties track;
    track.colour = juce::Colour (0xffff0000);
    w.processor->updateTrackProperties (track);
    auto& content = w.content();
    // This tick makes the window see the red track colour while the option is off, so the
    // background stays the theme's.
    content.tick(); // the host's colour has been seen while the option is off
    const juce::Colour themeBackground (0xff222222);
    ASSERT_EQ (content.findColour (OrvColourIds::backgroundColourId), themeBackground);
    const juce::Rectangle<int> corner (0, 160, 20, 30);

    // Chosen from the menu, with no tick of the timer in between: the window is tinted.
    auto& menu = content.getPresetMenu();
    // The menu choice turns the option on and retints at once, with no tick in between.
    menu.menuItemChosen (OrvPresetPopupMenu::trackColourId);
    const auto tinted = content.findColour (OrvColourIds::backgroundColourId);
    EXPECT_EQ (tinted.getRed(), 0x22);
    EXPECT_NEAR (tinted.getSaturation(), 0.5f, 0.02f);
    EXPECT_NEAR (tinted.getHue(), 0.0f, 0.01f);
    auto image = content.createComponentSnapshot (content.getLocalBounds());
    writePng (image, "main-track-colour-on.png");
    // The corner patch must show the tint, within a tolerance of 6, in at least 550 of its 600
    // pixels.
    EXPECT_GT (countPixelsNear (image, corner, tinted, 6), 550);

    // And chosen again: the theme's own background at once.
    menu.menuItemChosen (OrvPresetPopupMenu::trackColourId);
    // Choosing the item again turns the option off and restores the theme's background at once.
    EXPECT_EQ (content.findColour (OrvColourIds::backgroundColourId), themeBackground);
    image = content.createComponentSnapshot (content.getLocalBounds());
    EXPECT_GT (countPixelsNear (image, corner, themeBackground, 6), 550);
}

namespace
{
// Bars of the section titles at the design size.
const struct
{
    const char* title;
    // The bar's rectangle in content pixels at design size; only the 1.0 scale is checked against
    // these.
    juce::Rectangle<int> bar;
} designTitleBars[] = {
    { "REVERB", { 30, 170, 460, 26 } },  { "OUTPUT", { 1118, 170, 164, 26 } },         { "GRAIN MIX", { 500, 170, 260, 26 } },
    { "GRAIN SETTINGS", { 30, 362, 1078, 26 } }, { "LO-FI", { 770, 170, 164, 26 } }, { "MAIN", { 944, 170, 164, 26 } },
};

// Sums the absolute red, green and blue differences, so values range from 0 to 765; alpha is
// ignored.
int colourDistance (juce::Colour a, juce::Colour b)
{
    return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue());
}
} // namespace

TEST (MainWindow, SectionTitlesShareOneRowAndAreDrawnAtTheirPointHeight)
{
    for (const auto& palette : defaultAndWhitePalettes)
    {
        for (const auto* scale : { "0.6", "1.0" })
        {
            EditorFixture f (scale);
            if (palette.storedText.isNotEmpty())
                f.processor->getProperties().setSetting (orv::colourThemeSettingKey, palette.storedText);
            // Grains in the mix, so the grain section's bar is drawn in full too.
            f.processor->getParams().getParameter ("grainreverbmix")->setValueNotifyingHost (0.5f);
            // The grain mix is set before opening, so the grain section's bar is drawn in full.
            auto& editor = f.open();
            const auto window = editor.createComponentSnapshot (editor.getLocalBounds());
            writePng (window, juce::String ("section-titles-") + palette.name + "-" + scale + ".png");
            // Every scale writes a PNG, but pixels are checked only at 1.0, where content pixels
            // match the design rectangles.
            if (juce::String (scale) != "1.0")
                continue;

            auto& content = editor.getContent();
            const auto image = content.createComponentSnapshot (content.getLocalBounds());
            const auto background = content.findColour (OrvColourIds::backgroundColourId);
            for (const auto& title : designTitleBars)
            {
                SCOPED_TRACE (juce::String (palette.name) + " " + title.title);
                const auto& bar = title.bar;
                // The bar's own colour, at its left end where no letter reaches.
                const auto barColour = image.getPixelAt (bar.getX() + 3, bar.getCentreY());
                // Sampled 3 px in from the left end, where no letter reaches.
                const auto contrast = colourDistance (barColour, background);
                // The bar must stand out from the background by more than 150, or the thresholds
                // below would mean nothing.
                ASSERT_GT (contrast, 150);
                // A pixel counts as bar when it is within a quarter of the contrast of the sampled
                // bar colour.
                const auto isBar = [&] (int x, int y) { return colourDistance (image.getPixelAt (x, y), barColour) < contrast / 4; };
                // Both ends must be bar in every row, and the rows just above and below must not
                // be, so the bar is exactly as tall as designed.
                for (int y = bar.getY(); y < bar.getBottom(); ++y)
                    EXPECT_TRUE (isBar (bar.getX() + 3, y) && isBar (bar.getRight() - 4, y)) << "row " << y;
                EXPECT_FALSE (isBar (bar.getX() + 3, bar.getY() - 1));
                EXPECT_FALSE (isBar (bar.getX() + 3, bar.getBottom()));

                // The title's letters are in the background colour; capitals of a 19 point font
                // stand about 13 px tall (19 px of font height would give 10).
                int firstRow = -1, lastRow = -1;
                // A row counts as lettered when at least two of its pixels are within a third of
                // the contrast of the background colour.
                for (int y = bar.getY(); y < bar.getBottom(); ++y)
                {
                    int letters = 0;
                    for (int x = bar.getX(); x < bar.getRight(); ++x)
                        letters += colourDistance (image.getPixelAt (x, y), background) < contrast / 3 ? 1 : 0;
                    if (letters >= 2)
                    {
                        firstRow = firstRow < 0 ? y : firstRow;
                        lastRow = y;
                    }
                }
                ASSERT_GE (firstRow, 0);
                // The span from the first to the last lettered row must be 12 to 22 rows, matching
                // about 13 px capitals of a 19 point font.
                EXPECT_GE (lastRow - firstRow + 1, 12);
                EXPECT_LE (lastRow - firstRow + 1, 22);
            }
        }
    }
}
