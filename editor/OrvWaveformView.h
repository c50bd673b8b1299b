#pragma once

#include "editor/OrvStereoScope.h"
#include "uikit/widgets/MelatoninShadow.h"
#include "engine/WaveformFeed.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

// Adds to the path its own reflection about the horizontal line through its first point, walking
// back from the last point, the lower half cut at maxY; closes the sub-path.
void appendMirroredPath (juce::Path& path, float maxY);

/*  A strip of the recent input and wet levels, scrolling from right to left as two mirrored
    envelopes, with the stereo scope at its right end. The editor's tick drains the engine's feed
    into a ring of its own on the message thread while the strip is on show; a vertical drag zooms
    the envelopes (or the scope, when the drag starts there) and the wheel sets the time scale,
    which the feed applies to its next frame.
*/
class OrvWaveformView : public juce::Component
{
public:
    explicit OrvWaveformView (WaveformFeed& feed);
    ~OrvWaveformView() override;

    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void colourChanged() override;

    // A new theme: the scope's dots and the glow take the new colours; the strip keeps its frames.
    void themeChanged();

    // Moves every waiting frame into the ring; what the editor's tick does while the view shows.
    void drainFeed();

    static constexpr int ringSize = 176400;
    static constexpr int scopeGap = 5;
    static constexpr int framesPerPixel = 2;
    static constexpr float minZoom = 0.1f;
    static constexpr float maxZoom = 20.0f;
    // Paints of the scope until its faintest dot is gone: 0.94^38 is below 0.1.
    static constexpr int ticksToFadeOut = 40;
    // A level that moves nothing by a tenth of a pixel at the largest zoom: the feed's peaks fall
    // to zero below it too.
    static constexpr float quietLevel = 1.0e-4f;

    // A frame that draws as silence.
    static bool isQuiet (const WaveformFeed::Frame& frame) noexcept;

    int getWriteIndex() const noexcept { return writeIndex; }
    const std::vector<WaveformFeed::Frame>& getFrames() const noexcept { return frames; }
    OrvStereoScope& getScope() noexcept { return *scope; }
    juce::Rectangle<int> getEnvelopeArea() const noexcept;

private:
    juce::Path envelopePath (float WaveformFeed::Frame::*level, float width, float height, float zoomY) const;
    // How many of the latest frames the strip and the scope draw.
    int framesOnShow() const noexcept;

    int writeIndex = 0;
    int idleTicks = 0;
    int quietFrames = 0; // the latest frames that drew as silence, in a row
    std::vector<WaveformFeed::Frame> frames;
    WaveformFeed& feed;
    std::unique_ptr<OrvStereoScope> scope;
    MelatoninShadow envelopeShadow { { juce::Colour (0xffffffff), 8, { 4, 0 } } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvWaveformView)
};
