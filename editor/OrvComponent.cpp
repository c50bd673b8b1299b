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
    return roomOnScreen (workArea, juce::BorderSize<int> (hostFrameHeightAllowance, 0, 0, hostFrameWidthAllowance));
}

std::optional<juce::BorderSize<int>> OrvComponent::hostFrameAround (juce::Rectangle<int> editor, juce::Rectangle<int> frame,
                                                                    juce::Rectangle<int> inner, bool edgeOnlyAcross, bool edgeOnlyDown)
{
    if (editor.isEmpty() || frame.getWidth() < editor.getWidth() || frame.getHeight() < editor.getHeight())
        return std::nullopt;
    if (inner.isEmpty())
        inner = editor;

    const auto left = juce::jmax (0, editor.getX() - frame.getX());
    const auto above = juce::jmax (0, editor.getY() - frame.getY());
    const auto right = juce::jmax (0, edgeOnlyAcross ? 0 : frame.getRight() - editor.getRight(), frame.getRight() - inner.getRight());
    const auto below = juce::jmax (0, edgeOnlyDown ? 0 : frame.getBottom() - editor.getBottom(), frame.getBottom() - inner.getBottom());
    return juce::BorderSize<int> (above, left, below, right);
}

juce::Rectangle<int> OrvComponent::roomOnScreen (juce::Rectangle<int> workArea, juce::BorderSize<int> hostFrame)
{
    const juce::Rectangle<int> room (workArea.getWidth() - hostFrame.getLeftAndRight(), workArea.getHeight() - hostFrame.getTopAndBottom());
    juce::ComponentBoundsConstrainer limits;
    setUpLimits (limits);
    const auto smallest = WindowFit::largestWithin (limits, 0, 0);
    if (workArea.isEmpty() || room.getWidth() < smallest.getWidth() || room.getHeight() < smallest.getHeight())
        return {};
    return room;
}

