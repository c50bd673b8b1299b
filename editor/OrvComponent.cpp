#include "editor/OrvComponent.h"

#include "core/OrvCore.h"
#include "uikit/OrvColourIds.h"
#include "editor/OrvSubComponent.h"
#include "editor/WindowFit.h"

#include <charconv>
#include <cmath>
#include <tuple>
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

void OrvComponent::setUpLimits (juce::ComponentBoundsConstrainer& constrainer)
{
    constrainer.setSizeLimits (minSize, minSize, maxSize, maxSize);
    constrainer.setFixedAspectRatio ((double) aspectRatio);
}

juce::Rectangle<int> OrvComponent::openingSize (float scale, juce::Rectangle<int> room)
{
    // Rounded rather than truncated: the stored scale is width / 1314 in single precision, and
    // truncating its product would shrink the window by a pixel at every opening.
    auto width = (float) std::floor ((float) designWidth * scale + 0.5f);
    auto height = (float) std::floor ((float) designHeight * scale + 0.5f);

    // A large stored scale must not open a window whose corner nobody can reach.
    if (width > (float) maxSize || height > (float) maxSize)
    {
        width = std::floor (juce::jmin ((float) maxSize, (float) maxSize * aspectRatio));
        height = std::floor (width / aspectRatio);
    }

    if (! room.isEmpty() && ((int) width > room.getWidth() || (int) height > room.getHeight()))
    {
        juce::ComponentBoundsConstrainer limits;
        setUpLimits (limits);
        return WindowFit::largestWithin (limits, room.getWidth(), room.getHeight());
    }
    return { (int) width, (int) height };
}

juce::Rectangle<int> OrvComponent::roomForOpening (juce::Rectangle<int> workArea)
{
    if (workArea.isEmpty())
        return {};
    return { juce::jmax (1, workArea.getWidth() - hostFrameWidthAllowance), juce::jmax (1, workArea.getHeight() - hostFrameHeightAllowance) };
}

juce::Rectangle<int> OrvComponent::roomWhereItStands (juce::Rectangle<int> editor, juce::Rectangle<int> frame, juce::Rectangle<int> workArea,
                                                      juce::Rectangle<int> inner)
{
    if (inner.isEmpty())
        inner = editor;

    // What the frame has around the editor: above and left, all of it (the title bar, a host's own
    // bar); below and right, only its edges beyond the host's window inside, which may reach
    // further than the editor (maximised) or not as far (yet to follow the editor's size, or cut
    // down to the screen by a window manager): the edges stay as the window grows.
    const auto left = juce::jmax (0, editor.getX() - frame.getX());
    const auto above = juce::jmax (0, editor.getY() - frame.getY());
    const auto right = juce::jmax (0, frame.getRight() - inner.getRight());
    const auto below = juce::jmax (0, frame.getBottom() - inner.getBottom());

    // A window standing partly left of or above the area has no more room than the area's size.
    const auto width = juce::jmin (workArea.getRight() - editor.getX(), workArea.getWidth() - left) - right;
    const auto height = juce::jmin (workArea.getBottom() - editor.getY(), workArea.getHeight() - above) - below;
    return { width, height };
}

