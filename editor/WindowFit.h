#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/*  How large an editor window may be: the sizes its constrainer allows (limits and aspect ratio)
    inside the room that a host's window or a screen leaves it.

    A host that resizes its window (a drag, a maximise) asks for the size that fits the room it
    has; a window of ours never comes out larger than that, or it would reach past the host's
    window and the screen with its bottom edge and resize corner.
*/
namespace WindowFit
{
// The largest size the constrainer allows that fits inside width x height, its height the width
// over the aspect ratio rounded to whole pixels; where none fits, the smallest it allows.
juce::Rectangle<int> largestWithin (const juce::ComponentBoundsConstrainer& constrainer, int width, int height);

// The part of the displays' area that windows may take, for a window at `where`: the display it
// lies on most (for an empty rectangle, the one holding its position; failing both, the first,
// the main display), less what the desktop's panels reserve (`desktopWorkArea`, the desktop's
// own work area, which spans every display; ignored when empty or beside the display).
juce::Rectangle<int> workAreaFor (juce::Rectangle<int> where, const juce::Array<juce::Rectangle<int>>& displays,
                                  juce::Rectangle<int> desktopWorkArea);

// The same on this machine's displays, in the desktop's logical pixels.
juce::Rectangle<int> workAreaFor (juce::Rectangle<int> where);

// Where a window that is about to open will most likely show: the host puts it near where the
// user works, on the display of the mouse pointer.
juce::Rectangle<int> workAreaForOpening();
} // namespace WindowFit
