/*
 * Exercises the delay-time editor panel against a real processor. It covers the panel's layout and
 * the APPLY path from the panel's working setting to the running core. It also checks the two edit
 * slots, the gain reset gestures, LOAD and SAVE of setting files, the impulse view, naming, host
 * notices and slider drags. The fixture builds the editor at the content size and runs one sample
 * so the core's initial rebuild is taken; after that, isRebuildPending turns true only through the
 * panel. Setting files are written as an "orv" XML root and given to loadChosen and saveChosen
 * directly.
 */
#include "PanelTestSupport.h"

#include "core/CustomReverbSettingXml.h"
#include "editor/DelayTimeEditor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
struct NetworkEditorFixture : PanelFixture
{
    explicit NetworkEditorFixture (const Palette& palette = defaultPalette) : PanelFixture (palette)
    {
        editor = std::make_unique<DelayTimeEditor> (*processor, content, content);
        editor->setLookAndFeel (&content.lookAndFeel);
        // The layout checks assume this 1314 by 956 size.
        editor->setBounds (0, 44, 1314, 956);
        pumpMessages (20);
        // A fresh core starts with a rebuild pending; the audio thread would take it at once.
        float l = 0.0f, r = 0.0f;
        // Without this, a rebuild would already be pending and the tests could not tell whether
        // APPLY asked for one or LOAD did not.
        running().processSample (l, r, 0.5f, 0.0f);
    }

    // Destroys the editor while the processor and content it was built with still exist.
    ~NetworkEditorFixture() { editor.reset(); }

    // The running setting and its rebuild flag are read from the engine's main core.
    FdnReverbCore& running() { return processor->getEngine().getMainCore(); }
    juce::File presets() const { return juce::File (processor->getPresetsFolder()); }

    // Every one of the 48 sliders, in the setting's value order (delays, inputs, outputs 1, 2).
    std::vector<SimpleSlider*> slidersInValueOrder()
    {
        std::vector<SimpleSlider*> all;
        // The groups are visited in this order so that index i matches CustomReverbSetting::value
        // (i).
        for (auto* group : { &editor->delaySliders, &editor->inputSliders, &editor->output1Sliders, &editor->output2Sliders })
            for (auto& s : *group)
                all.push_back (s.get());
        return all;
    }

    std::vector<double> sliderValues()
    {
        std::vector<double> values;
        for (auto* s : slidersInValueOrder())
            values.push_back (s->getValue());
        return values;
    }

    // A distinct edit on every slider, different per seed.
    void editAll (int seed)
    {
        // For i 0 and seed 3, t is 0.37 + 0.33 = 0.70, so the first delay goes to 3 + 0.70 × 3997
        // ≈ 2801 before the slider's step of 1 applies. The sync notification updates the working
        // setting before setValue returns.
        auto sliders = slidersInValueOrder();
        for (size_t i = 0; i < sliders.size(); ++i)
        {
            const auto t = std::fmod (0.37 * (double) (i + 1) + 0.11 * seed, 1.0);
            auto* s = sliders[i];
            s->setValue (s->getMinimum() + t * (s->getMaximum() - s->getMinimum()), juce::sendNotificationSync);
        }
    }

    juce::Image viewPixels()
    {
        // Taking a snapshot paints the visualizer, which the redraw tests count on to trigger and
        // count drawing.
        return editor->visualizer->createComponentSnapshot (editor->visualizer->getLocalBounds(), true, 1.0f);
    }

    std::unique_ptr<DelayTimeEditor> editor;
};

void writeSettingFile (const juce::File& file, const CustomReverbSetting& setting)
{
    juce::XmlElement root ("orv");
    writeCustomReverbSettingXml (root, setting);
    // The setting is written under an "orv" root, the same root tag that SAVE's files carry.
    root.writeTo (file);
}

int countDifferingPixels (const juce::Image& a, const juce::Image& b)
{
    int n = 0;
    // The loops run over a's size, so b must be at least as large.
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            n += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
    return n;
}
} // namespace

