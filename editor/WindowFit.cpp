// JUCE's X declarations and its loader of the X library: the module links no X library itself.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "editor/WindowFit.h"

#include <cmath>
#include <cstdint>

juce::Rectangle<int> WindowFit::largestWithin (const juce::ComponentBoundsConstrainer& constrainer, int width, int height)
{
    const auto minWidth = constrainer.getMinimumWidth();
    const auto maxWidth = juce::jmax (minWidth, constrainer.getMaximumWidth());
    const auto minHeight = constrainer.getMinimumHeight();
    const auto maxHeight = juce::jmax (minHeight, constrainer.getMaximumHeight());
    const auto aspect = constrainer.getFixedAspectRatio();

    if (aspect <= 0.0)
        return { juce::jlimit (minWidth, maxWidth, width), juce::jlimit (minHeight, maxHeight, height) };

    const auto heightFor = [aspect] (int w) { return juce::roundToInt ((double) w / aspect); };

    // The narrowest width whose height is within the limits. A first guess, then whole pixels,
    // since the height is rounded.
    auto smallest = juce::jlimit (minWidth, maxWidth, (int) std::ceil (((double) minHeight - 0.5) * aspect));
    while (smallest > minWidth && heightFor (smallest - 1) >= minHeight)
        --smallest;
    while (smallest < maxWidth && heightFor (smallest) < minHeight)
        ++smallest;

    const auto roomWidth = juce::jmin (width, maxWidth);
    const auto roomHeight = juce::jmin (height, maxHeight);
    if (roomWidth < smallest || heightFor (smallest) > roomHeight)
        return { smallest, heightFor (smallest) };

    auto w = (int) juce::jmin ((double) roomWidth, std::floor (((double) roomHeight + 0.5) * aspect));
    w = juce::jmax (w, smallest);
    while (w > smallest && heightFor (w) > roomHeight)
        --w;
    while (w < roomWidth && heightFor (w + 1) <= roomHeight)
        ++w;
    return { w, heightFor (w) };
}

juce::Rectangle<int> WindowFit::workAreaFor (juce::Rectangle<int> where, const juce::Array<juce::Rectangle<int>>& displays,
                                             juce::Rectangle<int> desktopWorkArea)
{
    if (displays.isEmpty())
        return desktopWorkArea;

    const juce::Rectangle<int>* chosen = nullptr;
    int64_t mostOverlap = 0;
    for (const auto& display : displays)
    {
        const auto overlap = display.getIntersection (where);
        const auto size = (int64_t) overlap.getWidth() * (int64_t) overlap.getHeight();
        if (size > mostOverlap)
        {
            mostOverlap = size;
            chosen = &display;
        }
    }
    for (const auto& display : displays)
        if (chosen == nullptr && display.contains (where.getPosition()))
            chosen = &display;
    if (chosen == nullptr)
        chosen = &displays.getReference (0);

    // The desktop's work area spans all displays; on the display chosen, what is left of it there.
    const auto inside = chosen->getIntersection (desktopWorkArea);
    return inside.isEmpty() ? *chosen : inside;
}

namespace
{
// The desktop's work area as its window manager keeps it (_NET_WORKAREA, for the current
// desktop): JUCE takes a display's whole area on Linux, panels included. Empty where there is none.
juce::Rectangle<int> desktopWorkArea()
{
#if JUCE_LINUX || JUCE_BSD
    auto* windowSystem = juce::XWindowSystem::getInstance();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    if (display == nullptr)
        return {};

    using namespace juce::XWindowSystemUtilities;
    const ScopedXLock lock;
    auto* x = juce::X11Symbols::getInstance();
    const auto root = x->xDefaultRootWindow (display);
    const auto workAreaAtom = Atoms::getIfExists (display, "_NET_WORKAREA");
    if (workAreaAtom == None)
        return {};

    long desktop = 0;
    if (const auto currentAtom = Atoms::getIfExists (display, "_NET_CURRENT_DESKTOP"); currentAtom != None)
    {
        const GetXProperty current (display, root, currentAtom, 0, 1, false, XA_CARDINAL);
        if (current.success && current.actualFormat == 32 && current.numItems == 1)
            desktop = *reinterpret_cast<const long*> (current.data);
    }

    // Four cardinals a desktop: x, y, width, height.
    const GetXProperty workArea (display, root, workAreaAtom, desktop * 4, 4, false, XA_CARDINAL);
    if (! workArea.success || workArea.actualFormat != 32 || workArea.numItems < 4)
        return {};
    const auto* values = reinterpret_cast<const long*> (workArea.data);
    const juce::Rectangle<int> physical ((int) values[0], (int) values[1], (int) values[2], (int) values[3]);
    return juce::Desktop::getInstance().getDisplays().physicalToLogical (physical);
#else
    return {};
#endif
}
} // namespace

juce::Rectangle<int> WindowFit::workAreaFor (juce::Rectangle<int> where)
{
    juce::Array<juce::Rectangle<int>> areas;
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    // The main display first: it stands in where no display holds the window.
    if (const auto* main = displays.getPrimaryDisplay())
        areas.add (main->userArea);
    for (const auto& display : displays.displays)
        if (! display.isMain)
            areas.add (display.userArea);
    return workAreaFor (where, areas, desktopWorkArea());
}

juce::Rectangle<int> WindowFit::workAreaForOpening()
{
    const auto pointer = juce::Desktop::getMousePosition();
    return workAreaFor ({ pointer.x, pointer.y, 0, 0 });
}
