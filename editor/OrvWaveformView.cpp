/*
 * Draws a scrolling strip of the input and wet peak envelopes beside a square stereo scope, both
 * read from one ring of frames. drainFeed copies what the feed has published into the ring at an
 * advancing writeIndex, counts trailing quiet frames and repaints only while something on show
 * still moves or the fade-out ticks last. paint walks the ring backwards from writeIndex to build
 * each envelope's upper edge, then mirrors it below the centre line. Drags set the feed's vertical
 * or stereo zoom; the wheel sets its time zoom.
 */
#include "editor/OrvWaveformView.h"

#include "uikit/OrvColourIds.h"
#include "uikit/widgets/OrvKnobComponent.h"

#include <algorithm>
#include <array>
#include <cmath>

// Reflects the flattened outline back in reverse about the first point's y (2b - y), clamped to
// maxY: with b = 50, a point at y = 30 returns at y = 70. The subpath is closed unless its last
// segment already closed it.
void appendMirroredPath (juce::Path& path, float maxY)
{
    juce::Array<juce::Point<float>> points;
    bool endsClosed = false;
    for (juce::PathFlatteningIterator it (path); it.next();)
    {
        if (points.isEmpty())
            points.add ({ it.x1, it.y1 });
        points.add ({ it.x2, it.y2 });
        endsClosed = it.closesSubPath;
    }
    if (points.isEmpty())
        return;

    const auto b = points.getFirst().y;
    for (int i = points.size(); --i >= 0;)
        path.lineTo (points[i].x, std::min (2.0f * b - points[i].y, maxY));
    if (! endsClosed)
        path.closeSubPath();
}

OrvWaveformView::OrvWaveformView (WaveformFeed& f)
    : frames ((size_t) ringSize), feed (f)
{
    setOpaque (true);
    scope = std::make_unique<OrvStereoScope> (frames, writeIndex, feed.zoomStereo);
    addAndMakeVisible (*scope);
    // Drags and wheel turns over the scope are the view's to handle.
    scope->addMouseListener (this, true);
    // What waited while no view was open is old news.
    feed.discardWaiting();
}

OrvWaveformView::~OrvWaveformView()
{
    scope->removeMouseListener (this);
}

juce::Rectangle<int> OrvWaveformView::getEnvelopeArea() const noexcept
{
    // The scope is a square as tall as the view at the right edge; the envelope takes what is left
    // after the gap and never goes below zero width.
    return { 0, 0, std::max (0, getWidth() - (scopeGap + getHeight())), getHeight() };
}

void OrvWaveformView::resized()
{
    // Every resize clears the ring, so strip and scope restart from silence at the new size.
    std::fill (frames.begin(), frames.end(), WaveformFeed::Frame {});
    const auto h = getHeight();
    scope->setBounds (scopeGap + (getWidth() - (scopeGap + h)), 0, h, h);
    // A theme change comes through here: the scope's image and gradient start over with it.
    scope->resized();
}

void OrvWaveformView::drainFeed()
{
    std::array<WaveformFeed::Frame, 256> chunk;
    int taken = 0;
    for (;;)
    {
        const auto n = feed.read (chunk.data(), (int) chunk.size());
        for (int i = 0; i < n; ++i)
        {
            // The index moves before the write, so writeIndex always holds the newest frame, which
            // envelopePath reads first.
            writeIndex = (writeIndex + 1) % ringSize;
            const auto& frame = chunk[(size_t) i];
            frames[(size_t) writeIndex] = frame;
            // Capped at ringSize so a long silence cannot grow the count without bound.
            quietFrames = isQuiet (frame) ? std::min (quietFrames + 1, ringSize) : 0;
        }
        taken += n;
        // A short read means the feed is empty; a full chunk may leave more waiting, so read
        // again.
        if (n < (int) chunk.size())
            break;
    }

    // Frames keep coming while a host plays silence, but once everything on show is silence the
    // strip scrolls a flat line into a flat line: only the scope's trail still fades for a while,
    // after which a stopped or silent host costs no painting at all.
    const bool moving = taken > 0 && quietFrames <= framesOnShow();
    idleTicks = moving ? 0 : idleTicks + 1;
    if (idleTicks <= ticksToFadeOut)
        repaint();
}