TEST (DelayTimeEditor, LaysOutTheTableAtTheContentsSize)
{
    NetworkEditorFixture f;
    auto& e = *f.editor;
    // Slider columns step 90 px from x 20. The 24 delays form two blocks of four columns by three
    // rows, 120 px apart from y 128. Delay 5 is column 1, row 1, at (110, 248); delay 12 starts
    // the second block at x 380.
    const struct
    {
        juce::Component* component;
        juce::Rectangle<int> bounds;
    } rows[] = {
        { e.closeButton.get(), { 1260, 4, 50, 50 } },
        { e.applyButton.get(), { 1110, 60, 200, 50 } },
        { e.slotAButton.get(), { 1110, 114, 68, 50 } },
        { e.slotBButton.get(), { 1242, 114, 68, 50 } },
        { e.copySlotButton.get(), { 1184, 114, 52, 50 } },
        { e.loadButton.get(), { 1110, 168, 200, 50 } },
        { e.saveButton.get(), { 1110, 222, 200, 50 } },
        { &e.nameEditor, { 1110, 276, 200, 50 } },
        { e.sizeKnob.get(), { 1179, 450, 70, 106 } },
        { e.dryKnob.get(), { 1139, 570, 70, 106 } },
        { e.wetKnob.get(), { 1219, 570, 70, 106 } },
        { e.inputSliders[0].get(), { 20, 18, 80, 80 } },
        { e.inputSliders[7].get(), { 650, 18, 80, 80 } },
        { e.delaySliders[0].get(), { 20, 128, 80, 110 } },
        { e.delaySliders[5].get(), { 110, 248, 80, 110 } },
        { e.delaySliders[11].get(), { 290, 368, 80, 110 } },
        { e.delaySliders[12].get(), { 380, 128, 80, 110 } },
        { e.delaySliders[23].get(), { 650, 368, 80, 110 } },
        { e.output1Sliders[0].get(), { 20, 508, 80, 80 } },
        { e.output1Sliders[7].get(), { 650, 508, 80, 80 } },
        { e.output2Sliders[3].get(), { 290, 618, 80, 80 } },
        { e.visualizer.get(), { 8, 716, 1298, 234 } },
    };
    for (const auto& r : rows)
        EXPECT_EQ (r.component->getBounds(), r.bounds) << r.bounds.toString();

    for (auto& s : e.inputSliders)
    {
        // Input gains run from -1 to 1 in steps of 0.0001 and are drawn centred.
        EXPECT_TRUE (s->centred);
        EXPECT_EQ (s->getMinimum(), -1.0);
        EXPECT_EQ (s->getMaximum(), 1.0);
        EXPECT_DOUBLE_EQ (s->getInterval(), 0.0001);
    }
    for (auto& s : e.delaySliders)
    {
        EXPECT_FALSE (s->centred);
        // Delays run from 3 to 4000 in whole steps, with a skew of 0.6.
        EXPECT_EQ (s->getRange(), juce::Range<double> (3.0, 4000.0));
        EXPECT_EQ (s->getInterval(), 1.0);
        EXPECT_DOUBLE_EQ (s->getSkewFactor(), 0.6);
    }
    // Slot A starts selected, and both slot buttons share one radio group.
    EXPECT_TRUE (e.slotAButton->getToggleState());
    EXPECT_FALSE (e.slotBButton->getToggleState());
    EXPECT_EQ (e.slotAButton->getRadioGroupId(), e.slotBButton->getRadioGroupId());
    EXPECT_FALSE (e.slotAButton->momentary);
    EXPECT_TRUE (e.applyButton->momentary);
    EXPECT_TRUE (e.isOpaque());
}

TEST (DelayTimeEditor, ApplyHandsNameAndValuesOverOncePerPress)
{
    NetworkEditorFixture f;
    f.editAll (3);
    f.editor->nameEditor.setText ("Wide Hall", false);
    // Nothing reaches the running core before APPLY.
    EXPECT_NE (f.running().getCustomSetting().name, "Wide Hall");
    EXPECT_FALSE (f.running().isRebuildPending());

    juce::Component& apply = *f.editor->applyButton;
    // Only the press is sent: the momentary APPLY button acts on mouseDown.
    apply.mouseDown (mouseAt (apply));
    EXPECT_TRUE (f.running().isRebuildPending());
    const auto setting = f.running().getCustomSetting();
    EXPECT_EQ (setting.name, "Wide Hall");
    const auto values = f.sliderValues();
    // Every one of the setting's values must equal its slider's value as a float.
    for (int i = 0; i < CustomReverbSetting::kValueCount; ++i)
        EXPECT_EQ (setting.value (i), (float) values[(size_t) i]) << i;

    // The audio thread takes the request; the release asks for no second rebuild.
    float l = 0.0f, r = 0.0f;
    f.running().processSample (l, r, 0.5f, 0.0f);
    ASSERT_FALSE (f.running().isRebuildPending());
    // The release must ask for no second rebuild, now that the first has been taken.
    apply.mouseUp (mouseAt (apply));
    EXPECT_FALSE (f.running().isRebuildPending());
}

