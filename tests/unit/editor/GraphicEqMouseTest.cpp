/*
 * Drives the graphic EQ view with synthetic mouse input and checks the results on the bands and
 * host parameters. Covers double clicks that create or switch off bands, ctrl and shift clicks
 * that build a group, and drags that move a group as one gesture. Also covers modifier limits on
 * drags, the visible decibel range, rubber-band selection, overlapping handles, wheel steps, and
 * closing the editor mid-drag. Most tests build a fresh fixture, open the view, place bands with
 * makeBand, then act through fixture clicks, drags and wheel events given in view coordinates.
 */
#include "GraphicEqTestSupport.h"

#include "eqeditor/GraphicEqAxis.h"

#include <gtest/gtest.h>

namespace K = EqParameterKeys;

namespace
{
// Places a point at the x that GraphicEqAxis gives for the frequency at the fixture's width. By
// default y is the vertical middle.
juce::Point<float> atFrequency (float hertz, float y = GraphicEqFixture::kHeight * 0.5f)
{
    return { GraphicEqAxis::xOfFrequency (hertz, (float) GraphicEqFixture::kWidth), y };
}
} // namespace

TEST (GraphicEqMouse, DoubleClickCreatesTheFirstUnusedBandWithTheTypeOfThePlace)
{
    GraphicEqFixture fixture;
    auto& view = fixture.open();
    const float w = (float) GraphicEqFixture::kWidth;
    const float middle = GraphicEqFixture::kHeight * 0.5f;

    // Listed in band order: each double click should fill the next unused band, so case i is
    // expected in band i. The points run from the left edge to the right edge.
    const struct
    {
        juce::Point<float> at;
        int type;
    } cases[] = {
        { { 5.0f, middle }, EqSetting::highPass },
        { atFrequency (50.0f), EqSetting::lowShelf },
        { atFrequency (1000.0f), EqSetting::bell },
        { atFrequency (8000.0f), EqSetting::highShelf },
        { { w - 5.0f, middle }, EqSetting::lowPass },
    };
    for (int i = 0; i < 5; ++i)
    {
        fixture.doubleClick (cases[i].at);
        pumpMessages (20);
        EXPECT_EQ ((int) fixture.hostValue (i, K::type), cases[i].type) << i;
        EXPECT_EQ ((int) fixture.hostValue (i, K::on), 1) << i;
        EXPECT_EQ ((int) fixture.hostValue (i, K::enabled), 1) << i;
        EXPECT_NEAR (fixture.hostValue (i, K::q), 0.707f, 0.001f) << i;
        // Compared as a ratio within 0.1% of the frequency under the click, clamped to 10..20000
        // Hz. The clamp covers the two edge points five pixels from each side.
        EXPECT_NEAR (fixture.band (i).frequency / juce::jlimit (10.0f, 20000.0f, GraphicEqAxis::frequencyOfX (cases[i].at.x, w)), 1.0f, 0.001f) << i;
        EXPECT_EQ (view.getSelectedBand(), i);
        // The mode comes from the band selected before: the first one's is changed to mid.
        EXPECT_EQ ((int) fixture.hostValue (i, K::mode), i == 0 ? 0 : 3) << i;
        // Giving band 0 mode 3 after its check makes every later band expect mode 3, since each
        // new band takes the mode of the band selected before it.
        if (i == 0)
            fixture.band (0).setMode (3);
    }

    // Every band is on: nothing more is created.
    fixture.doubleClick (atFrequency (300.0f, 40.0f));
    // All five types are unchanged, so the last double click overwrote no band.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ ((int) fixture.hostValue (i, K::type), cases[i].type);

    // A double click on a handle switches that band off and selects the first band still on.
    fixture.doubleClick (view.handleCentre (0));
    EXPECT_EQ ((int) fixture.hostValue (0, K::on), 0);
    EXPECT_FALSE (fixture.band (0).on.load());
    // Band 1 is the first band still on once band 0 is off.
    EXPECT_EQ (view.getSelectedBand(), 1);
}

TEST (GraphicEqMouse, DoubleClickHeightSetsTheGainAcrossTheVisibleRange)
{
    GraphicEqFixture fixture;
    fixture.open();
    fixture.doubleClick (atFrequency (1000.0f, 0.25f * GraphicEqFixture::kHeight));
    EXPECT_NEAR (fixture.band (0).gain, 17.0f, 0.01f); // a quarter down from +34 is +17
}

