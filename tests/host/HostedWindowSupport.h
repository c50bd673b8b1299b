#pragma once

// What the tests of a hosted editor in a window of the test's own share: the message loop run as a
// host runs it, and pictures for people.

#include "support/MessagePump.h"
#include "support/X11Desktop.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

// The host's message loop for a while. The plug-in's copy of the framework may put Xlib's
// process-ending error handler back at any turn of the loop: the forgiving one goes back in place
// on both sides of it.
inline void pump (int ms)
{
    x11test::keepForgivingErrorHandler();
    pumpMessages (ms);
    x11test::keepForgivingErrorHandler();
}

// Light grey pixels of a region, as the title and the section titles are drawn in the default
// palette.
inline int lightPixels (const juce::Image& image, juce::Rectangle<int> region)
{
    int n = 0;
    region = region.getIntersection (image.getBounds());
    for (int y = region.getY(); y < region.getBottom(); ++y)
        for (int x = region.getX(); x < region.getRight(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            n += p.getRed() > 140 && std::abs (p.getRed() - p.getBlue()) < 30 && std::abs (p.getRed() - p.getGreen()) < 30 ? 1 : 0;
        }
    return n;
}

// A picture for people to look at, in the screenshot folder.
inline void writeScreenshot (const juce::Image& image, const juce::String& name)
{
    const juce::File folder (ORV_SCREENSHOT_DIR);
    folder.createDirectory();
    const auto file = folder.getChildFile (name);
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (out.openedOk())
        juce::PNGImageFormat().writeImageToStream (image, out);
}