TEST (DelayTimeEditor, SlotsKeepTheirOwnEdits)
{
    NetworkEditorFixture f;
    auto& e = *f.editor;
    const auto original = f.sliderValues();

    f.editAll (1);
    const auto editsA = f.sliderValues();
    // Switching to B must keep A's edits in A's store and show B's store instead.
    click (*e.slotBButton);
    EXPECT_EQ (e.getSelectedSlot(), DelayTimeEditor::Slot::b);
    EXPECT_EQ (f.sliderValues(), original); // B's store was taken at opening
    f.editAll (2);
    const auto editsB = f.sliderValues();
    ASSERT_NE (editsA, editsB);

    click (*e.slotAButton);
    EXPECT_EQ (f.sliderValues(), editsA);
    click (*e.slotBButton);
    EXPECT_EQ (f.sliderValues(), editsB);

    // Clicking the slot already selected changes neither the controls nor a store.
    f.editAll (5);
    const auto editsSinceB = f.sliderValues();
    // These copies are compared later to prove that reselecting B wrote to neither store.
    const auto storeA = e.slotA, storeB = e.slotB;
    click (*e.slotBButton);
    EXPECT_TRUE (e.slotBButton->getToggleState());
    EXPECT_FALSE (e.slotAButton->getToggleState());
    EXPECT_EQ (f.sliderValues(), editsSinceB);
    EXPECT_EQ (e.slotA, storeA);
    EXPECT_EQ (e.slotB, storeB);

    // "<=>" copies the selected slot's store (B as selected), not the edits made since.
    click (*e.copySlotButton);
    EXPECT_EQ (f.sliderValues(), editsSinceB);
    click (*e.slotAButton);
    EXPECT_EQ (f.sliderValues(), editsB);
}

TEST (DelayTimeEditor, DoubleClickOrAltClickPutsAGainBackToZero)
{
    NetworkEditorFixture f;
    for (auto* group : { &f.editor->inputSliders, &f.editor->output1Sliders, &f.editor->output2Sliders })
    {
        // The third slider of each gain group is used; the delays have no such reset.
        auto& slider = *(*group)[2];
        slider.setValue (0.75, juce::sendNotificationSync);
        juce::Component& target = slider;
        target.mouseDoubleClick (mouseAt (slider));
        EXPECT_EQ (slider.getValue(), 0.0);

        slider.setValue (-0.5, juce::sendNotificationSync);
        const auto centre = slider.getLocalBounds().getCentre().toFloat();
        // Alt with the left button, pressed and released at the centre without moving.
        const auto alt = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier);
        target.mouseDown (mouseEventFor (slider, centre, centre, alt));
        target.mouseUp (mouseEventFor (slider, centre, centre, alt));
        EXPECT_EQ (slider.getValue(), 0.0);
    }
    // The reset goes through to the working setting, not just to the slider.
    EXPECT_EQ (f.editor->workingSetting.input[2], 0.0f);
}

TEST (DelayTimeEditor, FileValuesOutOfRangeShowAndApplyClamped)
{
    NetworkEditorFixture f;
    auto setting = f.running().getCustomSetting();
    // Each value lies outside its slider's range: 5000 above the delay's 4000, 1 below its 3, and
    // 3 above the input's 1.
    setting.delay[7] = 5000.0f;
    setting.delay[8] = 1.0f;
    setting.input[1] = 3.0f;
    const auto file = f.presets().getChildFile ("Far.orvnimbraparam");
    writeSettingFile (file, setting);

    f.editor->loadChosen (file);
    EXPECT_EQ (f.editor->delaySliders[7]->getValue(), 4000.0);
    EXPECT_EQ (f.editor->delaySliders[8]->getValue(), 3.0);
    EXPECT_EQ (f.editor->inputSliders[1]->getValue(), 1.0);
    // APPLY hands on the clamped values shown, not the values in the file.
    f.editor->apply();
    EXPECT_EQ (f.running().getCustomSetting().delay[7], 4000.0f);
    EXPECT_EQ (f.running().getCustomSetting().delay[8], 3.0f);
    EXPECT_EQ (f.running().getCustomSetting().input[1], 1.0f);
}

