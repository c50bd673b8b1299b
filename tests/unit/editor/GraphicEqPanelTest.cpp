/*
 * Tests the settings panel of the graphic EQ view. Covers how its text entries parse, limit and
 * commit values, which controls each filter type shows, and that showing a band writes nothing to
 * the host. Also covers momentary invert and delete buttons, the filter-type strip and its wheel
 * behaviour, the panel's layout and placement, when cut bypass ends, and that each panel action is
 * one undo step. Each test opens the view, makes and selects a band, shows the panel, and then
 * acts through clicks in view coordinates or through the panel's editors directly.
 */
#include "GraphicEqTestSupport.h"

#include "eqeditor/FilterTypeIcon.h"

#include <gtest/gtest.h>

#include <functional>

namespace K = EqParameterKeys;

namespace
{
// The centre of a part of the panel, in view coordinates.
juce::Point<float> centreOf (OrvNimbraGraphicEq& view, juce::Component& part)
{
    // Maps the centre of the part's local bounds into the view's coordinates, which is where the
    // fixture's click helpers expect points.
    return view.getLocalPoint (&part, part.getLocalBounds().getCentre()).toFloat();
}

// Clears the entry without a change notification, then inserts at the caret. The text goes through
// the editor's input limits as typing would, and the shown-text checks depend on that.
void typeInto (juce::TextEditor& editor, const juce::String& text)
{
    editor.setText ({}, juce::dontSendNotification);
    editor.insertTextAtCaret (text);
}

// A click that reaches the component without any mouse move before it.
void clickWithoutMove (juce::Component& target, juce::Point<float> at)
{
    // Builds the mouse-down event by hand and calls the target directly. No enter or move event
    // reaches the strip first, so any hover state stays as the test left it.
    const auto now = juce::Time::getCurrentTime();
    const juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), at,
                              juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                              &target, &target, now, at, now, 1, false);
    target.mouseDown (e);
}
} // namespace

TEST (GraphicEqPanel, ValueEntriesCommitWhatTheyShow)
{
    GraphicEqFixture fixture;
    auto& view = fixture.open();
    fixture.makeBand (0, EqSetting::bell, 1000.0f, 2.0f, 1.0f);
    view.selectBand (0);
    view.showSettingsPanel();
    auto& panel = view.getSettingsPanel();
    auto& band = fixture.band (0);

    // The cases run in order on the same band. Each types into an entry, checks what the entry
    // then shows, and commits. Six digits are cut to five; 25000 is held to 20000; an empty entry
    // gives 10; letters are dropped, so "4k0" becomes "40"; -40 dB is held to -36; "+1.23456"
    // shows "+1.234" and stores about 1.23.
    const struct
    {
        const char* name;
        std::function<juce::TextEditor&()> editor;
        const char* typed;
        const char* shown;
        std::function<float()> stored;
        float expected;
    } cases[] = {
        { "six digits", [&]() -> juce::TextEditor& { return panel.getFrequencyEditor(); }, "123456", "12345", [&] { return band.frequency.load(); }, 12345.0f },
        { "above range", [&]() -> juce::TextEditor& { return panel.getFrequencyEditor(); }, "25000", "25000", [&] { return band.frequency.load(); }, 20000.0f },
        { "empty", [&]() -> juce::TextEditor& { return panel.getFrequencyEditor(); }, "", "", [&] { return band.frequency.load(); }, 10.0f },
        { "letters", [&]() -> juce::TextEditor& { return panel.getFrequencyEditor(); }, "4k0", "40", [&] { return band.frequency.load(); }, 40.0f },
        { "gain below range", [&]() -> juce::TextEditor& { return panel.getGainEditor(); }, "-40", "-40", [&] { return band.gain.load(); }, -36.0f },
        { "gain", [&]() -> juce::TextEditor& { return panel.getGainEditor(); }, "-12.5", "-12.5", [&] { return band.gain.load(); }, -12.5f },
        { "gain too long", [&]() -> juce::TextEditor& { return panel.getGainEditor(); }, "+1.23456", "+1.234", [&] { return band.gain.load(); }, 1.23f },
        { "q", [&]() -> juce::TextEditor& { return panel.getQEditor(); }, "2.5", "2.5", [&] { return band.q.load(); }, 2.5f },
    };
    for (const auto& c : cases)
    {
        auto& editor = c.editor();
        typeInto (editor, c.typed);
        EXPECT_EQ (editor.getText(), c.shown) << c.name;
        // Calling the focus-lost handler directly performs the same commit as the entry losing
        // focus.
        panel.textEditorFocusLost (editor);
        EXPECT_NEAR (c.stored(), c.expected, 0.006f) << c.name;
    }
    // The last commit reached the host's Q parameter, not only the band.
    EXPECT_NEAR (fixture.hostValue (0, K::q), 2.5f, 0.001f);

    // A band between whole hertz shows the truncated value and lands on it with any commit.
    band.setFrequency (999.99f);
    panel.refreshFromBand();
    // 999.99 Hz is shown truncated as "999". Committing the Q entry then also writes that shown
    // frequency, so the band lands on exactly 999.
    EXPECT_EQ (panel.getFrequencyEditor().getText(), "999");
    typeInto (panel.getQEditor(), "3");
    panel.textEditorFocusLost (panel.getQEditor());
    EXPECT_EQ (band.frequency.load(), 999.0f);
    EXPECT_NEAR (band.q.load(), 3.0f, 1e-4f);

    // The focus passing through an entry without typing writes nothing.
    band.setFrequency (1234.5f);
    panel.refreshFromBand();
    // Nothing was typed since the refresh, so 1234.5 stays exact and is not truncated to the shown
    // 1234.
    panel.textEditorFocusLost (panel.getFrequencyEditor());
    EXPECT_EQ (band.frequency.load(), 1234.5f);
}

