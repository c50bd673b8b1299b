// Every value text and label of the main window shows the loaded preset's value, whichever way the
// preset arrives: the preset menu, the arrows, the browser, a host's restore, an undo or a redo.
// The editor here is not on a desktop, so the tick never runs: what shows, shows without it, as
// in a host that does not show the editor or calls it seldom.

#include "EditorTestSupport.h"
#include "PresetTestSupport.h"

#include "browser/OrvPresetBrowserComponent.h"
#include "browser/OrvPresetListBox.h"
#include "browser/PresetComponent.h"
#include "browser/ToolbarComponent.h"
#include "editor/OrvPresetPopupMenu.h"
#include "browser/OrvArrowButtonComponent.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
constexpr const char* kFolder = "Labels";
constexpr const char* kMovedName = "B Moved";

juce::String shownText (juce::Component& control)
{
    for (auto* child : control.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return label->getText();
    return {};
}

// A value for every parameter of the main window's table that is not its default, and shows
// another text than the default does: switches turned over, the rest moved by a good third.
float movedValue (const juce::RangedAudioParameter& p)
{
    const auto d = p.getDefaultValue();
    if (p.getNumSteps() <= 3)
        return d < 0.5f ? 1.0f : 0.0f;
    return d < 0.5f ? d + 0.37f : d - 0.41f;
}

struct LabelsFixture : EditorFixture
{
    LabelsFixture() : EditorFixture ("1.0")
    {
        // Only this test's presets: the arrows walk them in name order.
        presets = juce::File (processor->getPresetsFolder());
        presets.deleteRecursively();
        auto folder = presets.getChildFile (kFolder);
        folder.createDirectory();

        auto plain = processor->createStateXml();
        for (auto name : { "A Plain", "C Plain" })
        {
            plain->getChildByName ("program")->setAttribute ("programname", name);
            folder.getChildFile (juce::String (name) + ".orvnimbra").replaceWithText (plain->toString());
        }

        auto moved = processor->createStateXml();
        auto* program = moved->getChildByName ("program");
        program->setAttribute ("programname", kMovedName);
        for (const auto& row : OrvSubComponent::layout())
            if (auto* p = parameter (row.parameterId))
                program->setAttribute (row.parameterId, (double) movedValue (*p));
        folder.getChildFile (juce::String (kMovedName) + ".orvnimbra").replaceWithText (moved->toString());

        processor->loadPreset (file ("A Plain").getFullPathName());
        open();
        pumpMessages (20);
    }

    juce::RangedAudioParameter* parameter (const char* id) { return juce::String (id).isEmpty() ? nullptr : processor->getParams().getParameter (id); }
    juce::File file (const juce::String& name) { return presets.getChildFile (kFolder).getChildFile (name + ".orvnimbra"); }
    OrvSubComponent& content() { return editor->getContent(); }
    PresetComponent& bar() { return content().getToolbar().getPresetBar(); }

    // The tree state records changes for undo on a timer of its own; copying the state records
    // what is pending now.
    void recordForUndo()
    {
        processor->getParams().treeState->copyState();
        processor->getParams().undoManager.beginNewTransaction();
    }

    // What the knobs show now: the texts of the plain preset, which the moved one must change.
    void rememberPlainTexts()
    {
        for (const auto& row : OrvSubComponent::layout())
            if (row.kind == OrvSubComponent::Kind::knob)
                plainTexts.set (row.role, shownText (*content().componentFor (row.role)));
    }

    // What the window shows against what the plug-in holds, for every bound control of the
    // table and the preset's name; empty when all agree and hold the moved preset.
    juce::String whatDiffers (bool withTheName = true)
    {
        juce::StringArray differences;
        for (const auto& row : OrvSubComponent::layout())
        {
            auto* p = parameter (row.parameterId);
            if (p == nullptr)
                continue;
            auto* control = content().componentFor (row.role);
            const auto expected = p->getCurrentValueAsText();
            const auto value = p->convertFrom0to1 (p->getValue());
            const auto tell = [&] (const juce::String& shown)
            { differences.add (juce::String (row.role) + " shows \"" + shown + "\", holds \"" + expected + "\""); };

            const auto steps = p->getNumSteps();
            if (steps > 3 && std::abs (p->getValue() - movedValue (*p)) > std::max (1.0e-3f, 1.0f / (float) (steps - 1)))
                differences.add (juce::String (row.role) + " does not hold the preset's value");
            if (row.kind == OrvSubComponent::Kind::knob && shownText (*control) == plainTexts[row.role])
                differences.add (juce::String (row.role) + " still shows the plain preset's \"" + plainTexts[row.role] + "\"");
            if (row.kind == OrvSubComponent::Kind::valueLabel)
            {
                if (auto* label = dynamic_cast<juce::Label*> (control); label->getText() != expected)
                    tell (label->getText());
            }
            else if (auto* slider = dynamic_cast<juce::Slider*> (control))
            {
                if (std::abs (slider->getValue() - value) > 1.0e-4)
                    tell (juce::String (slider->getValue()));
                else if (slider->getTextBoxPosition() != juce::Slider::NoTextBox && shownText (*slider) != expected)
                    tell (shownText (*slider));
            }
            else if (auto* button = dynamic_cast<juce::Button*> (control))
            {
                if (button->getToggleState() != (p->getValue() >= 0.5f))
                    tell (button->getToggleState() ? "on" : "off");
            }
            else if (auto* combo = dynamic_cast<juce::ComboBox*> (control))
            {
                if (combo->getSelectedItemIndex() != juce::roundToInt (value))
                    tell (combo->getText());
            }
        }
        if (withTheName && bar().getPresetName() != kMovedName)
            differences.add ("the preset bar shows \"" + bar().getPresetName() + "\"");
        return differences.joinIntoString ("; ");
    }

    juce::File presets;
    juce::StringPairArray plainTexts;
};

int menuItemFor (juce::PopupMenu& menu, const juce::String& text)
{
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (it.getItem().text == text)
            return it.getItem().itemID;
    return 0;
}

struct Road
{
    const char* name;
    std::function<void (LabelsFixture&)> arrive;
    // An undo or redo brings values back, not the name of the preset they came with.
    bool bringsItsName = true;
};

const Road roads[] = {
    { "PresetMenu",
      [] (LabelsFixture& f)
      {
          auto& menu = f.content().getPresetMenu();
          auto items = menu.createMenu();
          const auto id = menuItemFor (items, kMovedName);
          ASSERT_NE (id, 0) << "no menu item for the preset";
          menu.menuItemChosen (id);
      } },
    { "NextArrow",
      [] (LabelsFixture& f)
      {
          f.processor->setCurrentPresetPath (f.file ("A Plain").getFullPathName());
          pressAndRelease (f.bar().getNextButton());
      } },
    { "PreviousArrow",
      [] (LabelsFixture& f)
      {
          f.processor->loadPreset (f.file ("C Plain").getFullPathName());
          pressAndRelease (f.bar().getPreviousButton());
      } },
    { "Browser",
      [] (LabelsFixture& f)
      {
          f.content().getToolbar().openBrowser();
          auto* browser = dynamic_cast<OrvPresetBrowserComponent*> (f.content().getToolbar().getBrowserWindow());
          ASSERT_NE (browser, nullptr);
          auto& list = *browser->presetListBox;
          const auto rowOfMoved = [&list]
          {
              for (int i = 0; i < list.shownEntries.size(); ++i)
                  if (list.shownEntries.getReference (i).name == kMovedName)
                      return i;
              return -1;
          };
          ASSERT_TRUE (pumpUntil ([&] { return ! list.isLoading() && rowOfMoved() >= 0; }, 20000)) << "the browser never listed the preset";
          // The window's refresh step takes the rows in, as its timer would.
          browser->timerCallback();
          pumpMessages (20);
          list.table.selectRow (rowOfMoved());
          pumpMessages (20);
          list.cellDoubleClicked (rowOfMoved(), OrvPresetListBox::nameColumn, mouseEventFor (list, {}, {}));
      } },
    { "HostRestore",
      [] (LabelsFixture& f)
      {
          f.processor->loadPreset (f.file (kMovedName).getFullPathName());
          juce::MemoryBlock chunk;
          f.processor->getStateInformation (chunk);
          f.processor->loadPreset (f.file ("A Plain").getFullPathName());
          pumpMessages (20);
          f.processor->setStateInformation (chunk.getData(), (int) chunk.getSize());
      } },
    { "Undo",
      [] (LabelsFixture& f)
      {
          f.processor->loadPreset (f.file (kMovedName).getFullPathName());
          f.recordForUndo();
          f.processor->loadPreset (f.file ("A Plain").getFullPathName());
          f.recordForUndo();
          pumpMessages (20);
          ASSERT_TRUE (f.processor->undo());
      },
      false },
    { "Redo",
      [] (LabelsFixture& f)
      {
          f.recordForUndo();
          f.processor->loadPreset (f.file (kMovedName).getFullPathName());
          f.recordForUndo();
          ASSERT_TRUE (f.processor->undo());
          pumpMessages (20);
          ASSERT_TRUE (f.processor->redo());
      },
      false },
};

class LoadedPresetLabels : public ::testing::TestWithParam<Road>
{
};

std::string roadName (const ::testing::TestParamInfo<Road>& info)
{
    return info.param.name;
}
} // namespace

TEST_P (LoadedPresetLabels, EveryValueTextShowsTheLoadedValue)
{
    LabelsFixture f;
    f.rememberPlainTexts();
    ASSERT_FALSE (f.whatDiffers().isEmpty());

    GetParam().arrive (f);
    if (HasFatalFailure())
        return;

    const auto withTheName = GetParam().bringsItsName;
    const auto shown = pumpUntil ([&] { return f.whatDiffers (withTheName).isEmpty(); }, 5000);
    EXPECT_TRUE (shown) << f.whatDiffers (withTheName);
    writePng (f.content().createComponentSnapshot (f.content().getLocalBounds()),
              juce::String ("labels-after-") + GetParam().name + "-1.0.png");
}

INSTANTIATE_TEST_SUITE_P (EveryRoad, LoadedPresetLabels, ::testing::ValuesIn (roads), roadName);