TEST (DelayTimeEditor, LoadFillsThePanelAndLeavesTheRunningSettingAlone)
{
    NetworkEditorFixture f;
    const auto before = f.running().getCustomSetting();
    auto fromFile = before;
    fromFile.name = "Inside Name";
    for (int i = 0; i < CustomReverbSetting::kGainCount; ++i)
        fromFile.output1[i] = -0.25f * (float) (i % 4);
    fromFile.delay[0] = 1234.0f;
    const auto file = f.presets().getChildFile ("Cellar.orvnimbraparam");
    writeSettingFile (file, fromFile);

    f.editor->loadChosen (file);
    // The name field shows the file name "Cellar", not the name stored inside the file.
    EXPECT_EQ (f.editor->nameEditor.getText(), "Cellar");
    EXPECT_EQ (f.editor->delaySliders[0]->getValue(), 1234.0);
    EXPECT_EQ (f.editor->output1Sliders[3]->getValue(), -0.75);
    EXPECT_EQ (f.running().getCustomSetting(), before);
    EXPECT_FALSE (f.running().isRebuildPending());

    // APPLY gives the running core the name and the values together.
    f.editor->apply();
    // The running core receives the file's setting as sanitised, carrying the file's name.
    auto expected = fromFile.sanitised();
    expected.name = "Cellar";
    EXPECT_EQ (f.running().getCustomSetting(), expected);

    // No document, or none of ours: nothing changes.
    const auto junk = f.presets().getChildFile ("Junk.orvnimbraparam");
    // Text that is not XML must leave the panel as it was.
    junk.replaceWithText ("not xml at all <<<");
    f.editor->loadChosen (junk);
    EXPECT_EQ (f.editor->nameEditor.getText(), "Cellar");
    f.editor->loadChosen (juce::File());
    EXPECT_EQ (f.editor->nameEditor.getText(), "Cellar");
}

TEST (DelayTimeEditor, SaveWritesTheNameFieldAndRefreshesTheSettingList)
{
    const struct
    {
        const char* typed;
        const char* written;
        // Only in the applied case does the running core run the saved values, and so only then
        // does it take the file's name.
        bool applyFirst; // the running core then runs exactly what is saved
    } cases[] = {
        { "Other File", "Other File.orvnimbraparam", true },
        { "Other File.orvnimbraparam", "Other File.orvnimbraparam", false },
        { "Plain.txt", "Plain.txt.orvnimbraparam", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        NetworkEditorFixture f;
        f.editAll (4);
        f.editor->nameEditor.setText ("Field Name", false);
        if (c.applyFirst)
            f.editor->apply();
        // Read before the save, so a save that must not rename the running setting can be checked.
        const auto runningName = f.running().getCustomSetting().name;

        f.editor->saveChosen (f.presets().getChildFile (c.typed));
        const auto file = f.presets().getChildFile (c.written);
        ASSERT_TRUE (file.existsAsFile());
        const auto xml = juce::parseXML (file);
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getTagName(), "orv");
        CustomReverbSetting read;
        ASSERT_TRUE (readCustomReverbSettingXml (*xml, read));
        EXPECT_EQ (read.name, "Field Name");
        const auto values = f.sliderValues();
        for (int i = 0; i < CustomReverbSetting::kValueCount; ++i)
            EXPECT_EQ (read.value (i), (float) values[(size_t) i]) << i;

        // Exactly one refresh of the setting list per save.
        EXPECT_EQ (f.content.settingListRefreshes, 1);
        EXPECT_TRUE (f.content.settingList.contains (file.getFileNameWithoutExtension()));
        // Named after the file only when it runs exactly what was saved.
        EXPECT_EQ (f.running().getCustomSetting().name, c.applyFirst ? juce::String ("Other File") : runningName);
    }
}

TEST (DelayTimeEditor, SaveNeverReplacesAFileUnasked)
{
    for (const bool answer : { false, true })
    {
        NetworkEditorFixture f;
        ScriptedReplaceAnswer replace { answer, {} };
        f.editor->askBeforeReplacing = replace.question();
        const auto existing = f.presets().getChildFile ("Taken.orvnimbraparam");
        existing.replaceWithText ("keep me");
        f.editAll (6);

        // Typed without the extension, the name is checked against the existing file that carries
        // it.
        f.editor->saveChosen (f.presets().getChildFile ("Taken"));
        ASSERT_EQ (replace.asked.size(), 1);
        EXPECT_EQ (replace.asked.getFirst(), existing);
        if (answer)
            EXPECT_NE (juce::parseXML (existing), nullptr);
        else
            EXPECT_EQ (existing.loadFileAsString(), "keep me");
        // No file is written under the bare typed name, whatever the answer.
        EXPECT_FALSE (f.presets().getChildFile ("Taken").exists());
        // The list is refreshed only when the file was written.
        EXPECT_EQ (f.content.settingListRefreshes, answer ? 1 : 0);
    }
}

