#include "EditorTestSupport.h"
#include "RepaintSpy.h"

#include "uikit/OrvColourIds.h"
#include "editor/OrvWaveformView.h"

#include <gtest/gtest.h>

namespace
{
// A view over a feed of its own, at its size in the main window, with a theme in its look-and-feel.
struct ViewFixture
{
    ViewFixture()
    {
        feed.prepare (44100.0f);
        lookAndFeel.setColour (OrvColourIds::backgroundColourId, juce::Colour (0xff222222));
        lookAndFeel.setColour (OrvColourIds::panelColourId, juce::Colour (0xff202020));
        lookAndFeel.setColour (OrvColourIds::accent1ColourId, juce::Colour (0xff4488ff));
        lookAndFeel.setColour (OrvColourIds::accent2ColourId, juce::Colour (0xff00ffff));
        view = std::make_unique<OrvWaveformView> (feed);
        view->setLookAndFeel (&lookAndFeel);
        view->setBounds (0, 0, 480, 86);
    }

    ~ViewFixture()
    {
        view->setLookAndFeel (nullptr);
        view.reset();
    }

    void drag (juce::Component& on, float dy)
    {
        view->mouseDrag (mouseEventFor (on, { 40.0f, 40.0f }, { 40.0f, 40.0f + dy }, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), &on));
    }

    WaveformFeed feed;
    juce::LookAndFeel_V4 lookAndFeel;
    std::unique_ptr<OrvWaveformView> view;
};
} // namespace

TEST (WaveformView, MirroredPathReflectsAboutItsFirstPointAndCutsBelow)
{
    juce::Path path;
    path.startNewSubPath (0.0f, 50.0f);
    path.lineTo (10.0f, 30.0f);
    path.lineTo (20.0f, 50.0f);
    appendMirroredPath (path, 100.0f);
    EXPECT_EQ (path.getBounds(), juce::Rectangle<float> (0.0f, 30.0f, 20.0f, 40.0f));
    EXPECT_TRUE (path.contains (10.0f, 65.0f));
    EXPECT_FALSE (path.contains (10.0f, 75.0f));

    juce::Path tall;
    tall.startNewSubPath (0.0f, 50.0f);
    tall.lineTo (10.0f, -20.0f);
    tall.lineTo (20.0f, 50.0f);
    appendMirroredPath (tall, 100.0f);
    EXPECT_FLOAT_EQ (tall.getBounds().getY(), -20.0f);       // the upper half is not cut
    EXPECT_FLOAT_EQ (tall.getBounds().getBottom(), 100.0f);  // the lower one is
}

TEST (WaveformView, PlacesTheScopeAtTheRightEndAndTakesEveryWaitingFrame)
{
    ViewFixture f;
    EXPECT_EQ (f.view->getScope().getBounds(), juce::Rectangle<int> (394, 0, 86, 86));
    EXPECT_EQ (f.view->getEnvelopeArea().getWidth(), 389);
    EXPECT_EQ ((int) f.view->getFrames().size(), 176400);

    // Frames that waited before the view opened are dropped.
    for (int i = 0; i < 480; ++i)
        f.feed.push (1.0f, 1.0f, 0.0f, 0.0f);
    OrvWaveformView second (f.feed);
    EXPECT_EQ (f.feed.getNumWaiting(), 0);

    // A tick takes everything that waits, more than one read's worth too.
    f.feed.setTimeZoom (0.0f);
    for (int i = 0; i < 18 * 700; ++i)
        f.feed.push (0.5f, (float) (i / 18) / 1000.0f, 0.25f, -0.25f);
    const auto before = f.view->getWriteIndex();
    f.view->drainFeed();
    EXPECT_EQ (f.view->getWriteIndex(), before + 700);
    EXPECT_NEAR (f.view->getFrames()[(size_t) f.view->getWriteIndex()].wetPeak, 0.699f, 0.003f);
    EXPECT_EQ (f.feed.getNumWaiting(), 0);

    // The newest frames show at the right edge of the envelope area.
    const auto image = paintAlone (*f.view);
    const juce::Rectangle<int> rightEdge (370, 0, 19, 86), leftEdge (0, 0, 19, 86);
    EXPECT_GT (countPixelsNear (image, rightEdge, juce::Colour (0xff00ffff), 60) + countPixelsNear (image, rightEdge, juce::Colour (0xff4488ff), 60), 100);
    EXPECT_EQ (countPixelsNear (image, leftEdge, juce::Colour (0xff4488ff), 60), 0);

    // A resize starts the strip empty.
    f.view->setBounds (0, 0, 400, 80);
    EXPECT_EQ (f.view->getFrames()[(size_t) f.view->getWriteIndex()].wetPeak, 0.0f);
}

TEST (WaveformView, DragsZoomTheEnvelopesOrTheScopeWithinTheirLimits)
{
    ViewFixture f;
    const struct
    {
        bool onScope;
        float start, dy, expected;
    } cases[] = {
        { false, 1.0f, -43.0f, 1.05f },   // up half the height: 5 % in
        { false, 1.0f, 43.0f, 0.95f },
        { false, 1.0f, 0.0f, 1.0f },      // back at the mouse-down height
        { true, 1.0f, -86.0f, 1.1f },
        { false, 19.5f, -86.0f, 20.0f },  // held at the limits
        { true, 0.105f, 86.0f, 0.1f },
        { false, 1.0f, 2000.0f, 0.1f },   // far below: the factor would turn negative
    };
    for (const auto& c : cases)
    {
        f.feed.zoomY = 1.0f;
        f.feed.zoomStereo = 1.0f;
        auto& target = c.onScope ? f.feed.zoomStereo : f.feed.zoomY;
        auto& other = c.onScope ? f.feed.zoomY : f.feed.zoomStereo;
        target = c.start;
        f.drag (c.onScope ? (juce::Component&) f.view->getScope() : (juce::Component&) *f.view, c.dy);
        EXPECT_FLOAT_EQ (target.load(), c.expected) << c.onScope << " " << c.dy;
        EXPECT_FLOAT_EQ (other.load(), 1.0f);
    }

    // Every event of one drag applies the whole distance again; the zoom stays bounded.
    f.feed.zoomY = 1.0f;
    for (int i = 0; i < 200; ++i)
    {
        f.drag (*f.view, -60.0f);
        ASSERT_LE (f.feed.zoomY.load(), 20.0f);
    }
    EXPECT_FLOAT_EQ (f.feed.zoomY.load(), 20.0f);
}

