#pragma once

// What the tests of a hosted editor in a window of the test's own share: the message loop run as a
// host runs it, and pictures for people.

#include "support/MessagePump.h"
#include "support/PixelCounts.h"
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
    return pixelcount::lightGreyPixels (image.getWidth(), image.getHeight(), region.getX(), region.getY(), region.getWidth(),
                                        region.getHeight(), [&] (int x, int y) { return image.getPixelAt (x, y).getARGB() & 0xffffffu; });
}

// How many colours the picture shows, counted up to 64.
inline int distinctColours (const juce::Image& image)
{
    return pixelcount::distinctColours (image.getWidth(), image.getHeight(),
                                        [&] (int x, int y) { return image.getPixelAt (x, y).getARGB() & 0xffffffu; });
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