TEST (GraphicEqPanel, ControlsFollowTheBandType)
{
    GraphicEqFixture fixture;
    auto& view = fixture.open();
    auto& panel = view.getSettingsPanel();
    const struct
    {
        int type;
        bool gainEntry, slopeBox, slopeEnabled, invert;
        float slopeAlpha;
    } cases[] = {
        { EqSetting::bell, true, false, true, true, 1.0f },
        { EqSetting::lowShelf, true, false, true, true, 1.0f },
        { EqSetting::lowPass, false, true, true, false, 1.0f },
        { EqSetting::notch, false, true, false, false, 0.3f },
        { EqSetting::tilt, true, false, true, false, 1.0f },
        { EqSetting::allPass, false, true, true, false, 1.0f },
    };
    for (const auto& c : cases)
    {
        fixture.makeBand (0, c.type, 1000.0f, 3.0f);
        // The slope is set to 3 before the type. This lets the notch case show that choosing it
        // overrides the slope, as checked after the loop.
        fixture.band (0).setSlope (3);
        fixture.band (0).setType (c.type);
        view.selectBand (0);
        view.showSettingsPanel();
        EXPECT_EQ (panel.getGainEditor().isVisible(), c.gainEntry) << c.type;
        EXPECT_EQ (panel.getGainUnitLabel().isVisible(), c.gainEntry) << c.type;
        EXPECT_EQ (panel.getSlopeComboBox().isVisible(), c.slopeBox) << c.type;
        EXPECT_EQ (panel.getSlopeComboBox().isEnabled(), c.slopeEnabled) << c.type;
        EXPECT_NEAR (panel.getSlopeComboBox().getAlpha(), c.slopeAlpha, 0.01f) << c.type;
        EXPECT_EQ (panel.invertButton->isVisible(), c.invert) << c.type;
    }
    // The notch forced the slope to 12 dB, and the box says so.
    fixture.makeBand (0, EqSetting::notch, 1000.0f, 0.0f);
    view.selectBand (0);
    EXPECT_EQ (panel.getSlopeComboBox().getText(), "12 dB");
}