OrvComponent::OrvComponent (OrvCore& processor)
    : juce::AudioProcessorEditor (processor),
      core (processor),
      properties (&processor.getProperties())
{
    // The settings as the user left them last, in this instance's editor or another instance's
    // (the scale among them).
    properties->refreshSettings();
    lookAndFeel.setupColours();
    lookAndFeel.setColour (juce::Label::textColourId, juce::Colour (0xccbbbbbb));
    setLookAndFeel (&lookAndFeel);

    content = std::make_unique<OrvSubComponent> (processor, lookAndFeel);
    content->setSize (designWidth, designHeight);
    addAndMakeVisible (*content);

    // The host asks for the size before it shows the window, so the screen is the one the user
    // works on; once the window shows, its host's frame is known (see fitTheRoom). The size is
    // ours, not one the user chose: a reduced one leaves the stored scale for a larger screen.
    const auto scale = storedScale (properties->getSetting (properties->scaleKey, {}), OrvPropertiesBase::defaultScale);
    const auto room = roomForOpening (WindowFit::workAreaForOpening());
    sizeAtOpening = openingSize (scale, room);
    setSizeKeepingStoredScale (sizeAtOpening);

    setResizable (true, true);
    if (auto* constrainer = getConstrainer())
    {
        setUpLimits (*constrainer);
        if (! room.isEmpty())
        {
            const auto largest = WindowFit::largestWithin (*constrainer, room.getWidth(), room.getHeight());
            constrainer->setSizeLimits (minSize, minSize, largest.getWidth(), largest.getHeight());
        }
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
    // A size the host gave its user just before it closed the editor, which no tick looked at;
    // not the size the editor had just left, given back by the host.
    if (std::exchange (hostResized, false) && getLocalBounds() != sizeLeftForOurOwn)
        keepScaleOfThisSize();
    properties->saveSettingsIfNeeded();
    // The content and everything in it use our look-and-feel: they go first.
    content.reset();
    setLookAndFeel (nullptr);
}

void OrvComponent::resized()
{
    if (! keepStoredScale)
    {
        if (isResizedByTheCorner())
        {
            fittingTheOpening = false;
            hostResized = false;
            sizeLeftForOurOwn = {};
            keepScaleOfThisSize();
        }
        // Shown at the last tick and still: a host that hides the editor's window and lays it out
        // before the next tick looks is not its user.
        else if (shownByHost && isShownByHost())
        {
            // Looked at on the next tick, once the host is done: a host may pass through sizes
            // of its own on the way to the one its user gave.
            fittingTheOpening = false;
            hostResized = true;
        }
    }

    if (content != nullptr)
    {
        const auto scale = shownScale (getWidth(), getHeight());
        const auto area = shownArea (getWidth(), getHeight());
        content->setTransform (juce::AffineTransform::scale (scale).translated ((float) area.getX(), (float) area.getY()));
    }
}

bool OrvComponent::isResizedByTheCorner() const
{
    for (auto* child : getChildren())
        if (auto* corner = dynamic_cast<juce::ResizableCornerComponent*> (child); corner != nullptr && corner->isMouseButtonDown())
            return true;
    return false;
}

void OrvComponent::keepScaleOfThisSize()
{
    if (getWidth() < minSize || getHeight() < minSize)
        return;
    const auto stored = storedScale (properties->getSetting (properties->scaleKey, {}), OrvPropertiesBase::defaultScale);
    if (openingSize (stored, roomOnThisScreen) == getLocalBounds())
        return;
    // Kept at once, written by the settings file's delayed save: a drag would otherwise write the
    // file at every step.
    properties->setSettingDeferred (properties->scaleKey, shortestText (juce::jlimit (minScale, maxScale, shownScale (getWidth(), getHeight()))));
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
    const juce::ScopedValueSetter<bool> keep (keepStoredScale, true);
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
    // The work area is asked of the X server: only when the host's window has gone elsewhere (to
    // another screen, maybe), or a host is about to ask for a size, not at every look.
    if (outermost != workAreaAsked.first || askWorkAreaAgain)
    {
        const auto& displays = juce::Desktop::getInstance().getDisplays();
        workAreaAsked = { outermost, displays.logicalToPhysical (WindowFit::workAreaFor (displays.physicalToLogical (outermost))) };
        askWorkAreaAgain = false;
    }
    const auto area = workAreaAsked.second;
    if (area.isEmpty())
    {
        askWorkAreaAgain = true;
        return false;
    }

    // The editor's window, as X has it: it may not have followed a new size yet.
    editor = toEditor (own);
    frame = toEditor (outermost);
    inner = toEditor (windowWatch.innerArea());
    workArea = toEditor (area);
    return true;
}

void OrvComponent::limitToScreen()
{
    askWorkAreaAgain = true;
    // A window not shown yet stands nowhere that tells anything.
    if (isShownByHost())
        lookAtTheScreen();
}

void OrvComponent::lookAtTheScreen()
{
    // What X has said so far, without asking it: a host moves or sizes its window just before it
    // asks for a size.
    windowWatch.readEvents();
    juce::Rectangle<int> editor, frame, inner, workArea;
    if (! placeOnScreen (editor, frame, inner, workArea))
        return;

    // A window manager sizes its frame and the window inside it one after the other, and a host
    // its window after the editor: only a place that holds from one look to the next, with X
    // having the editor's window at the editor's size, tells what the host's window adds.
    const auto place = std::make_tuple (editor, frame, inner, workArea);
    const bool holds = place == placeAtLastLook;
    placeAtLastLook = place;
    if (! holds || std::abs (editor.getWidth() - getWidth()) > 1 || std::abs (editor.getHeight() - getHeight()) > 1)
        return;

    // A host's window maximised is larger than the editor, and one that does not lie round the
    // editor's window (it has yet to follow a larger editor, or a window manager cut it down to the
    // screen) smaller: neither says what it adds below and beside the editor. A maximised one's
    // room counts while it lasts; one that is yet to follow tells nothing that an earlier look did
    // not, and only the first look takes what it can.
    const auto nesting = windowWatch.nesting();
    const auto maximised = windowWatch.maximised();
    const auto around = hostFrameAround (editor, frame, inner, maximised.across || ! nesting.across, maximised.down || ! nesting.down);
    if (! around.has_value())
        return;
    const auto wrapped = (nesting.across || maximised.across) && (nesting.down || maximised.down);
    if (! wrapped && hostFrame.has_value())
        return;
    frameSeenLooks = around == frameSeen ? frameSeenLooks + 1 : 1;
    frameSeen = around;
    const auto isMaximised = maximised.across || maximised.down;
    if (! isMaximised)
    {
        const auto smaller = hostFrame.has_value()
                             && (around->getTop() < hostFrame->getTop() || around->getLeft() < hostFrame->getLeft()
                                 || around->getBottom() < hostFrame->getBottom() || around->getRight() < hostFrame->getRight());
        // A host may wrap its window tightly round a larger editor before it adds its own margin
        // (Ardour does): a smaller frame counts once it has held a while, a larger one at once.
        smallerFrameLooks = smaller ? (around == smallerFrameSeen ? smallerFrameLooks + 1 : 1) : 0;
        smallerFrameSeen = smaller ? around : std::nullopt;
        if (smaller && smallerFrameLooks < looksForAFrameToHold)
            return;
        hostFrame = around;
    }

    const auto room = roomOnScreen (workArea, isMaximised ? *around : *hostFrame);
    if (room.isEmpty())
    {
        // Asked again at the next look, rather than kept for where the window stands.
        askWorkAreaAgain = true;
        return;
    }
    roomOnThisScreen = room;
    workAreaOfThisRoom = workArea;

    if (auto* constrainer = getConstrainer())
    {
        juce::ComponentBoundsConstrainer limits;
        setUpLimits (limits);
        const auto largest = WindowFit::largestWithin (limits, room.getWidth(), room.getHeight());
        if (constrainer->getMaximumWidth() != largest.getWidth() || constrainer->getMaximumHeight() != largest.getHeight())
            constrainer->setSizeLimits (minSize, minSize, largest.getWidth(), largest.getHeight());
    }
}

void OrvComponent::fitTheRoom()
{
    const auto fitted = [this]
    {
        juce::ComponentBoundsConstrainer limits;
        setUpLimits (limits);
        return WindowFit::largestWithin (limits, juce::jmin (getWidth(), roomOnThisScreen.getWidth()),
                                         juce::jmin (getHeight(), roomOnThisScreen.getHeight()));
    };
    const auto tooLarge = [this]
    { return ! roomOnThisScreen.isEmpty() && (getWidth() > roomOnThisScreen.getWidth() || getHeight() > roomOnThisScreen.getHeight()); };

    // The opening allowed for a host's frame it could not see yet: at the size it opened at, the
    // stored scale takes the room there is for it under the frame the host's window has, no more
    // and no less. Till the user or the host gives a size, it takes less where the host adds to its
    // frame after it has wrapped its window round the editor (Ardour its margin below) and the
    // frame holds, never more again: neither a host window still on its way to the editor's new
    // size nor a host that wraps tightly first and adds its margin later is followed back and
    // forth. Another screen ends it, for where the window stands is not the editor's business. A
    // size the host gave before it showed the editor stays, as far as the room allows. A host's
    // window still at the size it had when the editor last took one of its own has not followed
    // (a host that finds the size at its idle time, later than a frame needs to hold, or never):
    // what it reaches past the editor is the size the editor left, not the host's frame, and
    // taken for the frame it would take the editor down again at every hold, to a thumbnail.
    const auto first = roomOfTheOpening.isEmpty();
    const auto hostWindow = std::get<2> (placeAtLastLook);
    const auto hostFollowed = hostWindow.getWidth() != hostWindowLeftForOurOwn.getWidth()
                              || hostWindow.getHeight() != hostWindowLeftForOurOwn.getHeight();
    if (fittingTheOpening && ! roomOnThisScreen.isEmpty() && roomOnThisScreen != roomOfTheOpening
        && (first || (frameSeen == hostFrame && frameSeenLooks >= looksForAFrameToHold && hostFollowed)))
    {
        if (! first && workAreaOfThisRoom != workAreaOfTheOpening)
        {
            fittingTheOpening = false;
        }
        else if (getLocalBounds() == sizeAtOpening)
        {
            roomOfTheOpening = roomOnThisScreen;
            workAreaOfTheOpening = workAreaOfThisRoom;
            const auto stored = storedScale (properties->getSetting (properties->scaleKey, {}), OrvPropertiesBase::defaultScale);
            if (const auto size = openingSize (stored, roomOnThisScreen); size != getLocalBounds() && (first || size.getWidth() < getWidth()))
            {
                takeSizeOfOurOwn (size);
                sizeAtOpening = size;
            }
        }
        else
        {
            fittingTheOpening = false;
            if (tooLarge())
                takeSizeOfOurOwn (fitted());
        }
    }

    if (std::exchange (hostResized, false))
    {
        // A host that gives straight back the size the editor left keeps its window at that size
        // (a GTK window is no smaller than it was first laid out at, whatever the editor asks):
        // the size is the host's, neither its user's nor one to take down again, which would only
        // start the same exchange over, many times a second.
        if (std::exchange (sizeLeftForOurOwn, {}) == getLocalBounds())
            return;
        if (tooLarge())
            takeSizeOfOurOwn (fitted());
        keepScaleOfThisSize();
    }
}

void OrvComponent::takeSizeOfOurOwn (juce::Rectangle<int> size)
{
    sizeLeftForOurOwn = getLocalBounds();
    hostWindowLeftForOurOwn = std::get<2> (placeAtLastLook);
    setSizeKeepingStoredScale (size);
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
    shownByHost = shown;
    if (shown)
    {
        lookAtTheScreen();
        fitTheRoom();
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