TEST (GraphicEqMouse, OneUndoStepRemovesABandMadeByDoubleClick)
{
    GraphicEqFixture fixture;
    fixture.open();
    // The tree is synced before the history is cleared, so the double click is the only undoable
    // action. The final canUndo check relies on that.
    fixture.syncTreeState();
    fixture.processor->getParams().undoManager.clearUndoHistory();

    fixture.doubleClick (atFrequency (1000.0f, 100.0f));
    fixture.syncTreeState();
    ASSERT_TRUE (fixture.band (0).on.load());

    // A single undo must switch the band off and return its gain to 0. canUndo being false
    // afterwards shows the creation was recorded as one step.
    ASSERT_TRUE (fixture.processor->undo());
    pumpMessages (50);
    EXPECT_FALSE (fixture.band (0).on.load());
    EXPECT_EQ ((int) fixture.hostValue (0, K::on), 0);
    EXPECT_NEAR (fixture.band (0).gain, 0.0f, 1e-4f);
    EXPECT_FALSE (fixture.processor->getParams().undoManager.canUndo());
}

namespace
{
// A bell (0, selected) grouped with a second bell, a low shelf and a low-pass; band 4 stays out.
void makeGroup (GraphicEqFixture& fixture, OrvNimbraGraphicEq& view)
{
    fixture.makeBand (0, EqSetting::bell, 1000.0f, 2.0f);
    fixture.makeBand (1, EqSetting::bell, 300.0f, -4.0f);
    fixture.makeBand (2, EqSetting::lowShelf, 100.0f, 5.0f);
    fixture.makeBand (3, EqSetting::lowPass, 8000.0f, 0.0f);
    fixture.makeBand (4, EqSetting::bell, 3000.0f, 1.0f);
    view.selectBand (0);
    const auto ctrl = juce::ModifierKeys (juce::ModifierKeys::ctrlModifier);
    const auto shift = juce::ModifierKeys (juce::ModifierKeys::shiftModifier);
    // The plain click keeps band 0 selected. The ctrl and shift clicks then add bands 1, 2 and 3
    // to its group. Band 4 is never clicked.
    fixture.click (view.handleCentre (0));
    fixture.click (view.handleCentre (1), ctrl);
    fixture.click (view.handleCentre (2), shift);
    fixture.click (view.handleCentre (3), ctrl);
}

// Gain and frequency of one band, taken for bands 0 to 4 by valuesOf.
struct BandValues
{
    float gain, frequency;
};

std::vector<BandValues> valuesOf (GraphicEqFixture& fixture)
{
    std::vector<BandValues> values;
    for (int i = 0; i < 5; ++i)
        values.push_back ({ fixture.band (i).gain, fixture.band (i).frequency });
    return values;
}
} // namespace

TEST (GraphicEqMouse, ShiftAndCtrlClicksBuildTheGroupWithoutChangingTheSelectedBand)
{
    GraphicEqFixture fixture;
    auto& view = fixture.open();
    makeGroup (fixture, view);
    EXPECT_EQ (view.getSelectedBand(), 0);
    for (int i = 1; i <= 3; ++i)
        EXPECT_TRUE (view.isInGroup (i)) << i;
    EXPECT_FALSE (view.isInGroup (4));

    fixture.click (view.handleCentre (2), juce::ModifierKeys (juce::ModifierKeys::shiftModifier));
    EXPECT_FALSE (view.isInGroup (2));
    EXPECT_EQ (view.getSelectedBand(), 0);
}