TEST (GraphicEqPanel, ABandOfTheTypeWithoutAnItemShowsNoIconAndKeepsItsType)
{
    GraphicEqFixture fixture;
    auto& view = fixture.open();
    fixture.makeBand (0, EqSetting::bell, 1000.0f, 0.0f);
    // Only a stored state can hold it: the host parameter of the type stops at 7.
    fixture.makeBand (1, EqSetting::bell, 2000.0f, 0.0f);
    // Written straight into the band rather than through a parameter, because the host range
    // cannot carry this type.
    fixture.band (1).type = EqSetting::allPass;
    view.selectBand (0);
    view.showSettingsPanel();
    pumpMessages (50);
    view.selectBand (1);
    view.showSettingsPanel();
    // Index -1 means no item is selected. The box has no item for this type.
    EXPECT_EQ (view.getSettingsPanel().filterTypeComboBox->getSelectedItemIndex(), -1);
    pumpMessages (100);
    // After the message pump the type is unchanged, so the box showing no item did not write a
    // type back.
    EXPECT_EQ (fixture.band (1).type.load(), EqSetting::allPass);
    // Type numbers past either end give an empty icon path rather than an icon.
    EXPECT_TRUE (makeFilterTypeIconPath (8).isEmpty());
    EXPECT_TRUE (makeFilterTypeIconPath (-1).isEmpty());
}

TEST (GraphicEqPanel, ShowingABandSendsNoHostChange)
{
    GraphicEqFixture fixture;
    auto& view = fixture.open();
    fixture.makeBand (0, EqSetting::bell, 1000.0f, 3.0f);
    fixture.makeBand (1, EqSetting::lowPass, 5000.0f, 0.0f);
    fixture.band (1).setSlope (4);
    fixture.makeBand (2, EqSetting::notch, 300.0f, 0.0f);
    view.selectBand (0);
    pumpMessages (50);

    ParameterCounter counter;
    fixture.listenToBands (counter);
    // The clicks end on band 1. In between they show band 2, a notch, whose type forces the slope.
    // A slope still at 4 and zero value changes show that displaying a band only refreshes the
    // panel.
    for (int i : { 1, 2, 0, 1 })
    {
        fixture.click (view.handleCentre (i));
        pumpMessages (60); // any change message the boxes posted arrives here
    }
    fixture.listenToBands (counter, false);
    EXPECT_EQ (view.getSelectedBand(), 1);
    EXPECT_EQ (counter.totalValues, 0);
    EXPECT_EQ (fixture.band (1).slope.load(), 4);
}

TEST (GraphicEqPanel, MomentaryButtonsActOncePerPress)
{
    GraphicEqFixture fixture;
    auto& view = fixture.open();
    fixture.makeBand (0, EqSetting::bell, 400.0f, 4.25f);
    fixture.makeBand (2, EqSetting::bell, 2000.0f, -2.0f);
    // This sequence of selections and ctrl-clicks ends with band 0 selected and band 2 in its
    // group, as asserted below.
    view.selectBand (2);
    fixture.click (view.handleCentre (0), juce::ModifierKeys (juce::ModifierKeys::ctrlModifier));
    view.selectBand (0);
    fixture.click (view.handleCentre (2), juce::ModifierKeys (juce::ModifierKeys::ctrlModifier));
    auto& panel = view.getSettingsPanel();
    view.showSettingsPanel();
    ASSERT_TRUE (view.isInGroup (2));

    const auto invert = centreOf (view, *panel.invertButton);
    fixture.press (invert);
    // Invert acts on the press; the release does nothing more. A full click inverts again and
    // restores +4.25 dB.
    EXPECT_FLOAT_EQ (fixture.band (0).gain, -4.25f);
    fixture.release (invert);
    EXPECT_FLOAT_EQ (fixture.band (0).gain, -4.25f);
    fixture.click (invert);
    EXPECT_FLOAT_EQ (fixture.band (0).gain, 4.25f);

    // Delete switches the panel's band off on the host; the group's other band stays on.
    const auto remove = centreOf (view, *panel.deleteButton);
    fixture.press (remove);
    // Delete also acts on the press, both on the band and on the host's on parameter.
    EXPECT_EQ ((int) fixture.hostValue (0, K::on), 0);
    EXPECT_FALSE (fixture.band (0).on.load());
    fixture.release (remove);
    EXPECT_TRUE (fixture.band (2).on.load());
    EXPECT_EQ ((int) fixture.hostValue (2, K::on), 1);
    // The selection moves to band 2, the band left on.
    EXPECT_EQ (view.getSelectedBand(), 2);
}