TEST (WaveformView, WheelSetsTheTimeScaleAndTheFrameInterval)
{
    ViewFixture f;
    f.feed.prepare (48000.0f);
    const auto wheel = [&f] (float deltaY)
    {
        juce::MouseWheelDetails details {};
        details.deltaY = deltaY;
        f.view->mouseWheelMove (mouseEventFor (*f.view, {}, {}), details);
    };
    wheel (0.1f);
    EXPECT_FLOAT_EQ (f.feed.zoomX.load(), 0.49f);
    EXPECT_EQ (f.feed.getFrameInterval(), (int) ((0.49f * 60.0f + 18.0f) * 48000.0f / 44100.0f));
    wheel (-6.0f);
    EXPECT_FLOAT_EQ (f.feed.zoomX.load(), 1.0f);
    EXPECT_EQ (f.feed.getFrameInterval(), 84);
    wheel (20.0f);
    EXPECT_FLOAT_EQ (f.feed.zoomX.load(), 0.0f);
    EXPECT_EQ (f.feed.getFrameInterval(), 19);
}

TEST (StereoScope, DotsFadeByTheirFactorAndGoBelowATenthOfFullAlpha)
{
    ViewFixture f;
    auto& scope = f.view->getScope();
    juce::Image canvas (juce::Image::ARGB, 86, 86, true);
    juce::Graphics g (canvas);
    const auto feedFrames = [&f] (float left)
    {
        for (int i = 0; i < 18 * 100; ++i)
            f.feed.push (0.0f, 0.0f, left, 0.0f);
        f.view->drainFeed();
    };

    // Half left, silent right: m = 43, s = 43, so xi = floor ((21.5 + 43) x 0.333 + 0.5) = 21 and
    // yi = floor (43 x 0.333 + 0.5) = 14; the dot covers pixel (63, 42).
    f.feed.setTimeZoom (0.0f);
    feedFrames (0.5f);
    scope.paint (g);
    auto alpha = (float) scope.getPlot().getPixelAt (63, 42).getAlpha();
    ASSERT_GT (alpha, 200.0f);
    EXPECT_EQ (scope.getPlot().getPixelAt (20, 42).getAlpha(), 0);

    // The newest frames move to the left (xi = 7); the old dot only fades, by 6 % a paint (the
    // image keeps whole alpha steps, so a little more), until it falls below a tenth of full.
    feedFrames (-0.5f);
    int paints = 0;
    for (auto previous = (int) alpha; previous > 0 && paints < 100; ++paints)
    {
        scope.paint (g);
        const auto now = scope.getPlot().getPixelAt (63, 42).getAlpha();
        if (now > 0)
        {
            EXPECT_LE (now, previous * 0.95f) << paints;
            EXPECT_GE (now, previous * 0.92f - 1.0f) << paints;
            EXPECT_GE (now, 25) << paints;
        }
        else
            EXPECT_LT (previous * 0.94f, 26.0f + 1.0f) << paints;
        previous = now;
    }
    EXPECT_GT (paints, 25);
    EXPECT_LT (paints, 45);
    EXPECT_GT (scope.getPlot().getPixelAt (20, 42).getAlpha(), 200);

    // A resize clears the plot.
    f.view->resized();
    EXPECT_EQ (scope.getPlot().getPixelAt (20, 42).getAlpha(), 0);
}

TEST (WaveformView, PaintsWhileSomethingMovesAndStopsOnceSilenceFillsTheStrip)
{
    ViewFixture f;
    f.view->setVisible (true);
    RepaintSpy spy (*f.view);
    // A tick of a host at 44.1 kHz: 40 ms of samples, of silence or of a signal.
    const auto tick = [&f] (float level)
    {
        for (int i = 0; i < 1764; ++i)
            f.feed.push (level, level, level, -level);
        f.view->drainFeed();
    };

    // A signal, then silence: the strip scrolls it away and the scope's trail fades...
    for (int i = 0; i < 10; ++i)
        tick (0.5f);
    int ticks = 0;
    spy.reset();
    while (ticks < 500)
    {
        tick (0.0f);
        ++ticks;
        if (spy.count() == 0 && ticks > 1)
            break;
        spy.reset();
    }
    EXPECT_GT (ticks, OrvWaveformView::ticksToFadeOut) << "the last signal must scroll out and fade first";
    EXPECT_LT (ticks, 200);

    // ...and while the host goes on playing silence, nothing more is painted.
    spy.reset();
    for (int i = 0; i < 100; ++i)
        tick (0.0f);
    EXPECT_EQ (spy.count(), 0);
    // A level below what shows at the largest zoom is silence too.
    for (int i = 0; i < 20; ++i)
        tick (0.5f * OrvWaveformView::quietLevel);
    EXPECT_EQ (spy.count(), 0);

    // A sound starts: the strip moves again, at once.
    tick (0.3f);
    EXPECT_GT (spy.count(), 0);
    EXPECT_TRUE (spy.areas().containsRectangle (f.view->getEnvelopeArea()));
}
