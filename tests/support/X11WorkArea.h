#pragma once

// The screen as the window manager shares it out: its work area (the screen less what panels
// reserve), a panel that takes a strip of it as a taskbar does, and the frame the window manager
// puts around a host's window. Each on a connection of the test's own.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace workarea
{
struct Area
{
    int x = 0, y = 0, width = 0, height = 0;

    int right() const noexcept { return x + width; }
    int bottom() const noexcept { return y + height; }
    bool isEmpty() const noexcept { return width <= 0 || height <= 0; }
    bool contains (const Area& other) const noexcept
    {
        return other.x >= x && other.y >= y && other.right() <= right() && other.bottom() <= bottom();
    }
    std::string toString() const
    {
        return std::to_string (width) + "x" + std::to_string (height) + "+" + std::to_string (x) + "+" + std::to_string (y);
    }
};

class Connection
{
public:
    Connection() : display (XOpenDisplay (nullptr)) {}
    ~Connection()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }
    Connection (const Connection&) = delete;
    Connection& operator= (const Connection&) = delete;

    Display* const display;
};

inline Area screenArea()
{
    Connection c;
    if (c.display == nullptr)
        return {};
    const int screen = DefaultScreen (c.display);
    return { 0, 0, DisplayWidth (c.display, screen), DisplayHeight (c.display, screen) };
}

// The window manager's work area of the first desktop (_NET_WORKAREA), or the screen without one.
inline Area desktopWorkArea()
{
    Connection c;
    if (c.display == nullptr)
        return {};
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    Area area = screenArea();
    if (XGetWindowProperty (c.display, DefaultRootWindow (c.display), XInternAtom (c.display, "_NET_WORKAREA", 0), 0, 4, 0,
                            XA_CARDINAL, &type, &format, &count, &left, &data)
            == 0 // Success
        && data != nullptr && format == 32 && count >= 4)
    {
        const auto* values = reinterpret_cast<const long*> (data);
        area = { (int) values[0], (int) values[1], (int) values[2], (int) values[3] };
    }
    if (data != nullptr)
        XFree (data);
    return area;
}

// Where the window that holds `window` at the top (the window manager's frame, title bar and
// borders included) lies on the screen; empty if the window is gone.
inline Area outerFrame (unsigned long window)
{
    Connection c;
    if (c.display == nullptr || window == 0)
        return {};
    const auto root = DefaultRootWindow (c.display);
    ::Window current = window;
    for (int depth = 0; depth < 64; ++depth)
    {
        ::Window rootReturn = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (XQueryTree (c.display, current, &rootReturn, &parent, &children, &count) == 0)
            return {};
        if (children != nullptr)
            XFree (children);
        if (parent == root)
            break;
        current = parent;
    }
    XWindowAttributes attributes {};
    if (XGetWindowAttributes (c.display, current, &attributes) == 0)
        return {};
    return { attributes.x, attributes.y, attributes.width + 2 * attributes.border_width, attributes.height + 2 * attributes.border_width };
}

// Where a window lies on the screen, or an empty area if it is gone.
inline Area onScreen (unsigned long window)
{
    Connection c;
    XWindowAttributes attributes {};
    ::Window child = 0;
    int x = 0, y = 0;
    if (c.display == nullptr || window == 0 || XGetWindowAttributes (c.display, window, &attributes) == 0
        || ! XTranslateCoordinates (c.display, window, DefaultRootWindow (c.display), 0, 0, &x, &y, &child))
        return {};
    return { x, y, attributes.width, attributes.height };
}