TEST (GraphicEqPanel, TypeStripPicksTheCellUnderTheClick)
{
    GraphicEqFixture fixture;
    auto& view = fixture.open();
    fixture.makeBand (0, EqSetting::bell, 1000.0f, 3.0f);
    view.selectBand (0);
    view.showSettingsPanel();
    auto& panel = view.getSettingsPanel();
    auto& strip = *panel.filterTypeSlider;

    fixture.click (centreOf (view, *panel.filterTypeComboBox));
    ASSERT_TRUE (strip.isVisible());
    // 287 px wide with eight cells of about 35.9 px each.
    EXPECT_EQ (strip.getWidth(), 287);
    EXPECT_EQ (strip.getHeight(), 36);
    // x = 286 is inside the last of the eight cells, which holds the tilt type. Choosing a cell
    // closes the strip.
    fixture.click (view.getLocalPoint (&strip, juce::Point<float> (286.0f, 18.0f)));
    EXPECT_FALSE (strip.isVisible());
    EXPECT_EQ (fixture.band (0).type.load(), EqSetting::tilt);
    EXPECT_EQ ((int) fixture.hostValue (0, K::type), EqSetting::tilt);

    // Right after the strip opens, before any move over it: the click's own cell counts.
    fixture.click (centreOf (view, *panel.filterTypeComboBox));
    ASSERT_TRUE (strip.isVisible());
    // Clears the hover position, so the click must pick its cell from its own x.
    strip.hoverX = -1;
    // x = 3.5 cell widths is the middle of the fourth cell, which gives the high shelf.
    clickWithoutMove (strip, { 3.5f * 287.0f / 8.0f, 18.0f });
    EXPECT_EQ (fixture.band (0).type.load(), EqSetting::highShelf);

    // A second click on the type box hides the strip again; no menu opens.
    fixture.click (centreOf (view, *panel.filterTypeComboBox));
    fixture.click (centreOf (view, *panel.filterTypeComboBox));
    // The second click on the box closes the open strip, and the box opens no popup of its own.
    EXPECT_FALSE (strip.isVisible());
    EXPECT_FALSE (panel.filterTypeComboBox->isPopupActive());
}

TEST (GraphicEqPanel, WheelOnTheTypeBoxStepsAfterAWholeNotch)
{
    GraphicEqFixture fixture;
    auto& view = fixture.open();
    fixture.makeBand (0, EqSetting::lowPass, 1000.0f, 0.0f);
    view.selectBand (0);
    view.showSettingsPanel();
    auto& box = *view.getSettingsPanel().filterTypeComboBox;
    const auto at = centreOf (view, box);

    // The box tells its change through the message loop.
    for (int i = 0; i < 3; ++i)
        fixture.wheel (at, 0.3f);
    pumpMessages (30);
    EXPECT_EQ (fixture.band (0).type.load(), EqSetting::lowPass); // 0.9 so far: no step
    // The fourth 0.3 brings the total from 0.9 to 1.2, past one whole notch, so the type steps
    // once: low-pass to high shelf.
    fixture.wheel (at, 0.3f);
    EXPECT_TRUE (waitUntil ([&] { return fixture.band (0).type.load() == EqSetting::highShelf; })); // 1.2: one step up
    // -1.5 is more than a whole notch down and returns the type to low-pass.
    fixture.wheel (at, -1.5f);
    EXPECT_TRUE (waitUntil ([&] { return fixture.band (0).type.load() == EqSetting::lowPass; }));
}