TEST (GraphicEqMouse, DraggingTheSelectedBellMovesItsGroupAsOneGesture)
{
    GraphicEqFixture fixture;
    auto& view = fixture.open();
    makeGroup (fixture, view);
    const auto before = valuesOf (fixture);

    ParameterCounter counter;
    fixture.listenToBands (counter);
    const auto from = view.handleCentre (0);
    // Three dB expressed in pixels: pixels per dB is halfHeight divided by the visible range. For
    // example, a half height of 170 and a range of 34 give 5 px per dB, so 15 px.
    const float threeDbInPixels = 3.0f * view.halfHeight() / view.visibleRange();
    fixture.drag (from, from + juce::Point<float> (60.0f, -threeDbInPixels));
    fixture.listenToBands (counter, false);
    const auto after = valuesOf (fixture);

    const float moved = after[0].gain - before[0].gain;
    // The tolerance is half a pixel's worth of decibels, because the drag moves in whole pixels.
    EXPECT_NEAR (moved, 3.0f, 3.0f * 0.5f / threeDbInPixels + 0.01f); // the drag moves in whole pixels
    const float ratio = after[0].frequency / before[0].frequency;
    EXPECT_GT (ratio, 1.1f);
    for (int i : { 1, 2 })
        EXPECT_NEAR (after[(size_t) i].gain - before[(size_t) i].gain, moved, 0.02f) << i;
    EXPECT_EQ (after[3].gain, 0.0f);
    // Every group member's frequency scales by the same ratio, so the group keeps its spacing on
    // the logarithmic axis.
    for (int i : { 1, 2, 3 })
        EXPECT_NEAR (after[(size_t) i].frequency / before[(size_t) i].frequency, ratio, 0.002f) << i;
    EXPECT_EQ (after[4].gain, before[4].gain);
    EXPECT_EQ (after[4].frequency, before[4].frequency);
    // The host parameter of a group member matches its new gain, so the group's moves reach the
    // host and not only the band.
    EXPECT_NEAR (fixture.hostValue (1, K::gain), after[1].gain, 0.01f);

    // The dragged band's frequency and gain each saw one gesture; nothing else did.
    const int gainIndex = fixture.parameter (0, K::gain).getParameterIndex();
    const int frequencyIndex = fixture.parameter (0, K::frequency).getParameterIndex();
    EXPECT_EQ (counter.begins[gainIndex], 1);
    EXPECT_EQ (counter.ends[gainIndex], 1);
    EXPECT_EQ (counter.begins[frequencyIndex], 1);
    EXPECT_EQ (counter.ends[frequencyIndex], 1);
    // Totals of exactly two begins and two ends show that the group members' moves open no
    // gestures of their own.
    EXPECT_EQ (counter.totalBegins(), 2);
    EXPECT_EQ (counter.totalEnds(), 2);
}

TEST (GraphicEqMouse, CtrlKeepsTheGainShiftKeepsTheFrequencyGainlessTypesStayAtZero)
{
    const struct
    {
        const char* name;
        int type;
        juce::ModifierKeys keys;
        bool gainMoves, frequencyMoves;
    } cases[] = {
        { "plain bell", EqSetting::bell, {}, true, true },
        { "ctrl", EqSetting::bell, juce::ModifierKeys (juce::ModifierKeys::ctrlModifier), false, true },
        { "shift", EqSetting::bell, juce::ModifierKeys (juce::ModifierKeys::shiftModifier), true, false },
        { "tilt", EqSetting::tilt, {}, true, true },
        { "low-pass", EqSetting::lowPass, {}, false, true },
        { "high-pass", EqSetting::highPass, {}, false, true },
        { "notch", EqSetting::notch, {}, false, true },
        { "band-pass", EqSetting::bandPass, {}, false, true },
    };
    for (const auto& c : cases)
    {
        GraphicEqFixture fixture;
        auto& view = fixture.open();
        fixture.makeBand (0, c.type, 1000.0f, 0.0f);
        view.selectBand (0);
        const auto from = view.handleCentre (0);
        // Every case drags 50 px right and 40 px up from a band at 1000 Hz and 0 dB, so a change
        // from either value means that axis moved.
        fixture.drag (from, from + juce::Point<float> (50.0f, -40.0f), c.keys);
        EXPECT_EQ (fixture.band (0).gain != 0.0f, c.gainMoves) << c.name;
        EXPECT_EQ (fixture.band (0).frequency != 1000.0f, c.frequencyMoves) << c.name;
    }
}

TEST (GraphicEqMouse, DraggingAboveTheTopOpensTheRangeBelowTheBottomNot)
{
    GraphicEqFixture fixture;
    auto& view = fixture.open();
    fixture.makeBand (0, EqSetting::bell, 1000.0f, 0.0f);
    fixture.band (0).visibleDecibelRange = 20.0f;
    view.selectBand (0);

    auto from = view.handleCentre (0);
    // y = -400 is far above the view. The target gain is clamped to +36 dB, and the range widens
    // from 20 to follow it.
    fixture.drag (from, { from.x, -400.0f });
    EXPECT_EQ (fixture.band (0).gain, 36.0f);
    EXPECT_FLOAT_EQ (view.visibleRange(), 36.0f);

    // The drag's target is held to +-36 dB, so the range follows it at most that far; a wider
    // range stays.
    fixture.band (0).setGain (0.0f);
    fixture.band (0).visibleDecibelRange = 44.0f;
    from = view.handleCentre (0);
    fixture.drag (from, { from.x, -400.0f });
    EXPECT_EQ (fixture.band (0).gain, 36.0f);
    EXPECT_FLOAT_EQ (view.visibleRange(), 44.0f);

    fixture.band (0).gainScale = 1.0f;
    fixture.band (0).setGain (0.0f);
    fixture.band (0).visibleDecibelRange = 20.0f;
    from = view.handleCentre (0);
    // Far below the bottom the gain still reaches -36 dB, but the range stays at 20. Only dragging
    // above the top widens it.
    fixture.drag (from, { from.x, 900.0f });
    EXPECT_EQ (fixture.band (0).gain, -36.0f);
    EXPECT_FLOAT_EQ (view.visibleRange(), 20.0f);
}