// A panel along the bottom of the screen, as a taskbar: a dock window that reserves its height, so
// the window manager takes that strip off the work area. The work area comes back when it goes.
// Both wait (bounded) until the window manager has put the work area right.
class ScopedBottomPanel
{
public:
    explicit ScopedBottomPanel (int height)
    {
        if (display == nullptr)
            return;
        const auto screen = screenArea();
        const int s = DefaultScreen (display);
        window = XCreateSimpleWindow (display, RootWindow (display, s), 0, screen.height - height, (unsigned) screen.width,
                                      (unsigned) height, 0, BlackPixel (display, s), BlackPixel (display, s));
        // Where we put it: a window manager places a window that does not say so where it likes.
        XSizeHints hints {};
        hints.flags = USPosition | USSize;
        hints.x = 0;
        hints.y = screen.height - height;
        hints.width = screen.width;
        hints.height = height;
        XSetWMNormalHints (display, window, &hints);
        const Atom dock = XInternAtom (display, "_NET_WM_WINDOW_TYPE_DOCK", 0);
        XChangeProperty (display, window, XInternAtom (display, "_NET_WM_WINDOW_TYPE", 0), XA_ATOM, 32, PropModeReplace,
                         reinterpret_cast<const unsigned char*> (&dock), 1);
        const long strut[4] = { 0, 0, 0, height };
        XChangeProperty (display, window, XInternAtom (display, "_NET_WM_STRUT", 0), XA_CARDINAL, 32, PropModeReplace,
                         reinterpret_cast<const unsigned char*> (strut), 4);
        const long partial[12] = { 0, 0, 0, height, 0, 0, 0, 0, 0, 0, 0, screen.width - 1 };
        XChangeProperty (display, window, XInternAtom (display, "_NET_WM_STRUT_PARTIAL", 0), XA_CARDINAL, 32, PropModeReplace,
                         reinterpret_cast<const unsigned char*> (partial), 12);
        XMapWindow (display, window);
        XSync (display, 0);
        ready = waitForWorkAreaHeight (screen.height - height);
    }

    ~ScopedBottomPanel()
    {
        if (display == nullptr)
            return;
        if (window != 0)
        {
            XDestroyWindow (display, window);
            XSync (display, 0);
            waitForWorkAreaHeight (screenArea().height);
        }
        XCloseDisplay (display);
    }

    ScopedBottomPanel (const ScopedBottomPanel&) = delete;
    ScopedBottomPanel& operator= (const ScopedBottomPanel&) = delete;

    // Whether the window manager took the strip off the work area.
    bool isReady() const noexcept { return ready; }

private:
    static bool waitForWorkAreaHeight (int height)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (10);
        while (desktopWorkArea().height != height)
        {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        }
        return true;
    }

    Display* display = XOpenDisplay (nullptr);
    ::Window window = 0;
    bool ready = false;
};
// The work area the window manager announces, replaced for a while by one that makes no sense (a
// strip smaller than any window), as a property sent while a window maps: for every desktop, on
// the root window. The window manager's own comes back when it goes, and whenever the manager
// shares the screen out again.
class ScopedWorkAreaProperty
{
public:
    explicit ScopedWorkAreaProperty (const Area& area)
    {
        if (display == nullptr)
            return;
        workArea = XInternAtom (display, "_NET_WORKAREA", 0);
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, left = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty (display, DefaultRootWindow (display), workArea, 0, 1024, 0, XA_CARDINAL, &type, &format, &count, &left,
                                &data)
                == 0 // Success
            && data != nullptr && format == 32)
        {
            const auto* values = reinterpret_cast<const long*> (data);
            previous.assign (values, values + count);
        }
        if (data != nullptr)
            XFree (data);

        std::vector<long> replaced;
        for (size_t desktop = 0; desktop < std::max<size_t> (1, previous.size() / 4); ++desktop)
            replaced.insert (replaced.end(), { (long) area.x, (long) area.y, (long) area.width, (long) area.height });
        XChangeProperty (display, DefaultRootWindow (display), workArea, XA_CARDINAL, 32, PropModeReplace,
                         reinterpret_cast<const unsigned char*> (replaced.data()), (int) replaced.size());
        XSync (display, 0);
    }

    ~ScopedWorkAreaProperty() { restore(); }

    // The window manager's own work area back, now.
    void restore()
    {
        if (display == nullptr)
            return;
        if (! previous.empty())
            XChangeProperty (display, DefaultRootWindow (display), workArea, XA_CARDINAL, 32, PropModeReplace,
                             reinterpret_cast<const unsigned char*> (previous.data()), (int) previous.size());
        XSync (display, 0);
        XCloseDisplay (display);
        display = nullptr;
    }

    ScopedWorkAreaProperty (const ScopedWorkAreaProperty&) = delete;
    ScopedWorkAreaProperty& operator= (const ScopedWorkAreaProperty&) = delete;

private:
    Display* display = XOpenDisplay (nullptr);
    Atom workArea = 0;
    std::vector<long> previous;
};
} // namespace workarea

// Xlib's short macro names clash with names in the test framework.
#undef Bool
#undef Status
#undef None
#undef Success
#undef Always
#undef True
#undef False
#undef CurrentTime