TEST (DelayTimeEditor, ProposedFileStaysInThePresetsFolder)
{
    NetworkEditorFixture f;
    const struct
    {
        const char* name;
        const char* proposed;
    } cases[] = {
        { "Hall", "Hall.orvnimbraparam" },
        { "../../etc/passwd", "_.._etc_passwd.orvnimbraparam" },
        { "..", "Setting.orvnimbraparam" },
        { "", "Setting.orvnimbraparam" },
        { "a/b", "a_b.orvnimbraparam" },
        { " .hidden", "hidden.orvnimbraparam" },
        { "~Net", "~Net.orvnimbraparam" }, // a name, not a home folder
    };
    for (const auto& c : cases)
    {
        f.editor->nameEditor.setText (c.name, false);
        const auto proposed = f.editor->proposedSaveFile();
        EXPECT_EQ (proposed.getParentDirectory(), f.presets()) << c.name;
        EXPECT_EQ (proposed.getFileName(), c.proposed) << c.name;
    }
}

TEST (DelayTimeEditor, SizeRedrawsTheImpulseViewAndDryOrWetDoNot)
{
    NetworkEditorFixture f;
    auto& params = f.processor->getParams();
    auto* size = params.treeState->getParameter (params.sizeId);
    auto* dry = params.treeState->getParameter (params.dryId);
    auto* wet = params.treeState->getParameter (params.wetId);
    // A first size change, pumped so the picture and the run count are settled before the
    // comparison.
    size->setValueNotifyingHost (0.2f);
    pumpMessages (30);
    const auto before = f.viewPixels();
    const auto runs = f.editor->visualizer->getResponseRuns();

    // Each gain is moved to the far side of its current value, so the change is real in either
    // starting state.
    dry->setValueNotifyingHost (dry->getValue() > 0.5f ? 0.1f : 0.9f);
    wet->setValueNotifyingHost (wet->getValue() > 0.5f ? 0.1f : 0.9f);
    pumpMessages (30);
    EXPECT_EQ (countDifferingPixels (before, f.viewPixels()), 0);
    EXPECT_EQ (f.editor->visualizer->getResponseRuns(), runs);

    size->setValueNotifyingHost (0.9f);
    pumpMessages (30);
    // The view's amount follows the size knob.
    EXPECT_FLOAT_EQ (f.editor->visualizer->getAmount(), (float) f.editor->sizeKnob->getValue());
    EXPECT_GT (countDifferingPixels (before, f.viewPixels()), 500);
    EXPECT_EQ (f.editor->visualizer->getResponseRuns(), runs + 1);

    // Painting again with nothing changed neither runs the network nor draws the picture anew.
    const auto draws = f.editor->visualizer->getPictureDraws();
    f.viewPixels();
    EXPECT_EQ (f.editor->visualizer->getResponseRuns(), runs + 1);
    EXPECT_EQ (f.editor->visualizer->getPictureDraws(), draws);
}

TEST (DelayTimeEditor, ImpulseViewDrawsTheResponseInTheAccentsAndTouchesNoRunningCore)
{
    NetworkEditorFixture f;
    const auto runningBefore = f.running().getCustomSetting();
    // The edits are not applied; the view draws the panel's values while the running core keeps
    // its own.
    f.editAll (2);
    auto& view = *f.editor->visualizer;
    const auto image = f.viewPixels();
    EXPECT_FALSE (f.running().isRebuildPending());
    EXPECT_EQ (f.running().getCustomSetting(), runningBefore);

    // Samples at or above the threshold draw, in columns across the whole width.
    int drawn = 0;
    // The threshold is 0.01, the same one the drawing test below pins.
    for (int i = 0; i < OrvFdnVisualizer::sampleCount; ++i)
        drawn += std::abs (view.getLeft()[(size_t) i]) >= 0.01f || std::abs (view.getRight()[(size_t) i]) >= 0.01f ? 1 : 0;
    ASSERT_GT (drawn, 20);
    const auto accent1 = f.content.colour (OrvColourIds::accent1ColourId);
    const auto accent2 = f.content.colour (OrvColourIds::accent2ColourId);
    const auto panel = f.content.colour (OrvColourIds::panelColourId);
    const auto h = image.getHeight();
    EXPECT_GT (countPixelsNear (image, { 0, 0, image.getWidth(), h }, accent1, 60)
                   + countPixelsNear (image, { 0, 0, image.getWidth(), h }, accent2, 60),
               200);
    // The rows near the top and bottom edges stay panel where the response is small.
    EXPECT_GT (countPixelsNear (image, { 100, h - 6, image.getWidth() - 200, 3 }, panel, 10), (image.getWidth() - 200) * 3 * 9 / 10);
    // "125 ms" sits in the top-right corner, in a faint white.
    const auto corner = juce::Rectangle<int> (image.getWidth() - 80, 6, 74, 24);
    int lighter = 0;
    for (int y = corner.getY(); y < corner.getBottom(); ++y)
        for (int x = corner.getX(); x < corner.getRight(); ++x)
            lighter += image.getPixelAt (x, y).getBrightness() > panel.getBrightness() + 0.05f ? 1 : 0;
    EXPECT_GT (lighter, 20);
}