TEST (GraphicEqPanel, LayoutAtUnitTwenty)
{
    GraphicEqFixture fixture;
    auto& view = fixture.open();
    fixture.makeBand (0, EqSetting::bell, 1000.0f, 3.0f);
    view.selectBand (0);
    view.showSettingsPanel();
    auto& panel = view.getSettingsPanel();
    // The panel and its controls have these exact pixel bounds.
    EXPECT_EQ (panel.getWidth(), 287);
    EXPECT_EQ (panel.getHeight(), 70);
    EXPECT_EQ (panel.filterTypeComboBox->getBounds(), juce::Rectangle<int> (9, 17, 46, 35));
    EXPECT_EQ (panel.getFrequencyEditor().getBounds(), juce::Rectangle<int> (64, 9, 76, 23));
    EXPECT_EQ (panel.getGainEditor().getBounds(), juce::Rectangle<int> (64, 36, 76, 23));
    EXPECT_EQ (panel.getSlopeComboBox().getBounds(), juce::Rectangle<int> (58, 32, 124, 33));
    EXPECT_EQ (panel.getQEditor().getBounds(), juce::Rectangle<int> (174, 9, 76, 23));
    EXPECT_EQ (panel.invertButton->getBounds(), juce::Rectangle<int> (175, 36, 23, 23));
    EXPECT_EQ (panel.cutBypassButton->getBounds(), juce::Rectangle<int> (201, 36, 23, 23));
    EXPECT_EQ (panel.enabledButton->getBounds(), juce::Rectangle<int> (227, 36, 23, 23));
    EXPECT_EQ (panel.deleteButton->getBounds(), juce::Rectangle<int> (253, 36, 23, 23));
    EXPECT_TRUE (panel.cutBypassButton->isVisible());

    // Above a handle in the upper half, below one in the lower half, flipped at the edges.
    const struct
    {
        float gain;
        bool above;
    } places[] = { { 10.0f, true }, { -10.0f, false }, { 33.0f, false }, { -33.0f, true } };
    for (const auto& p : places)
    {
        fixture.band (0).setGain (p.gain);
        view.showSettingsPanel();
        const int handleY = (int) view.handleY (0);
        EXPECT_EQ (panel.getBottom() <= handleY, p.above) << p.gain;
        EXPECT_GE (panel.getY(), -11) << p.gain;
        // The panel may overhang the view by at most 11 px at the top or bottom.
        EXPECT_LE (panel.getBottom(), GraphicEqFixture::kHeight + 11) << p.gain;
    }
}

TEST (GraphicEqPanel, CutBypassEndsWhenThePanelLeavesItsBand)
{
    GraphicEqFixture fixture;
    auto& view = fixture.open();
    fixture.makeBand (0, EqSetting::lowPass, 3000.0f, 0.0f);
    fixture.makeBand (1, EqSetting::bell, 300.0f, 3.0f);
    view.selectBand (0);
    view.showSettingsPanel();
    auto& panel = view.getSettingsPanel();

    // Three ways to leave the band. Each must end cut bypass on band 0.
    const struct
    {
        const char* name;
        std::function<void()> leave;
    } ways[] = {
        { "another band clicked", [&] { fixture.click (view.handleCentre (1)); } },
        { "band deleted in the panel", [&] { fixture.click (centreOf (view, *panel.deleteButton)); } },
        { "view closed", [&] { fixture.close(); } },
    };
    for (const auto& way : ways)
    {
        // The previous way may have closed the view, so it is reopened. Band 0 is remade because
        // deleting switched it off.
        if (fixture.view == nullptr)
            fixture.open();
        fixture.makeBand (0, EqSetting::lowPass, 3000.0f, 0.0f);
        fixture.view->selectBand (0);
        fixture.view->showSettingsPanel();
        // Clicking the button switches cut bypass on, which the assertion confirms before leaving.
        fixture.click (centreOf (*fixture.view, *fixture.view->getSettingsPanel().cutBypassButton));
        ASSERT_TRUE (fixture.band (0).cutBypass.load()) << way.name;
        way.leave();
        EXPECT_FALSE (fixture.band (0).cutBypass.load()) << way.name;
    }
}