bool OrvWaveformView::isQuiet (const WaveformFeed::Frame& frame) noexcept
{
    return std::abs (frame.inputPeak) < quietLevel && std::abs (frame.wetPeak) < quietLevel && std::abs (frame.outLeft) < quietLevel
           && std::abs (frame.outRight) < quietLevel;
}

int OrvWaveformView::framesOnShow() const noexcept
{
    return std::max (getEnvelopeArea().getWidth() * framesPerPixel, scope->getWidth());
}

juce::Path OrvWaveformView::envelopePath (float WaveformFeed::Frame::*level, float width, float height, float zoomY) const
{
    juce::Path path;
    path.startNewSubPath (width, height * 0.5f);
    const auto count = (int) width;
    for (int i = 0; i < count; ++i)
    {
        // Steps back framesPerPixel frames per pixel and wraps once; a k still negative after that
        // reads as zero on the next line.
        auto k = writeIndex - framesPerPixel * i;
        if (k < 0)
            k += ringSize;
        const auto value = k >= 0 && k < ringSize ? frames[(size_t) k].*level : 0.0f;
        // The newest frame sits at the right edge. With zoomY 1, a peak of 1 reaches y = 0 and
        // silence stays on the centre line.
        path.lineTo ((float) (count - 1 - i), (height - value * zoomY * height) * 0.5f);
    }
    // Returning along the centre line to the start leaves the outline ready for mirroring.
    path.lineTo (0.0f, height * 0.5f);
    path.lineTo (width, height * 0.5f);
    appendMirroredPath (path, height);
    return path;
}

void OrvWaveformView::paint (juce::Graphics& g)
{
    const auto h = (float) getHeight();
    const auto a = (float) getEnvelopeArea().getWidth();

    g.fillAll (findColour (OrvColourIds::backgroundColourId).brighter (0.06f));
    g.fillAll (juce::Colour (0x44121212));

    g.setColour (findColour (OrvColourIds::panelColourId));
    g.fillRoundedRectangle (0.0f, 0.0f, a, h, 4.0f);
    g.fillRoundedRectangle (scope->getBounds().toFloat(), 4.0f);

    const auto zoomY = feed.zoomY.load();
    const auto input = envelopePath (&WaveformFeed::Frame::inputPeak, a, h, zoomY);
    const auto wet = envelopePath (&WaveformFeed::Frame::wetPeak, a, h, zoomY);

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff6d6d6d), 0.0f, 0.0f, juce::Colour (0xff999999), a, 0.0f, false));
    g.fillPath (input);
    g.setGradientFill (juce::ColourGradient (findColour (OrvColourIds::accent1ColourId), 0.0f, 0.0f,
                                             findColour (OrvColourIds::accent2ColourId), a, 0.0f, false));
    g.fillPath (wet);
    envelopeShadow.render (g, wet);
}

void OrvWaveformView::mouseDrag (const juce::MouseEvent& e)
{
    // The offset is from the mouse-down point, so each drag event scales the zoom again: 10 px
    // down on a 100 px view multiplies it by 0.99.
    const auto dy = (float) juce::roundToInt ((float) (e.getPosition().y - e.getMouseDownPosition().y));
    auto& target = e.originalComponent == scope.get() ? feed.zoomStereo : feed.zoomY;
    const auto h = (float) std::max (1, getHeight());
    target = juce::jlimit (minZoom, maxZoom, target.load() * (1.0f - 0.1f * dy / h));
    repaint();
}

void OrvWaveformView::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    feed.setTimeZoom (feed.zoomX.load() - 0.1f * wheel.deltaY);
}

void OrvWaveformView::themeChanged()
{
    scope->resized();
    colourChanged();
    repaint();
}

void OrvWaveformView::colourChanged()
{
    // Rebuilt so the wet envelope's glow follows the current accent colours.
    envelopeShadow = makeAccentGlow (*this);
}