TEST (GraphicEqMouse, RubberBandSelectsTheHandlesItCovers)
{
    GraphicEqFixture fixture;
    auto& view = fixture.open();
    makeGroup (fixture, view);

    // Five pixels wide: nothing changes.
    fixture.drag ({ 20.0f, 20.0f }, { 25.0f, 200.0f });
    for (int i = 1; i <= 3; ++i)
        EXPECT_TRUE (view.isInGroup (i)) << i;
    // After a lasso ends, its bounds report the 1 by 1 rectangle at (-1, -1).
    EXPECT_EQ (view.getLassoBounds(), juce::Rectangle<float> (-1.0f, -1.0f, 1.0f, 1.0f));

    // A plain click there empties it; a wider rubber band over no handle too.
    fixture.click ({ 20.0f, 20.0f });
    EXPECT_FALSE (view.isInGroup (1));
    // Rebuilds the group that the plain click emptied.
    makeGroup (fixture, view);
    ASSERT_TRUE (view.isInGroup (1));
    fixture.drag ({ 5.0f, 5.0f }, { 40.0f, 30.0f });
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE (view.isInGroup (i)) << i;
    // Emptying the group leaves the selected band as it was.
    EXPECT_EQ (view.getSelectedBand(), 0);

    // Over bands 1 and 2 (not the selected one): they form the group and the first becomes selected.
    const auto a = view.handleCentre (1), b = view.handleCentre (2);
    // Spans the full height between the handles of bands 1 and 2 (300 Hz and 100 Hz), padded 30 px
    // on each side. Bands 0, 3 and 4 at 1000, 8000 and 3000 Hz lie outside it.
    fixture.drag ({ std::min (a.x, b.x) - 30.0f, 2.0f }, { std::max (a.x, b.x) + 30.0f, (float) GraphicEqFixture::kHeight - 2.0f });
    EXPECT_TRUE (view.isInGroup (1));
    EXPECT_TRUE (view.isInGroup (2));
    EXPECT_FALSE (view.isInGroup (0));
    EXPECT_EQ (view.getSelectedBand(), 1);
}

TEST (GraphicEqMouse, ClickingTheSelectedHandleWhereTwoOverlapStepsToTheOther)
{
    GraphicEqFixture fixture;
    auto& view = fixture.open();
    // 30 Hz and half a decibel apart, so the two handles overlap under one point.
    fixture.makeBand (1, EqSetting::bell, 1000.0f, 3.0f);
    fixture.makeBand (3, EqSetting::bell, 1030.0f, 3.5f);
    view.selectBand (1);
    const auto at = view.handleCentre (1);

    // Clicks on the selected handle alternate between the two overlapping bands: 1 to 3, then back
    // to 1.
    fixture.click (at);
    EXPECT_EQ (view.getSelectedBand(), 3);
    fixture.click (at);
    EXPECT_EQ (view.getSelectedBand(), 1);
}

