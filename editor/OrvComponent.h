#pragma once

#include "core/OrvMidiProcessorBase.h"
#include "editor/EmbeddedKeyboardFocus.h"
#include "editor/HostWindowWatch.h"
#include "uikit/OrvLookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <tuple>

class OrvCore;
class OrvProperties;
class OrvSubComponent;

/*  The editor window of one plug-in instance. Its single child, the content, is laid out once at
    the design size and scaled as a whole with a transform. The window keeps the design's aspect
    ratio where the host lets it; a window off that ratio shows the whole design, centred, with the
    background colour beside it. The scale shown is remembered in the user settings from one
    opening to the next.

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

    // The room an editor may take on a screen's work area before its host's window is seen.
    static juce::Rectangle<int> roomForOpening (juce::Rectangle<int> workArea);

    // The room an editor shown at `editor` on the screen has in the work area: from where it stands
    // to the area's right and bottom edges, less what the window manager's frame around its host's
    // window (`frame`, title bar and borders included) has beside and below the window inside it
    // (`inner`, the host's own; empty for the editor itself), and never more than the area leaves
    // beside the part of that frame above and left of the editor. A host's window may be larger
    // than the editor (maximised, say), so only the frame's edges count below and beside it. A
    // window that does not move as it grows (a host that resizes without moving, a drag on the
    // corner) shows whole within this room. Zero or less where the window stands past the area's
    // edge. Rectangles in the same pixels as the editor's size.
    static juce::Rectangle<int> roomWhereItStands (juce::Rectangle<int> editor, juce::Rectangle<int> frame, juce::Rectangle<int> workArea,
                                                   juce::Rectangle<int> inner = {});

    // The size the editor takes so that it shows whole in that room: smaller where it would reach
    // past it, never larger.
    static juce::Rectangle<int> sizeToFit (juce::Rectangle<int> editor, juce::Rectangle<int> frame, juce::Rectangle<int> workArea,
                                           juce::Rectangle<int> inner = {});

    // The largest size the constrainer lets the editor take: the size limits within the room where
    // its window stands now, as far as that is known. The editor keeps it up to date while it shows;
    // a host that is about to ask for a size calls this first, so that a move just made counts.
    void limitToRoom();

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
    // Once the host shows the window at a new size (the editor opened, or the host or the user
    // resized it), its place is known: where the window reaches past the work area of its screen,
    // the editor takes the size that fits the room where it stands.
    void fitShownWindow();
    // limitToRoom with the work area as last asked, unless the host's window went elsewhere.
    void limitToRoomWhereItStands();
    // Where the editor's window, its host's outermost window and the window just inside that lie
    // on the screen, and the work area there, in the editor's pixels; false while X has not said.
    bool placeOnScreen (juce::Rectangle<int>& editor, juce::Rectangle<int>& frame, juce::Rectangle<int>& inner, juce::Rectangle<int>& workArea);
    void setSizeKeepingStoredScale (juce::Rectangle<int> size);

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
    // The size we last took to fit the screen, and the stored scale's text we found.
    juce::Rectangle<int> sizeChosenToFit;
    juce::String scaleTextAtOpening;
    // Ticks left, once shown, to see the host's window whole at the editor's size and fit it: after
    // the opening and after every resize, while the host moves or sizes its window to follow.
    int fitTicksLeft = fitTicks;
    static constexpr int fitTicks = 100;
    juce::Rectangle<int> frameAtLastFit;
    // Where the window stood at the last look: editor, frame, the window inside it, work area.
    std::tuple<juce::Rectangle<int>, juce::Rectangle<int>, juce::Rectangle<int>, juce::Rectangle<int>> placeAtLastLook;
    // The host's outermost window where the work area was last asked, and the answer.
    std::pair<juce::Rectangle<int>, juce::Rectangle<int>> workAreaAsked;
    bool askWorkAreaAgain = true;
    // Till the host or the user first gives the editor a size of their own.
    bool fittingTheOpening = true;
    bool resting = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvComponent)
};
