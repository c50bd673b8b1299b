#pragma once

// What a person does with a window on the X display: look at it and move the pointer over it.
// The grab reads the pixels back from the X server, so it shows what the plug-in really drew into
// its own (embedded) window; the pointer goes through XTest, as if from a real mouse.

#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <functional>

namespace x11test
{
// One connection of the test's own, apart from the framework's.
inline Display* display()
{
    static Display* d = XOpenDisplay (nullptr);
    return d;
}

// Xlib's error handler is one per process, shared by the host's and the plug-in's copies of the
// framework, which each install theirs and put back what they found when they shut down; when the
// plug-in's copy started first it puts back Xlib's default handler, which ends the process on any
// error (a property read of a window that just went away, say). Hosts run with a handler that
// carries on: so do the tests. The errors are counted for tests that want to see none.
inline int& xErrorCount()
{
    static int count = 0;
    return count;
}

inline int forgivingErrorHandler (Display*, XErrorEvent*)
{
    ++xErrorCount();
    return 0;
}

inline void keepForgivingErrorHandler()
{
    const auto previous = XSetErrorHandler (forgivingErrorHandler);
    juce::ignoreUnused (previous);
}

inline ::Window windowOf (juce::Component& topLevel)
{
    if (auto* peer = topLevel.getPeer())
        return (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();
    return 0;
}

// A region of an X window (a 24-bit true-colour visual, as Xvfb's) as an image.
inline juce::Image readImage (::Window window, juce::Rectangle<int> region)
{
    auto* xImage = XGetImage (display(), window, region.getX(), region.getY(), (unsigned) region.getWidth(), (unsigned) region.getHeight(),
                              AllPlanes, ZPixmap);
    if (xImage == nullptr)
        return {};

    juce::Image image (juce::Image::RGB, region.getWidth(), region.getHeight(), false);
    {
        juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < region.getHeight(); ++y)
            for (int x = 0; x < region.getWidth(); ++x)
            {
                const auto p = XGetPixel (xImage, x, y);
                pixels.setPixelColour (x, y, juce::Colour ((juce::uint8) ((p >> 16) & 0xff), (juce::uint8) ((p >> 8) & 0xff), (juce::uint8) (p & 0xff)));
            }
    }
    XDestroyImage (xImage);
    return image;
}

// The window's pixels (or a region of them) as the X server holds them, inferiors included; a
// null image when the window is not viewable.
inline juce::Image grab (juce::Component& topLevel, juce::Rectangle<int> region = {})
{
    auto* d = display();
    const auto window = windowOf (topLevel);
    if (d == nullptr || window == 0)
        return {};

    XSync (d, False);
    XWindowAttributes attributes {};
    if (XGetWindowAttributes (d, window, &attributes) == 0 || attributes.map_state != IsViewable)
        return {};

    const juce::Rectangle<int> whole (attributes.width, attributes.height);
    region = region.isEmpty() ? whole : region.getIntersection (whole);
    if (region.isEmpty())
        return {};
    return readImage (window, region);
}

// A region of the whole screen, whatever windows lie there (menus are windows of their own).
inline juce::Image grabScreen (juce::Rectangle<int> region)
{
    auto* d = display();
    if (d == nullptr)
        return {};
    XSync (d, False);
    return readImage (DefaultRootWindow (d), region);
}

// A key pressed and released, as typed.
inline void key (unsigned long keySym)
{
    auto* d = display();
    const auto code = XKeysymToKeycode (d, keySym);
    XTestFakeKeyEvent (d, code, True, CurrentTime);
    XTestFakeKeyEvent (d, code, False, CurrentTime);
    XFlush (d);
}

// Pumps the message loop until the condition holds or the time is up; returns the condition.
inline bool waitFor (const std::function<bool()>& condition, int timeoutMs, const std::function<void (int)>& pump)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    keepForgivingErrorHandler();
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        pump (20);
        keepForgivingErrorHandler();
    }
    return true;
}

inline void movePointer (juce::Point<int> screen)
{
    auto* d = display();
    XTestFakeMotionEvent (d, -1, screen.x, screen.y, CurrentTime);
    XFlush (d);
}

inline void button (bool down)
{
    auto* d = display();
    XTestFakeButtonEvent (d, 1, down ? True : False, CurrentTime);
    XFlush (d);
}

// A press at one point, a drag in steps to the other, a release, pumping between the steps so the
// window sees every move.
inline void drag (juce::Point<int> from, juce::Point<int> to, const std::function<void (int)>& pump, int steps = 12)
{
    movePointer (from);
    pump (40);
    button (true);
    pump (40);
    for (int i = 1; i <= steps; ++i)
    {
        movePointer (from + (to - from) * i / steps);
        pump (25);
    }
    button (false);
    pump (60);
}

// The X window's position on the screen (its top-left corner).
inline juce::Point<int> screenOrigin (juce::Component& topLevel)
{
    auto* d = display();
    int x = 0, y = 0;
    ::Window child {};
    XTranslateCoordinates (d, windowOf (topLevel), DefaultRootWindow (d), 0, 0, &x, &y, &child);
    return { x, y };
}
} // namespace x11test

// Xlib's short macro names clash with names in test frameworks and the framework's code.
#undef Bool
#undef Status
#undef None
#undef Success
#undef Always
#undef KeyPress
#undef KeyRelease
#undef FocusIn
#undef FocusOut
#undef Expose
#undef Complex
#undef CurrentTime
#undef True
#undef False