TEST (DelayTimeEditor, OpeningShowsTheRunningSettingAgain)
{
    NetworkEditorFixture f;
    std::vector<bool> shownChanges;
    // Records every show and hide the editor announces, in order.
    f.editor->onShowingChanged = [&shownChanges] (bool shown) { shownChanges.push_back (shown); };
    f.editor->showOnParent();
    const auto runningValues = f.sliderValues();
    f.editAll (7);
    f.editor->nameEditor.setText ("Unapplied", false);
    click (*f.editor->closeButton);
    EXPECT_FALSE (f.editor->isVisible());
    EXPECT_EQ (f.editor->getParentComponent(), nullptr);
    EXPECT_EQ (shownChanges, (std::vector<bool> { true, false })); // X's release adds nothing

    // Showing again reloads the running setting and drops the unapplied edits and name.
    f.editor->showOnParent();
    EXPECT_EQ (f.editor->getParentComponent(), &f.content);
    EXPECT_TRUE (f.editor->isVisible());
    // Being the last child puts the editor in front of the content's other children.
    EXPECT_EQ (f.content.getChildren().getLast(), f.editor.get());
    EXPECT_EQ (shownChanges, (std::vector<bool> { true, false, true }));
    EXPECT_EQ (f.sliderValues(), runningValues);
    EXPECT_EQ (f.editor->nameEditor.getText(), f.running().getCustomSetting().name);

    // A preset load elsewhere: the content reloads the panel without showing it.
    auto changed = f.running().getCustomSetting();
    changed.delay[3] = 777.0f;
    changed.name = "From Preset";
    f.running().setCustomSetting (changed);
    // Reloads the panel from the running setting without showing it or announcing anything.
    f.editor->reloadRunningSetting();
    EXPECT_EQ (f.editor->delaySliders[3]->getValue(), 777.0);
    EXPECT_EQ (f.editor->nameEditor.getText(), "From Preset");
}

TEST (DelayTimeEditor, NameFieldNamesTheRunningSettingWhenTheEditEnds)
{
    NetworkEditorFixture f;
    const auto values = f.running().getCustomSetting();
    f.editor->nameEditor.setText ("Renamed", false);
    // Ending the edit renames the running setting only while the panel's values equal the ones it
    // runs, and it asks for no rebuild.
    f.editor->textEditorFocusLost (f.editor->nameEditor);
    auto expected = values;
    expected.name = "Renamed";
    EXPECT_EQ (f.running().getCustomSetting(), expected);
    EXPECT_EQ (f.editor->workingSetting.name, "Renamed");
    EXPECT_EQ (f.content.settingListRefreshes, 1);
    EXPECT_FALSE (f.running().isRebuildPending());

    // Over values the running core does not run, the name waits for APPLY.
    f.editor->delaySliders[0]->setValue (f.editor->delaySliders[0]->getValue() + 10.0, juce::sendNotificationSync);
    f.editor->nameEditor.setText ("Not Yet", false);
    f.editor->textEditorFocusLost (f.editor->nameEditor);
    EXPECT_EQ (f.running().getCustomSetting(), expected);
    EXPECT_EQ (f.editor->workingSetting.name, "Not Yet");
    // The list is refreshed even though the running setting kept its name.
    EXPECT_EQ (f.content.settingListRefreshes, 2);
    f.editor->apply();
    EXPECT_EQ (f.running().getCustomSetting().name, "Not Yet");

    // Return and Escape end the edit by taking the focus away.
    EXPECT_TRUE (f.editor->nameEditor.onReturnKey != nullptr);
    EXPECT_TRUE (f.editor->nameEditor.onEscapeKey != nullptr);
}