TEST (GraphicEqPanel, ClosingWithAFocusedEntryCommitsNothing)
{
    GraphicEqFixture fixture;
    auto& view = fixture.open();
    fixture.makeBand (0, EqSetting::bell, 1000.0f, 3.0f);
    view.selectBand (0);
    view.showSettingsPanel();
    auto& entry = view.getSettingsPanel().getFrequencyEditor();
    // The focus needs the window manager's help; whether or not it came (other test windows may
    // hold it), closing must write nothing.
    view.toFront (true);
    waitUntil ([&] { return view.getPeer()->isFocused(); }, 2000);
    fixture.click (centreOf (view, entry));
    waitUntil ([&] { return entry.hasKeyboardFocus (false); }, 1000);
    // The text is typed but not committed when the close comes.
    typeInto (entry, "2500");

    ParameterCounter counter;
    fixture.listenToBands (counter);
    fixture.close();
    fixture.listenToBands (counter, false);
    // The frequency stays at 1000 and the counter saw no value change, so the typed 2500 was
    // dropped.
    EXPECT_EQ (fixture.band (0).frequency.load(), 1000.0f);
    EXPECT_EQ (counter.totalValues, 0);
}

TEST (GraphicEqPanel, EachPanelActionIsOneUndoStep)
{
    // The fields an action or its undo can change, including slope, which a type change may alter.
    struct Snapshot
    {
        bool on;
        int type, slope;
        float gain;
    };
    const struct
    {
        const char* name;
        std::function<void (GraphicEqFixture&, OrvNimbraGraphicEq&)> act;
    } actions[] = {
        { "type from the strip",
          [] (GraphicEqFixture& f, OrvNimbraGraphicEq& v) {
              auto& panel = v.getSettingsPanel();
              f.click (centreOf (v, *panel.filterTypeComboBox));
              // x = 5.5 cell widths is the middle of the sixth cell of the strip.
              f.click (v.getLocalPoint (panel.filterTypeSlider.get(), juce::Point<float> (5.5f * 287.0f / 8.0f, 18.0f)));
          } },
        { "gain inverted", [] (GraphicEqFixture& f, OrvNimbraGraphicEq& v) { f.click (centreOf (v, *v.getSettingsPanel().invertButton)); } },
        { "band deleted", [] (GraphicEqFixture& f, OrvNimbraGraphicEq& v) { f.click (centreOf (v, *v.getSettingsPanel().deleteButton)); } },
    };
    for (const auto& action : actions)
    {
        GraphicEqFixture fixture;
        auto& view = fixture.open();
        fixture.makeBand (0, EqSetting::bell, 1000.0f, 5.0f);
        fixture.band (0).setSlope (2);
        view.selectBand (0);
        view.showSettingsPanel();
        // Synced before the history is cleared, so the only undoable step is the action itself.
        fixture.syncTreeState();
        auto& undo = fixture.processor->getParams().undoManager;
        undo.clearUndoHistory();
        const Snapshot before { fixture.band (0).on, fixture.band (0).type, fixture.band (0).slope, fixture.band (0).gain };

        action.act (fixture, view);
        fixture.syncTreeState();
        const Snapshot after { fixture.band (0).on, fixture.band (0).type, fixture.band (0).slope, fixture.band (0).gain };
        // At least one field changed, so the undo below has something to restore.
        EXPECT_TRUE (after.on != before.on || after.type != before.type || after.gain != before.gain) << action.name;

        ASSERT_TRUE (fixture.processor->undo()) << action.name;
        pumpMessages (50);
        EXPECT_EQ (fixture.band (0).on.load(), before.on) << action.name;
        EXPECT_EQ (fixture.band (0).type.load(), before.type) << action.name;
        EXPECT_EQ (fixture.band (0).slope.load(), before.slope) << action.name;
        EXPECT_NEAR (fixture.band (0).gain, before.gain, 0.01f) << action.name;
        // Nothing is left to undo, so the action was recorded as exactly one step.
        EXPECT_FALSE (undo.canUndo()) << action.name;
    }
}
