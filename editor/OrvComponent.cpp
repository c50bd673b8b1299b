#include "editor/OrvComponent.h"

#include "core/OrvCore.h"
#include "uikit/OrvColourIds.h"
#include "editor/OrvSubComponent.h"

#include <charconv>
#include <cmath>
#include <utility>

OrvComponent::SharedDefaultLookAndFeel::SharedDefaultLookAndFeel()
{
    lookAndFeel.setColour (juce::Label::textColourId, juce::Colour (0xccbbbbbb));
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    // Faces looked up before we were the default (by the host's own JUCE components, say) would
    // otherwise stay cached under our typeface names.
    juce::Typeface::clearTypefaceCache();
}

OrvComponent::SharedDefaultLookAndFeel::~SharedDefaultLookAndFeel()
{
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == &lookAndFeel)
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    juce::Typeface::clearTypefaceCache();
}

// Stands where a cached image of the editor would: paints the editor as it would be painted
// without one, and while held drops the repaints that the editor and everything in it ask for,
// before they reach the window.
class OrvComponent::PaintGate final : public juce::CachedComponentImage
{
public:
    explicit PaintGate (juce::Component& c) : owner (c) {}

    void paint (juce::Graphics& g) override { owner.paintEntireComponent (g, false); }
    bool invalidateAll() override { return ! held; }
    bool invalidate (const juce::Rectangle<int>&) override { return ! held; }
    void releaseResources() override {}

    bool held = false;

private:
    juce::Component& owner;
};

// Wakes the editor when JUCE's side of showing changes: the editor or a component above it made
// visible or invisible, or the editor put into another window.
class OrvComponent::ShowingWatch final : public juce::ComponentMovementWatcher
{
public:
    explicit ShowingWatch (OrvComponent& editor) : juce::ComponentMovementWatcher (&editor), owner (editor) {}

    void componentMovedOrResized (bool, bool) override {}
    void componentPeerChanged() override { owner.wakeUp(); }
    void componentVisibilityChanged() override { owner.wakeUp(); }

private:
    OrvComponent& owner;
};

namespace
{
// The shortest text that reads back as the same float.
juce::String shortestText (float value)
{
    char text[32] {};
    const auto result = std::to_chars (text, text + sizeof (text) - 1, value);
    return juce::String (text, (size_t) (result.ptr - text));
}
} // namespace

float OrvComponent::storedScale (const juce::String& text, float defaultScale)
{
    const auto trimmed = text.trim();
    // Only a text that reads as a number counts; anything else is as good as no setting.
    const bool isNumber = trimmed.isNotEmpty()
                          && trimmed.containsOnly ("0123456789.-+eE")
                          && trimmed.containsAnyOf ("0123456789");
    const auto value = isNumber ? (float) trimmed.getDoubleValue() : defaultScale;
    if (! std::isfinite (value))
        return defaultScale;
    return juce::jlimit (minScale, maxScale, value);
}

juce::Rectangle<int> OrvComponent::openingSize (float scale, juce::Rectangle<int> screenArea)
{
    // Rounded rather than truncated: the stored scale is width / 1314 in single precision, and
    // truncating its product would shrink the window by a pixel at every opening.
    auto width = (float) std::floor ((float) designWidth * scale + 0.5f);
    auto height = (float) std::floor ((float) designHeight * scale + 0.5f);

    // A large stored scale must not open a window whose corner nobody can reach.
    auto maxWidth = (float) maxSize;
    if (! screenArea.isEmpty())
        maxWidth = juce::jmin (maxWidth, (float) screenArea.getWidth(), (float) screenArea.getHeight() * aspectRatio);
    if (width > maxWidth || height > (float) maxSize)
    {
        width = std::floor (juce::jmin (maxWidth, (float) maxSize * aspectRatio));
        height = std::floor (width / aspectRatio);
    }
    return { (int) width, (int) height };
}

OrvComponent::OrvComponent (OrvCore& processor)
    : juce::AudioProcessorEditor (processor),
      core (processor),
      properties (&processor.getProperties())
{
    lookAndFeel.setupColours();
    lookAndFeel.setColour (juce::Label::textColourId, juce::Colour (0xccbbbbbb));
    setLookAndFeel (&lookAndFeel);

    content = std::make_unique<OrvSubComponent> (processor, lookAndFeel);
    content->setSize (designWidth, designHeight);
    addAndMakeVisible (*content);

    const auto scale = storedScale (properties->getSetting (properties->scaleKey, {}), OrvPropertiesBase::defaultScale);
    juce::Rectangle<int> screenArea;
    if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        screenArea = display->userArea;
    const auto size = openingSize (scale, screenArea);
    setSize (size.getWidth(), size.getHeight());

    setResizable (true, true);
    if (auto* constrainer = getConstrainer())
    {
        constrainer->setSizeLimits (minSize, minSize, maxSize, maxSize);
        constrainer->setFixedAspectRatio ((double) aspectRatio);
    }

    paintGate = new PaintGate (*this);
    setCachedComponentImage (paintGate);
    windowWatch.onChange = [this] { wakeUp(); };
    showingWatch = std::make_unique<ShowingWatch> (*this);
    core.getMidiProcessor().addTickListener (this);
}

