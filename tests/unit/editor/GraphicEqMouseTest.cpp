#include "GraphicEqTestSupport.h"

#include "eqeditor/GraphicEqAxis.h"

#include <gtest/gtest.h>

namespace K = EqParameterKeys;

namespace
{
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
        EXPECT_NEAR (fixture.band (i).frequency / juce::jlimit (10.0f, 20000.0f, GraphicEqAxis::frequencyOfX (cases[i].at.x, w)), 1.0f, 0.001f) << i;
        EXPECT_EQ (view.getSelectedBand(), i);
        // The mode comes from the band selected before: the first one's is changed to mid.
        EXPECT_EQ ((int) fixture.hostValue (i, K::mode), i == 0 ? 0 : 3) << i;
        if (i == 0)
            fixture.band (0).setMode (3);
    }

    // Every band is on: nothing more is created.
    fixture.doubleClick (atFrequency (300.0f, 40.0f));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ ((int) fixture.hostValue (i, K::type), cases[i].type);

    // A double click on a handle switches that band off and selects the first band still on.
    fixture.doubleClick (view.handleCentre (0));
    EXPECT_EQ ((int) fixture.hostValue (0, K::on), 0);
    EXPECT_FALSE (fixture.band (0).on.load());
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
    pumpMessages (100);
    fixture.processor->getParams().undoManager.clearUndoHistory();

    fixture.doubleClick (atFrequency (1000.0f, 100.0f));
    pumpMessages (100); // the tree state records parameter changes on its next sync
    ASSERT_TRUE (fixture.band (0).on.load());

    ASSERT_TRUE (fixture.processor->undo());
    pumpMessages (50);
    EXPECT_FALSE (fixture.band (0).on.load());
    EXPECT_EQ ((int) fixture.hostValue (0, K::on), 0);
    EXPECT_NEAR (fixture.band (0).gain, 0.0f, 1e-4f);
    EXPECT_FALSE (fixture.processor->getParams().undoManager.canUndo());
}