TEST (OrvFdnVisualizer, DrawsASampleWhenEitherChannelReachesTheThreshold)
{
    ThemedLookAndFeel lookAndFeel (defaultPalette);
    juce::Component colourSource;
    colourSource.setLookAndFeel (&lookAndFeel);
    // Samples map to x = i × 300 / 1500, so 750, 300 and 1200 fall at x 150, 60 and 240. The
    // centre line is y 100, and an amplitude of 1 reaches the top or bottom edge.
    constexpr int w = 300, h = 200, count = 1500;
    std::vector<float> left ((size_t) count, 0.0f), right ((size_t) count, 0.0f);
    left[750] = 0.5f;   // x 150: both lines, the right one 0.005 * c long
    right[750] = 0.005f;
    left[300] = 0.009f; // x 60: both below 0.01, nothing
    right[300] = -0.009f;
    left[1200] = -0.005f; // x 240: only the right channel reaches 0.01
    right[1200] = -0.6f;

    juce::Image image (juce::Image::ARGB, w, h, true);
    {
        juce::Graphics g (image);
        OrvFdnVisualizer::drawResponse (g, colourSource, (float) w, (float) h, left.data(), right.data(), count);
    }
    // Pixel (20, 100) lies where no sample draws, so it gives the background that columnDiffers
    // compares against.
    const auto panel = image.getPixelAt (20, 100);
    // Counts the pixels in column x, from top up to but not including bottom, that differ from
    // that background.
    const auto columnDiffers = [&] (int x, int top, int bottom)
    {
        int n = 0;
        for (int y = top; y < bottom; ++y)
            n += image.getPixelAt (x, y) != panel ? 1 : 0;
        return n;
    };
    // Left 0.5: from the centre (100) half way up (50) in the first accent.
    EXPECT_EQ (columnDiffers (150, 52, 99), 47);
    EXPECT_EQ (columnDiffers (150, 101, 200), 0);
    // A line one pixel wide centred on x 150 covers half of two pixel columns.
    EXPECT_GT (image.getPixelAt (150, 75).getBlue(), panel.getBlue() + 50);
    EXPECT_GT (image.getPixelAt (149, 75).getBlue(), panel.getBlue() + 50);
    // The right line's half pixel tints the row above the centre differently from the left line alone.
    EXPECT_NE (image.getPixelAt (150, 99), image.getPixelAt (150, 80));
    EXPECT_EQ (columnDiffers (60, 0, 200), 0);
    // Right -0.6 goes down 60 px in the second accent; left -0.005 adds half a pixel.
    EXPECT_EQ (columnDiffers (240, 102, 159), 57);
    EXPECT_EQ (columnDiffers (240, 40, 99), 0); // above: only "125 ms" in the corner
    EXPECT_GT (image.getPixelAt (240, 130).getGreen(), panel.getGreen() + 50);
    EXPECT_LT (image.getPixelAt (240, 130).getRed(), panel.getRed() + 10); // the cyan accent, no red
    // Detaches the look and feel before the locals are destroyed.
    colourSource.setLookAndFeel (nullptr);
}

TEST (DelayTimeEditor, AppliedSettingTravelsWithTheProcessorState)
{
    NetworkEditorFixture f;
    f.editor->delaySliders[9]->setValue (2222.0, juce::sendNotificationSync);
    f.editor->output2Sliders[4]->setValue (-0.3125, juce::sendNotificationSync);
    f.editor->nameEditor.setText ("Stateful", false);
    f.editor->apply();

    juce::MemoryBlock state;
    f.processor->getStateInformation (state);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    ASSERT_NE (xml, nullptr);
    // The setting sits in the state's program element.
    const juce::XmlElement* holder = nullptr;
    // The holder is the state's child element that contains "customreverbsettings"; if several do,
    // the last one is kept.
    for (auto* child : xml->getChildIterator())
        if (child->getChildByName ("customreverbsettings") != nullptr)
            holder = child;
    ASSERT_NE (holder, nullptr);
    CustomReverbSetting stored;
    ASSERT_TRUE (readCustomReverbSettingXml (*holder, stored));
    EXPECT_EQ (stored.name, "Stateful");
    EXPECT_EQ (stored.delay[9], 2222.0f);
    EXPECT_EQ (stored.output2[4], -0.3125f);
}

