#include "GraphicEqTestSupport.h"

#include "eqeditor/GraphicEqAxis.h"

#include <gtest/gtest.h>

#include <cmath>

TEST (GraphicEqAxis, FrequencyToXAndBackWithinHalfAPercent)
{
    const float width = (float) GraphicEqFixture::kWidth;
    for (float f = 20.0f; f <= 20000.0f; f *= 1.07f)
    {
        const float x = GraphicEqAxis::xOfFrequency (f, width);
        EXPECT_NEAR (GraphicEqAxis::frequencyOfX (x, width) / f, 1.0f, 0.005f) << f;
    }
    // The axis spans MIDI notes 0 (8.18 Hz) to 140 (26.4 kHz).
    EXPECT_NEAR (GraphicEqAxis::xOfFrequency (440.0f, 1400.0f), 690.0f, 0.5f);
    EXPECT_NEAR (GraphicEqAxis::frequencyOfX (0.0f, width), 8.18f, 0.05f);
    EXPECT_NEAR (GraphicEqAxis::frequencyOfX (width, width), 26580.0f, 30.0f);
    EXPECT_EQ (GraphicEqAxis::xOfFrequency (0.0f, width), 0.0f);
    EXPECT_EQ (GraphicEqAxis::xOfFrequency (1.0e6f, width), width);
}

TEST (GraphicEqAxis, ReadoutNamesTheNearestNoteAndItsDeviation)
{
    EXPECT_EQ (GraphicEqAxis::readoutText (440.0f), "440 Hz A0 +0.00");
    EXPECT_EQ (GraphicEqAxis::readoutText (261.63f), "261 Hz C0 +0.00");
    // Past half a semitone above A (452.9 Hz) the nearest note is A#, read as flat of it.
    // (the fast logarithm is good to about a thousandth of a semitone here)
    EXPECT_TRUE (GraphicEqAxis::readoutText (452.0f).startsWith ("452 Hz A0 -0.4")) << GraphicEqAxis::readoutText (452.0f);
    EXPECT_EQ (GraphicEqAxis::readoutText (460.0f), "460 Hz A#0 +0.23");
    // Above the top of the note table the name stays G5 and the deviation runs negative.
    EXPECT_TRUE (GraphicEqAxis::readoutText (20000.0f).contains (" G5 -")) << GraphicEqAxis::readoutText (20000.0f);
}

namespace
{
// Pixels of a row (away from the frequency lines' labels) that differ from the row 4 below.
int rowDifference (const juce::Image& image, int y)
{
    int count = 0;
    for (int x = 60; x < image.getWidth() - 60; ++x)
        if (image.getPixelAt (x, y) != image.getPixelAt (x, y + 4))
            ++count;
    return count;
}

int decibelRowY (float decibels, float range)
{
    const float half = GraphicEqFixture::kHeight * 0.5f;
    return (int) (half - half * decibels / range);
}
} // namespace

TEST (GraphicEqView, FineDecibelRowsOnlyAtNarrowRanges)
{
    GraphicEqFixture fixture;
    auto& view = fixture.open (false);
    const int span = GraphicEqFixture::kWidth - 120;

    struct Case
    {
        float range, decibels;
        bool drawn;
    } cases[] = {
        { 20.0f, 15.0f, true }, { 20.0f, -9.0f, true }, { 22.0f, 18.0f, true }, { 20.0f, 18.0f, false }, // +18 lies above y 20
        { 34.0f, 18.0f, false }, { 34.0f, 15.0f, false }, { 34.0f, 12.0f, true }, { 34.0f, -24.0f, true },
        { 48.0f, 36.0f, true }, { 12.0f, 9.0f, true },
    };
    for (const auto& c : cases)
    {
        fixture.band (0).visibleDecibelRange = c.range;
        view.repaint();
        const auto image = fixture.snapshot();
        const int y = decibelRowY (c.decibels, c.range);
        if (c.drawn)
            EXPECT_GT (rowDifference (image, y), span * 8 / 10) << c.range << " " << c.decibels;
        else
            EXPECT_LT (rowDifference (image, y), span / 10) << c.range << " " << c.decibels;
    }
}

TEST (GraphicEqView, ADynamicBandRepaintsOnlyWhenItsGainOffsetMoves)
{
    GraphicEqFixture fixture;
    fixture.makeBand (0, EqSetting::bell, 1000.0f, 6.0f);
    fixture.band (0).setDynamicEnabled (true);
    auto& view = fixture.open();

    // On screen the editor's tick decides, every 40 ms; once drawn, a band that stands still costs
    // nothing.
    const auto ticks = [&] (int count)
    {
        for (int i = 0; i < count; ++i)
        {
            view.refreshIfChanged();
            pumpMessages (40);
        }
    };
    ASSERT_TRUE (waitUntil ([&] { return view.getPaintCount() > 0; }));
    ticks (4);
    const int settled = view.getPaintCount();
    ticks (8);
    EXPECT_EQ (view.getPaintCount(), settled);

    fixture.band (0).dynamicGainOffset = -3.0f;
    EXPECT_TRUE (waitUntil ([&]
                            {
                                view.refreshIfChanged();
                                return view.getPaintCount() > settled;
                            }));
    ticks (4);
    const int moved = view.getPaintCount();
    ticks (8);
    EXPECT_EQ (view.getPaintCount(), moved);
}

TEST (GraphicEqView, GlowsAreBlurredOnlyForCurvesThatMoved)
{
    GraphicEqFixture fixture;
    fixture.makeBand (0, EqSetting::bell, 1000.0f, 6.0f);
    fixture.makeBand (1, EqSetting::bell, 200.0f, -3.0f, 1.0f, EqSetting::left);
    auto& view = fixture.open (false);
    fixture.snapshot();
    const int first = view.getGlowBlurCount();
    EXPECT_EQ (first, 2); // the stereo and the left curve

    // The read-out moves: the whole view is drawn again, the curves are not.
    view.mouseMove (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { 300.0f, 200.0f }, {}, 1.0f, 0.0f,
                                      0.0f, 0.0f, 0.0f, &view, &view, juce::Time::getCurrentTime(), { 300.0f, 200.0f },
                                      juce::Time::getCurrentTime(), 0, false));
    const int paints = view.getPaintCount();
    fixture.snapshot();
    EXPECT_GT (view.getPaintCount(), paints);
    EXPECT_EQ (view.getGlowBlurCount(), first);

    // The left band moves: only the left curve is blurred again.
    fixture.band (1).setGain (-6.0f);
    view.repaint();
    fixture.snapshot();
    EXPECT_EQ (view.getGlowBlurCount(), first + 1);
}