juce::Rectangle<int> OrvComponent::sizeToFit (juce::Rectangle<int> editor, juce::Rectangle<int> frame, juce::Rectangle<int> workArea,
                                              juce::Rectangle<int> inner)
{
    const auto size = editor.withZeroOrigin();
    if (workArea.isEmpty() || frame.isEmpty())
        return size;

    const auto room = roomWhereItStands (editor, frame, workArea, inner);
    if (editor.getWidth() <= room.getWidth() && editor.getHeight() <= room.getHeight())
        return size;

    juce::ComponentBoundsConstrainer limits;
    setUpLimits (limits);
    const auto fitted = WindowFit::largestWithin (limits, juce::jmin (room.getWidth(), editor.getWidth()),
                                                  juce::jmin (room.getHeight(), editor.getHeight()));
    // Never larger than it is (even the smallest size allowed).
    if (fitted.getWidth() >= editor.getWidth() && fitted.getHeight() >= editor.getHeight())
        return size;
    return fitted;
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

    // The host asks for the size before it shows the window, so the screen is the one the user
    // works on; once the window shows, its place is known (see fitShownWindow).
    scaleTextAtOpening = properties->getSetting (properties->scaleKey, {});
    const auto scale = storedScale (scaleTextAtOpening, OrvPropertiesBase::defaultScale);
    const auto size = openingSize (scale, roomForOpening (WindowFit::workAreaForOpening()));
    if (size == openingSize (scale))
        setSize (size.getWidth(), size.getHeight());
    else
        setSizeKeepingStoredScale (size);
    fitTicksLeft = fitTicks;

    setResizable (true, true);
    if (auto* constrainer = getConstrainer())
        setUpLimits (*constrainer);

    paintGate = new PaintGate (*this);
    setCachedComponentImage (paintGate);
    windowWatch.onChange = [this]
    {
        limitToRoomWhereItStands();
        wakeUp();
    };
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
    if (! keepStoredScale)
    {
        if (! sizeChosenToFit.isEmpty() && getLocalBounds() == sizeChosenToFit)
        {
            // A host that passed through a size of its own (GTK hosts lay a window out at 1 x 1
            // first) and came back to ours: still the stored scale, as far as this screen allows.
            if (scaleTextAtOpening.isNotEmpty())
                properties->setSettingDeferred (properties->scaleKey, scaleTextAtOpening);
        }
        else if (getWidth() >= minSize && getHeight() >= minSize)
        {
            const auto stored = juce::jlimit (minScale, maxScale, scale);
            // Kept at once, written by the settings file's delayed save: a host dragging the
            // window would otherwise write the file at every step.
            properties->setSettingDeferred (properties->scaleKey, shortestText (stored));
            // A size the host or the user chose is kept as far as the room where the window stands
            // allows: a host may grow its window without moving it, or move it back once grown.
            fitTicksLeft = fitTicks;
            frameAtLastFit = {};
            fittingTheOpening = false;
        }
    }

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

void OrvComponent::setSizeKeepingStoredScale (juce::Rectangle<int> size)
{
    // A size cut down to fit this screen is not the user's choice: a larger screen gets the
    // stored scale back.
    const juce::ScopedValueSetter<bool> keep (keepStoredScale, true);
    sizeChosenToFit = size.withZeroOrigin();
    setSize (size.getWidth(), size.getHeight());
}

bool OrvComponent::placeOnScreen (juce::Rectangle<int>& editor, juce::Rectangle<int>& frame, juce::Rectangle<int>& inner,
                                  juce::Rectangle<int>& workArea)
{
    auto* peer = getPeer();
    const auto outermost = windowWatch.outermostArea();
    const auto own = windowWatch.watchedArea();
    if (peer == nullptr || outermost.isEmpty() || own.isEmpty() || getWidth() <= 0 || getHeight() <= 0)
        return false;

    // Physical pixels of the screen per pixel of the editor (its window may carry it scaled).
    const auto inWindow = peer->getComponent().getLocalArea (this, getLocalBounds().toFloat());
    const auto toScreen = peer->getPlatformScaleFactor() * (double) inWindow.getWidth() / (double) getWidth();
    if (toScreen <= 0.0)
        return false;

    const auto toEditor = [toScreen] (juce::Rectangle<int> r) { return (r.toDouble() / toScreen).toNearestInt(); };
    // The work area is asked of the X server: only when the host's window has gone elsewhere, or
    // a host is about to ask for a size, not at every look.
    if (outermost != workAreaAsked.first || askWorkAreaAgain)
    {
        const auto& displays = juce::Desktop::getInstance().getDisplays();
        workAreaAsked = { outermost, displays.logicalToPhysical (WindowFit::workAreaFor (displays.physicalToLogical (outermost))) };
        askWorkAreaAgain = false;
    }
    const auto area = workAreaAsked.second;
    if (area.isEmpty())
        return false;

    // The editor's window, as X has it: it may not have followed a new size yet.
    editor = toEditor (own);
    frame = toEditor (outermost);
    inner = toEditor (windowWatch.innerArea());
    workArea = toEditor (area);
    return true;
}

void OrvComponent::limitToRoom()
{
    askWorkAreaAgain = true;
    limitToRoomWhereItStands();
}

void OrvComponent::limitToRoomWhereItStands()
{
    auto* constrainer = getConstrainer();
    if (constrainer == nullptr)
        return;

    juce::ComponentBoundsConstrainer limits;
    setUpLimits (limits);
    auto largest = juce::Rectangle<int> (limits.getMaximumWidth(), limits.getMaximumHeight());

    // What X has said so far, without asking it: a host moves its window just before it resizes.
    windowWatch.readEvents();
    juce::Rectangle<int> editor, frame, inner, workArea;
    if (placeOnScreen (editor, frame, inner, workArea))
    {
        const auto room = roomWhereItStands (editor, frame, workArea, inner);
        // Where not even the smallest size fits, the smallest it is.
        largest = WindowFit::largestWithin (limits, room.getWidth(), room.getHeight());
    }

    if (constrainer->getMaximumWidth() != largest.getWidth() || constrainer->getMaximumHeight() != largest.getHeight())
        constrainer->setSizeLimits (minSize, minSize, largest.getWidth(), largest.getHeight());
}

void OrvComponent::fitShownWindow()
{
    juce::Rectangle<int> editor, frame, inner, workArea;
    if (! placeOnScreen (editor, frame, inner, workArea))
        return;

    // X has to have the window at the editor's size before its place tells anything.
    if (std::abs (editor.getWidth() - getWidth()) > 1 || std::abs (editor.getHeight() - getHeight()) > 1)
        return;

    // A window manager sizes its frame and the window inside it one after the other, and X may
    // have told of one but not yet of the other: only a place that holds from one look to the next
    // tells where the window stands.
    const auto place = std::make_tuple (editor, frame, inner, workArea);
    if (place != placeAtLastLook)
    {
        placeAtLastLook = place;
        return;
    }

    // After a resize, a host's window smaller than the editor is still on its way (restored from a
    // maximise, say) and the host gives the editor a size of its own once it is there. Only when
    // the editor opens may a window manager have cut it down to the screen for good.
    if (! fittingTheOpening && ! inner.isEmpty() && (inner.getWidth() < editor.getWidth() || inner.getHeight() < editor.getHeight()))
        return;

    // After a size of ours, the host's window has to follow before it tells anything more.
    const auto outermost = windowWatch.outermostArea();
    if (! frameAtLastFit.isEmpty() && outermost.getWidth() == frameAtLastFit.getWidth() && outermost.getHeight() == frameAtLastFit.getHeight())
        return;

    const auto fitted = sizeToFit (editor.withSize (getWidth(), getHeight()), frame, workArea, inner);
    if (fitted == getLocalBounds())
        return;

    // A window manager may have cut the host's window down to the screen, hiding what it has
    // below the editor: the window is looked at again once it has followed.
    frameAtLastFit = outermost;
    setSizeKeepingStoredScale (fitted);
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
    if (shown)
    {
        limitToRoomWhereItStands();
        if (fitTicksLeft > 0)
        {
            --fitTicksLeft;
            fitShownWindow();
        }
    }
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