TEST (DelayTimeEditor, APressLeavesASliderAloneAndADragMovesItByTheDistance)
{
    NetworkEditorFixture f;
    auto& delay = *f.editor->delaySliders[0];
    auto& gain = *f.editor->output1Sliders[1];
    delay.setValue (500.0, juce::sendNotificationSync);
    gain.setValue (0.3, juce::sendNotificationSync);

    // Pressed anywhere, from the top end to the bottom end, without moving.
    for (auto* slider : { &delay, &gain })
    {
        juce::Component& target = *slider;
        const auto before = slider->getValue();
        // The press points are 1 px from the top, the middle, and 1 px from the bottom.
        for (const auto y : { 1.0f, 0.5f * (float) slider->getHeight(), (float) slider->getHeight() - 1.0f })
        {
            const juce::Point<float> at (0.5f * (float) slider->getWidth(), y);
            target.mouseDown (mouseEventFor (*slider, at, at));
            target.mouseUp (mouseEventFor (*slider, at, at));
            EXPECT_EQ (slider->getValue(), before) << "pressed at y " << y;
        }
    }
    // The presses must not reach the working setting either.
    EXPECT_EQ (f.editor->workingSetting.delay[0], 500.0f);
    EXPECT_EQ (f.editor->workingSetting.output1[1], 0.3f);

    // 20 px upwards from the middle, in small moves as a hand makes them.
    const auto dragUp = [] (SimpleSlider& slider)
    {
        juce::Component& target = slider;
        const auto from = slider.getLocalBounds().getCentre().toFloat();
        target.mouseDown (mouseEventFor (slider, from, from));
        for (int i = 1; i <= 10; ++i)
            target.mouseDrag (mouseEventFor (slider, from, from - juce::Point<float> (0.0f, 2.0f * (float) i)));
        const auto to = from - juce::Point<float> (0.0f, 20.0f);
        target.mouseUp (mouseEventFor (slider, from, to));
    };
    dragUp (delay);
    dragUp (gain);

    // A delay travels its skewed range in ten times its 110 px height: 20 px add 20/1100 to the
    // skewed proportion ((value - 3) / 3997)^0.6.
    const auto proportion = std::pow ((500.0 - 3.0) / 3997.0, 0.6) + 20.0 / 1100.0;
    EXPECT_NEAR (delay.getValue(), 3.0 + 3997.0 * std::pow (proportion, 1.0 / 0.6), 1.0);
    // A gain travels its range of 2 in the framework's 250 px.
    EXPECT_NEAR (gain.getValue(), 0.3 + 2.0 * 20.0 / 250.0, 0.0001);
    EXPECT_EQ (f.editor->workingSetting.delay[0], (float) delay.getValue());
    EXPECT_EQ (f.editor->workingSetting.output1[1], (float) gain.getValue());
}

namespace
{
// What a format wrapper hears of changes that no parameter carries.
struct StateNotices : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    // Counts only the notices that flag a change outside the parameters.
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.nonParameterStateChanged)
            ++count;
    }

    int count = 0;
};
} // namespace

// The running setting travels in the host's state and in no parameter: APPLY, and a new name given
// to the values that run, tell the host; LOAD, which fills the panel only, and a name that stays do not.
TEST (DelayTimeEditor, ChangesToTheRunningSettingAreToldToTheHost)
{
    NetworkEditorFixture f;
    StateNotices host;
    // Listens from before the LOAD, so every notice the panel causes is counted.
    f.processor->addListener (&host);

    const auto file = f.presets().getChildFile ("Cellar.orvnimbraparam");
    // The file holds the running setting itself, so LOAD fills the panel without any real change.
    writeSettingFile (file, f.running().getCustomSetting());
    f.editor->loadChosen (file);
    EXPECT_EQ (host.count, 0) << "LOAD";

    f.editAll (5);
    f.editor->apply();
    EXPECT_EQ (host.count, 1) << "APPLY";

    f.editor->nameEditor.setText ("Renamed Hall", false);
    // The panel's values are the ones just applied, so this name goes to the running setting and
    // must be told.
    f.editor->textEditorFocusLost (f.editor->nameEditor);
    EXPECT_EQ (f.running().getCustomSetting().name, "Renamed Hall");
    EXPECT_EQ (host.count, 2) << "a new name for the values that run";

    // Ending the edit again with the same name changes nothing and must tell nothing.
    f.editor->textEditorFocusLost (f.editor->nameEditor);
    EXPECT_EQ (host.count, 2) << "the same name again";

    // Removed before host is destroyed at the end of the scope.
    f.processor->removeListener (&host);
}
