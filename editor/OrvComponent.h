#pragma once

#include "core/OrvMidiProcessorBase.h"
#include "editor/EmbeddedKeyboardFocus.h"
#include "editor/HostWindowWatch.h"
#include "uikit/OrvLookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <optional>
#include <tuple>
#include <utility>

class OrvCore;
class OrvProperties;
class OrvSubComponent;

/*  The editor window of one plug-in instance. Its single child, the content, is laid out once at
    the design size and scaled as a whole with a transform. The window keeps the design's aspect
    ratio where the host lets it; a window off that ratio shows the whole design, centred, with the
    background colour beside it. The scale the user last chose is remembered in the user settings
    from one opening to the next.

    Where the window stands is the host's and the window manager's business: the size never
    depends on it. What bounds the size is the work area of the screen the window is on, less what
    the host's window adds around the editor, so that the window fits whole once it is moved onto
    the screen; a smaller screen gets a smaller window for now, and a larger one the stored scale
    back. Only the user's sizes are stored: a drag on the corner, or a size the host gives while it
    shows the editor; not the sizes a host lays the editor out at before it shows it, nor one the
    editor takes to fit a screen.

    The editor keeps time by the processor's 20 ms tick and starts no timer of its own: every
    other tick it gives the content its 40 ms refresh and paints what that moved at once, so an
    editor with nothing moving wakes its process no more often than the tick does. While the host
    does not show the window (hidden, unmapped, covered, or not on screen yet) there is no refresh
    and nothing is painted, whatever asks for it, and the editor leaves the tick: a hidden editor
    costs what a closed one does. What could show it again wakes it (X says the window or one above
    it is mapped or uncovered, a component of the chain becomes visible, the window changes), the
    next tick looks, and the whole editor is painted when it shows.
*/
class OrvComponent : public juce::AudioProcessorEditor,
                     private IProcessorTickListener
{
public:
    explicit OrvComponent (OrvCore& processor);
    ~OrvComponent() override;

    void resized() override;
    void paint (juce::Graphics& g) override;
    void parentHierarchyChanged() override;

    OrvSubComponent& getContent() noexcept { return *content; }
    OrvLookAndFeel& getOrvLookAndFeel() noexcept { return lookAndFeel; }

    static constexpr int designWidth = 1314;
    static constexpr int designHeight = 1000;
    static constexpr float minScale = 0.1f;
    static constexpr float maxScale = 6.0f;
    static constexpr int minSize = 100;
    static constexpr int maxSize = 2000;
    static constexpr float widthToScale = 1.0f / 1314.0f;
    static constexpr float heightToScale = 1.0f / 1000.0f;
    static constexpr float aspectRatio = 1.314f;
    // The content's refresh comes with every this many of the processor's ticks (40 ms).
    static constexpr int ticksPerRefresh = 2;

    // The scale the user settings give for the next opening: a missing key or a text that is not
    // a number gives the default, anything else is limited to the scale range.
    static float storedScale (const juce::String& text, float defaultScale);

    // The scale the design shows at in a window of this size: the largest at which all of it
    // fits. A host that does not ask for our constraints may give any size.
    static float shownScale (int width, int height);

    // Where the design lies in such a window: centred, whole pixels.
    static juce::Rectangle<int> shownArea (int width, int height);

    // Room a host's window takes around the editor on the screen (the window manager's title bar
    // and borders, a host's own bar above the plug-in), allowed for before the window shows.
    static constexpr int hostFrameWidthAllowance = 16;
    static constexpr int hostFrameHeightAllowance = 64;

    // The opening size for a scale: the design times the scale, kept within the size limits at
    // the design's aspect ratio, and within `room` when it is given: the largest size that fits.
    static juce::Rectangle<int> openingSize (float scale, juce::Rectangle<int> room = {});

    // The room an editor may take on a screen's work area before its host's window is seen; empty
    // where the area could not hold even the smallest editor (no area, or one that makes no sense).
    static juce::Rectangle<int> roomForOpening (juce::Rectangle<int> workArea);

    // What a host's window adds around the editor on the screen, from where the editor's window,
    // the outermost window above it (the window manager's frame, title bar and borders included)
    // and the window just inside that (the host's own; empty where there is none) lie: above and
    // left of the editor, all the frame holds there (the title bar, a host's bar); below and right,
    // what the frame reaches past the editor. Along a side where the host's window does not say
    // what it adds (maximised, it is larger than the editor; not yet wrapped round a larger editor
    // or cut down to the screen, it is smaller), only the frame's own edge beyond the host's
    // window counts. Nothing for a look that makes no sense: a frame smaller than the editor.
    static std::optional<juce::BorderSize<int>> hostFrameAround (juce::Rectangle<int> editor, juce::Rectangle<int> frame,
                                                                 juce::Rectangle<int> inner, bool edgeOnlyAcross, bool edgeOnlyDown);

    // The most the editor may take on a screen with this work area, so that its host's window,
    // moved onto the screen, fits whole: the work area's size less the host's frame, wherever the
    // window stands. Empty where that makes no sense (no work area, or no room for even the
    // smallest editor).
    static juce::Rectangle<int> roomOnScreen (juce::Rectangle<int> workArea, juce::BorderSize<int> hostFrame);

    // Looks again at the work area of the screen the editor's window is on, for a host that is
    // about to ask for a size: the constrainer's largest size is the room there.
    void limitToScreen();

    // The editor's size limits and aspect ratio.
    static void setUpLimits (juce::ComponentBoundsConstrainer& constrainer);

private:
    class PaintGate;
    class ShowingWatch;

    void processorTicked() override;
    // Whether the host shows the editor now; what each tick asks first.
    bool isShownByHost();
    // Back on the tick, whose next call looks whether the editor shows.
    void wakeUp();
    void rest();
    // Which screen the window is on and what its host's window adds around it, once X tells of a
    // place that holds from one look to the next with the editor's window at the editor's size:
    // the room on that screen, and the constrainer's largest size within it.
    void lookAtTheScreen();
    // Where the editor is larger than the room on its screen (it opened at a scale stored on a
    // larger screen, under a host's frame larger than allowed for, or a host asked for more), it
    // takes the largest size that fits; once the host's frame is known, an opening reduced for
    // the frame allowed for takes the room the stored scale has.
    void fitTheRoom();
    // Where the editor's window, its host's outermost window and the window just inside that lie
    // on the screen, and the work area there, in the editor's pixels; false while X has not said.
    bool placeOnScreen (juce::Rectangle<int>& editor, juce::Rectangle<int>& frame, juce::Rectangle<int>& inner, juce::Rectangle<int>& workArea);
    void setSizeKeepingStoredScale (juce::Rectangle<int> size);
    // A size the editor takes to fit the screen once its host's window shows.
    void takeSizeOfOurOwn (juce::Rectangle<int> size);
    // The user's size becomes the scale of the next opening, unless the stored scale gives this
    // very size on this screen already (a larger scale, stored on a larger screen, stays).
    void keepScaleOfThisSize();
    bool isResizedByTheCorner() const;

    // While any editor of this module is open, one shared look-and-feel is the process default:
    // fonts resolve through the default look-and-feel, so closing one editor must not drop the
    // others back to the system faces.
    struct SharedDefaultLookAndFeel
    {
        SharedDefaultLookAndFeel();
        ~SharedDefaultLookAndFeel();
        OrvLookAndFeel lookAndFeel;
    };

    OrvCore& core;
    OrvProperties* properties = nullptr;
    juce::SharedResourcePointer<SharedDefaultLookAndFeel> sharedDefault;
    OrvLookAndFeel lookAndFeel;
    std::unique_ptr<OrvSubComponent> content;
    // Declared after the content, so it stops listening before the content goes.
    EmbeddedKeyboardFocus keyboardFocus { *this };
    HostWindowWatch windowWatch;
    std::unique_ptr<ShowingWatch> showingWatch;
    PaintGate* paintGate = nullptr; // owned by the component, as its cached image
    int ticksToRefresh = 0;
    // While set, a size change is ours, to fit a screen, not a scale the user chose.
    bool keepStoredScale = false;
    // Whether the host showed the editor at the last tick: a size it gives meanwhile is its user's.
    bool shownByHost = false;
    // A size the host gave while it showed the editor, to be looked at on the next tick.
    bool hostResized = false;
    // The size the editor had before it last took one of its own, till the host's next size.
    juce::Rectangle<int> sizeLeftForOurOwn;
    // The size of the host's window round the editor when the editor last took a size of its own:
    // till the host's window has another, it has not followed, and what it adds tells nothing.
    juce::Rectangle<int> hostWindowLeftForOurOwn;
    // Till the host or the user first gives a size of their own, or the window is on another screen.
    bool fittingTheOpening = true;
    // The size the opening took last, and the room and the work area it took it in.
    juce::Rectangle<int> sizeAtOpening, roomOfTheOpening, workAreaOfTheOpening;
    // The room on the screen the window is on, from the last look that made sense (empty before),
    // and that screen's work area.
    juce::Rectangle<int> roomOnThisScreen, workAreaOfThisRoom;
    // What the host's window adds around the editor, from the last look at a host window wrapped
    // round the editor; until then, what the first look that made sense could tell.
    std::optional<juce::BorderSize<int>> hostFrame;
    // A smaller frame than that, and how many looks in a row have found it.
    std::optional<juce::BorderSize<int>> smallerFrameSeen;
    int smallerFrameLooks = 0;
    // What the host's window added at the last look that counted, and how many such looks in a row
    // found it: a frame that held that long is the host's, not a window on its way to a new size.
    std::optional<juce::BorderSize<int>> frameSeen;
    int frameSeenLooks = 0;
    static constexpr int looksForAFrameToHold = 25;
    // Where the window stood at the last look: editor, frame, the window inside it, work area.
    std::tuple<juce::Rectangle<int>, juce::Rectangle<int>, juce::Rectangle<int>, juce::Rectangle<int>> placeAtLastLook;
    // The host's outermost window where the work area was last asked, and the answer.
    std::pair<juce::Rectangle<int>, juce::Rectangle<int>> workAreaAsked;
    bool askWorkAreaAgain = true;
    bool resting = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvComponent)
};