TEST (GraphicEqMouse, WheelChangesRangeSlopeOrQ)
{
    GraphicEqFixture fixture;
    auto& view = fixture.open();
    fixture.makeBand (0, EqSetting::lowPass, 8000.0f, 0.0f);
    fixture.makeBand (1, EqSetting::bell, 500.0f, 4.0f, 2.0f);
    view.selectBand (1);
    view.showSettingsPanel();
    ASSERT_TRUE (view.getSettingsPanel().isVisible());

    // Empty area: the range moves 8 dB per unit, within 4 .. 48, and the panel hides.
    const juce::Point<float> empty { 40.0f, 40.0f };
    const struct
    {
        float delta, range;
    } rangeSteps[] = { { 0.5f, 38.0f }, { 2.0f, 48.0f }, { -1.0f, 40.0f }, { -10.0f, 4.0f } };
    for (const auto& step : rangeSteps)
    {
        fixture.wheel (empty, step.delta);
        EXPECT_FLOAT_EQ (view.visibleRange(), step.range) << step.delta;
    }
    EXPECT_FALSE (view.getSettingsPanel().isVisible());
    // The range read back above lives in band 0's field. Resetting it to 34 restores the starting
    // range before the handle positions are used.
    fixture.band (0).visibleDecibelRange = 34.0f;

    // A low-pass: the slope steps and stops at both ends.
    const auto lowPass = view.handleCentre (0);
    // Each negative quarter step raises the slope by one, up to 5, where it stays. The positive
    // steps below lower it to 0 and stop there.
    const int slopes[] = { 1, 2, 3, 4, 5, 5 };
    for (int expected : slopes)
    {
        fixture.wheel (lowPass, -0.25f);
        EXPECT_EQ (fixture.band (0).slope.load(), expected);
    }
    for (int expected : { 4, 3, 2, 1, 0, 0 })
    {
        fixture.wheel (lowPass, 0.25f);
        EXPECT_EQ (fixture.band (0).slope.load(), expected);
    }
    // Wheeling the slope leaves the octave parameter at 0.
    EXPECT_EQ ((int) fixture.hostValue (0, K::octave), 0);

    // A bell: Q x (1 - 2 deltaY), also just outside its handle.
    fixture.wheel (view.handleCentre (1), 0.25f);
    // Q 2 times (1 - 2 x 0.25) gives 1.
    EXPECT_NEAR (fixture.band (1).q, 1.0f, 1e-5f);
    fixture.wheel (view.handleCentre (1) + juce::Point<float> (25.0f, 0.0f), -0.5f);
    // Q 1 times (1 - 2 x -0.5) gives 2. The point is 25 px right of the handle, so it still counts
    // as on the handle for the wheel.
    EXPECT_NEAR (fixture.band (1).q, 2.0f, 1e-5f);
}

TEST (GraphicEqMouse, ClosingTheEditorMidDragEndsEveryGestureItBegan)
{
    GraphicEqFixture fixture;
    auto& view = fixture.open();
    fixture.makeBand (2, EqSetting::bell, 1000.0f, 0.0f);
    view.selectBand (2);

    ParameterCounter counter;
    fixture.listenToBands (counter);
    const auto from = view.handleCentre (2);
    // Five steps with the button still down: gain and frequency have each begun a gesture and none
    // has ended.
    fixture.drag (from, from + juce::Point<float> (30.0f, -20.0f), {}, 5, false);
    EXPECT_EQ (counter.totalBegins(), 2);
    EXPECT_EQ (counter.totalEnds(), 0);
    fixture.close();
    // Closing the view ends both open gestures.
    EXPECT_EQ (counter.totalEnds(), 2);
    fixture.listenToBands (counter, false);

    // A double click on a handle begins a drag with its second press and deletes the band.
    ParameterCounter second;
    auto& again = fixture.open();
    fixture.makeBand (2, EqSetting::bell, 1000.0f, 0.0f);
    fixture.makeBand (3, EqSetting::bell, 4000.0f, 0.0f);
    again.selectBand (2);
    fixture.listenToBands (second);
    fixture.doubleClick (again.handleCentre (2));
    fixture.listenToBands (second, false);
    EXPECT_FALSE (fixture.band (2).on.load());
    // The second press begins a drag on a band that it then deletes. Equal counts show no gesture
    // is left open.
    EXPECT_EQ (second.totalBegins(), second.totalEnds());
}

TEST (GraphicEqMouse, RightClickOnEmptyAreaFitsTheRangeToTheBands)
{
    const struct
    {
        float gains[2];
        float range;
    } cases[] = { { { 5.0f, -12.0f }, 18.0f }, { { 1.0f, -2.0f }, 8.0f }, { { 30.0f, 0.0f }, 36.0f }, { { 36.0f, -36.0f }, 42.0f } };
    for (const auto& c : cases)
    {
        GraphicEqFixture fixture;
        auto& view = fixture.open();
        fixture.makeBand (0, EqSetting::bell, 200.0f, c.gains[0]);
        fixture.makeBand (1, EqSetting::bell, 3000.0f, c.gains[1]);
        view.selectBand (0);
        // The third argument makes this a right click, at a point away from the two handles.
        fixture.click ({ 600.0f, 300.0f }, {}, true);
        EXPECT_FLOAT_EQ (view.visibleRange(), c.range) << c.gains[0] << " " << c.gains[1];
    }

    // No band on: 6 dB.
    GraphicEqFixture empty;
    auto& view = empty.open();
    empty.click ({ 600.0f, 300.0f }, {}, true);
    // With no band on, the largest magnitude is 0, so the range is 0 + 6 = 6 dB.
    EXPECT_FLOAT_EQ (view.visibleRange(), 6.0f);
}