OrvComponent::~OrvComponent()
{
    showingWatch.reset();
    windowWatch.onChange = nullptr;
    core.getMidiProcessor().removeTickListener (this);
    properties->saveSettingsIfNeeded();
    // The content and everything in it use our look-and-feel: they go first.
    content.reset();
    setLookAndFeel (nullptr);
}

void OrvComponent::resized()
{
    const auto scale = shownScale (getWidth(), getHeight());
    const auto stored = juce::jlimit (minScale, maxScale, scale);
    // Kept at once, written by the settings file's delayed save: a host dragging the window
    // would otherwise write the file at every step.
    properties->setSettingDeferred (properties->scaleKey, shortestText (stored));

    if (content != nullptr)
    {
        const auto area = shownArea (getWidth(), getHeight());
        content->setTransform (juce::AffineTransform::scale (scale).translated ((float) area.getX(), (float) area.getY()));
    }
}

float OrvComponent::shownScale (int width, int height)
{
    const auto byWidth = (float) width * widthToScale;
    // A window at the design's aspect ratio is a pixel off it now and then (sizes are whole
    // pixels): the width decides there, as it always did, and the design's bottom row may fall
    // under the edge. Only a window clearly too low for its width is scaled by its height.
    if ((float) designHeight * byWidth > (float) height + 1.0f)
        return (float) height * heightToScale;
    return byWidth;
}

juce::Rectangle<int> OrvComponent::shownArea (int width, int height)
{
    const auto scale = shownScale (width, height);
    const auto shownWidth = (int) std::floor ((float) designWidth * scale);
    const auto shownHeight = (int) std::floor ((float) designHeight * scale);
    // Whole pixels: the content drawn half a pixel off would blur every edge.
    return { juce::jmax (0, (width - shownWidth) / 2), juce::jmax (0, (height - shownHeight) / 2), shownWidth, shownHeight };
}

void OrvComponent::parentHierarchyChanged()
{
    // The host hands the editor its window, or takes it back: this runs inside that call of the
    // host's, while the windows it asks about exist.
    windowWatch.watch (getPeer());
    wakeUp();
}

void OrvComponent::wakeUp()
{
    if (! std::exchange (resting, false))
        return;
    core.getMidiProcessor().addTickListener (this);
}

void OrvComponent::rest()
{
    if (std::exchange (resting, true))
        return;
    core.getMidiProcessor().removeTickListener (this);
}

bool OrvComponent::isShownByHost()
{
    for (juce::Component* c = this; c != nullptr; c = c->getParentComponent())
        if (! c->isVisible())
            return false;
    // Without a window nothing shows; in one, the watch says whether the host shows it.
    return getPeer() != nullptr && windowWatch.isViewable();
}

static_assert (OrvComponent::ticksPerRefresh * OrvMidiProcessorBase::tickIntervalMs == OrvSubComponent::tickIntervalMs);

void OrvComponent::processorTicked()
{
    const auto shown = isShownByHost();
    if (paintGate->held == shown)
    {
        paintGate->held = ! shown;
        if (shown)
        {
            // Nothing was painted meanwhile: the whole editor now, and the content catches up
            // with this very tick.
            repaint();
            ticksToRefresh = 0;
        }
    }
    if (! shown)
    {
        // Whatever can show it again wakes it; till then it costs nothing.
        rest();
        return;
    }
    if (--ticksToRefresh > 0)
        return;

    ticksToRefresh = ticksPerRefresh;
    content->tick();
    // What the refresh moved is painted in this same wake-up, not at the window's next frame.
    if (auto* peer = getPeer())
        peer->performAnyPendingRepaintsNow();
}

void OrvComponent::paint (juce::Graphics& g)
{
    // Only the bands beside the design, where a host gives a window off its aspect ratio.
    g.excludeClipRegion (shownArea (getWidth(), getHeight()));
    g.fillAll (lookAndFeel.findColour (OrvColourIds::backgroundColourId));
}
