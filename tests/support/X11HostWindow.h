#pragma once

// The window a host gives a plug-in's editor to embed itself in (CLAP's set_parent, VST2's
// effEditOpen, VST3's IPlugView::attached): a plain top-level X11 window on the display, made with
// Xlib on a connection of the test's own. The grab reads the pixels back from the X
// server, the embedded editor's window included; the pointer goes through XTest, as a real mouse.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <png.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct X11Grab
{
    int width = 0, height = 0;
    std::vector<uint32_t> rgb; // 0xRRGGBB, row by row

    bool isValid() const noexcept { return width > 0 && height > 0; }
    uint32_t at (int x, int y) const { return rgb[(size_t) y * (size_t) width + (size_t) x]; }

    bool writePng (const std::string& path) const
    {
        if (! isValid())
            return false;

        FILE* file = std::fopen (path.c_str(), "wb");

        if (file == nullptr)
            return false;

        auto* png = png_create_write_struct (PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        auto* info = png != nullptr ? png_create_info_struct (png) : nullptr;
        bool ok = false;

        if (info != nullptr && setjmp (png_jmpbuf (png)) == 0)
        {
            png_init_io (png, file);
            png_set_IHDR (png, info, (png_uint_32) width, (png_uint_32) height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                          PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
            png_write_info (png, info);
            std::vector<png_byte> row ((size_t) width * 3);

            for (int y = 0; y < height; ++y)
            {
                for (int x = 0; x < width; ++x)
                {
                    const auto p = at (x, y);
                    row[(size_t) x * 3] = (png_byte) (p >> 16);
                    row[(size_t) x * 3 + 1] = (png_byte) (p >> 8);
                    row[(size_t) x * 3 + 2] = (png_byte) p;
                }

                png_write_row (png, row.data());
            }

            png_write_end (png, nullptr);
            ok = true;
        }

        png_destroy_write_struct (&png, info != nullptr ? &info : nullptr);
        std::fclose (file);
        return ok;
    }
};

// Xlib's error handler is one per process, and it hears the errors of every connection, the
// plug-in's own among them. Xlib's default ends the process on any error (a property read of a
// window that just went away, say), and so do GTK hosts. This host carries on after them, counts
// them and keeps the first few since the count was last reset, for tests that want to see none.
// The connections the host opened itself are known (HostDisplays): an error on one of them is the
// host's own, and reaching its handler is right; any other is the plug-in's, and must not.
inline std::atomic<int>& hostXErrors()
{
    static std::atomic<int> count { 0 };
    return count;
}

// Errors of the plug-in's connections that reached a handler of the host's, and the host's own.
inline std::atomic<int>& pluginXErrorsAtHost()
{
    static std::atomic<int> count { 0 };
    return count;
}

inline std::atomic<int>& hostOwnXErrors()
{
    static std::atomic<int> count { 0 };
    return count;
}

// The host's own connections, as a fixed set of slots that a handler reads on any thread.
class HostDisplays
{
public:
    void add (Display* display)
    {
        for (auto& slot : slots)
        {
            Display* empty = nullptr;
            if (slot.compare_exchange_strong (empty, display))
                return;
        }
    }

    void remove (Display* display)
    {
        for (auto& slot : slots)
        {
            Display* expected = display;
            if (slot.compare_exchange_strong (expected, nullptr))
                return;
        }
    }

    bool contains (Display* display) const
    {
        return std::any_of (slots.begin(), slots.end(), [display] (const auto& slot) { return slot.load() == display; });
    }

private:
    std::array<std::atomic<Display*>, 64> slots {};
};

inline HostDisplays& hostDisplays()
{
    static HostDisplays displays;
    return displays;
}

struct HostXErrorRecord
{
    int requestCode = 0, errorCode = 0;
    unsigned long resource = 0;
    bool plugins = false;
};

inline std::array<HostXErrorRecord, 8>& lastHostXErrors()
{
    static std::array<HostXErrorRecord, 8> records {};
    return records;
}

// The errors kept, as "request 20 error 3 on 0x1a00005, ..."; the request codes are X's (20 is
// GetProperty, 4 DestroyWindow, 10 UnmapWindow, 15 QueryTree), the error codes too (3 BadWindow).
inline std::string describeHostXErrors()
{
    std::string text;
    const int count = std::min<int> (hostXErrors().load(), (int) lastHostXErrors().size());

    for (int i = 0; i < count; ++i)
    {
        const auto& r = lastHostXErrors()[(size_t) i];
        char line[128];
        std::snprintf (line, sizeof (line), "%srequest %d error %d on 0x%lx%s", text.empty() ? "" : ", ", r.requestCode, r.errorCode,
                       r.resource, r.plugins ? " (the plug-in's)" : " (the host's own)");
        text += line;
    }

    return text;
}

// What every handler of the host's does with an error it hears.
inline void countHostXError (Display* display, XErrorEvent* event)
{
    const bool plugins = ! hostDisplays().contains (display);
    ++(plugins ? pluginXErrorsAtHost() : hostOwnXErrors());
    const int index = hostXErrors()++;

    if (event != nullptr && index >= 0 && index < (int) lastHostXErrors().size())
        lastHostXErrors()[(size_t) index] = { (int) event->request_code, (int) event->error_code, event->resourceid, plugins };
}

inline int hostForgivingXErrorHandler (Display* display, XErrorEvent* event)
{
    countHostXError (display, event);
    return 0;
}

inline void resetHostXErrors()
{
    hostXErrors() = 0;
    pluginXErrorsAtHost() = 0;
    hostOwnXErrors() = 0;
}

// A connection of the host's own, known as such to its handlers.
inline Display* openHostDisplay()
{
    Display* display = XOpenDisplay (nullptr);
    if (display != nullptr)
        hostDisplays().add (display);
    return display;
}

inline void closeHostDisplay (Display* display)
{
    if (display == nullptr)
        return;
    XCloseDisplay (display);
    hostDisplays().remove (display);
}

// A request of the host's own that fails: a window id the host never made (the next its connection
// would hand out) mapped. The host's handler hears it.
inline void makeAHostRequestFail (Display* display)
{
    XMapWindow (display, (::Window) XAllocID (display));
    XSync (display, 0);
}

// JUCE's window system watches the root window's children: another program's window coming, going
// or moving on the shared display wakes it too. The same events, counted on a connection of the
// test's own, are what the plug-in may wake for besides its own.
class RootWindowEvents
{
public:
    RootWindowEvents() : display (openHostDisplay())
    {
        XSelectInput (display, DefaultRootWindow (display), SubstructureNotifyMask);
        XSync (display, 0);
    }

    ~RootWindowEvents() { closeHostDisplay (display); }

    RootWindowEvents (const RootWindowEvents&) = delete;
    RootWindowEvents& operator= (const RootWindowEvents&) = delete;

    int count()
    {
        XSync (display, 0);
        for (XEvent event; XPending (display) > 0; ++seen)
            XNextEvent (display, &event);
        return seen;
    }

private:
    Display* display;
    int seen = 0;
};

class X11HostWindow
{
public:
    // A window of width x height for the plug-in; with a bar, the host's own strip of that height
    // above it, in the same top-level window, as DAWs put their preset and bypass controls there.
    X11HostWindow (int width, int height, const char* title, int barHeight = 0) : bar (barHeight)
    {
        XSetErrorHandler (hostForgivingXErrorHandler);
        display = openHostDisplay();

        if (display == nullptr)
            return;

        const int screen = DefaultScreen (display);
        window = XCreateSimpleWindow (display, RootWindow (display, screen), 40, 40, (unsigned) width, (unsigned) (height + bar), 0,
                                      BlackPixel (display, screen), BlackPixel (display, screen));
        XStoreName (display, window, title);
        XSelectInput (display, window, StructureNotifyMask);
        embedding = window;

        if (bar > 0)
        {
            embedding = XCreateSimpleWindow (display, window, 0, bar, (unsigned) width, (unsigned) height, 0, BlackPixel (display, screen),
                                             WhitePixel (display, screen));
            XMapWindow (display, embedding);
        }

        XMapWindow (display, window);
        // The plug-in makes its window inside ours on a connection of its own: ours must exist at
        // the server before we hand out its id.
        XSync (display, False);
    }

    ~X11HostWindow()
    {
        if (display == nullptr)
            return;

        destroy();
        closeHostDisplay (display);
    }

    X11HostWindow (const X11HostWindow&) = delete;
    X11HostWindow& operator= (const X11HostWindow&) = delete;

    bool isOpen() const noexcept { return window != 0; }

    // As a host closes its own window: the server destroys the plug-in's window inside it too. The
    // host waits until the server has done it, as a host that goes on to other X work does.
    void destroy()
    {
        if (display == nullptr || window == 0)
            return;

        XDestroyWindow (display, window);
        window = 0;
        embedding = 0;
        XSync (display, False);
    }

    // The windows on the screen's root that are shown: the window manager's frames and the
    // windows that bypass it, as a plug-in's menus do.
    int shownTopLevelWindows()
    {
        ::Window root = 0, parent = 0;
        ::Window* children = nullptr;
        unsigned count = 0;
        int shown = 0;

        if (display != nullptr && XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) != 0)
        {
            for (unsigned i = 0; i < count; ++i)
            {
                XWindowAttributes attributes {};
                if (XGetWindowAttributes (display, children[i], &attributes) != 0 && attributes.map_state == IsViewable)
                    ++shown;
            }
        }

        if (children != nullptr)
            XFree (children);

        return shown;
    }
    // The window the plug-in embeds itself in, and the host's top-level window around it.
    unsigned long id() const noexcept { return embedding; }
    unsigned long topLevel() const noexcept { return window; }

    // A message of the XEmbed protocol, as a host's embedding widget (GTK's socket) sends them to
    // the window embedded in it: 0 EMBEDDED_NOTIFY (data1 the embedder), 1 WINDOW_ACTIVATE,
    // 2 WINDOW_DEACTIVATE, 4 FOCUS_IN, 5 FOCUS_OUT.
    void sendXEmbed (unsigned long target, long message, long detail = 0, long data1 = 0)
    {
        if (display == nullptr || target == 0)
            return;

        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = target;
        event.xclient.message_type = XInternAtom (display, "_XEMBED", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = CurrentTime;
        event.xclient.data.l[1] = message;
        event.xclient.data.l[2] = detail;
        event.xclient.data.l[3] = data1;
        XSendEvent (display, target, False, NoEventMask, &event);
        XFlush (display);
    }

    // A request of the host's own that fails, on this window's connection.
    void makeARequestFail()
    {
        if (display != nullptr)
            makeAHostRequestFail (display);
    }

    // The host's own events (mapping, configuration) are only read off the connection.
    void drainEvents()
    {
        while (display != nullptr && XPending (display) > 0)
        {
            XEvent event;
            XNextEvent (display, &event);
        }
    }

    // Unmaps or maps the window, as a DAW hides a plug-in's window it was asked to close and shows
    // it again: the plug-in is told nothing.
    void setMapped (bool mapped)
    {
        if (mapped)
            XMapWindow (display, window);
        else
            XUnmapWindow (display, window);
        XSync (display, False);
    }

    // The plug-in's part of the window takes the size (the host's bar stays above it, and its
    // margin below).
    void resize (int width, int height)
    {
        if (window == 0)
            return;

        XResizeWindow (display, window, (unsigned) width, (unsigned) (height + bar + below));
        if (embedding != window)
            XResizeWindow (display, embedding, (unsigned) width, (unsigned) height);
        XSync (display, False);
    }

    // A strip of the host's own below the plug-in's part, added to the window once it shows, as
    // Ardour adds 6 pixels there after it has wrapped its window round the editor. Only for a
    // window with a bar (the plug-in's part is a window of its own there).
    void setMarginBelow (int margin)
    {
        if (window == 0 || embedding == window)
            return;

        below = margin;
        XWindowAttributes attributes {};
        XGetWindowAttributes (display, embedding, &attributes);
        XResizeWindow (display, window, (unsigned) attributes.width, (unsigned) (attributes.height + bar + below));
        XSync (display, False);
    }

    // As a user maximises the window, or restores it, with the window manager's button: the window
    // manager sizes it; the host follows on its own.
    void maximise (bool maximised)
    {
        if (window == 0)
            return;

        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom (display, "_NET_WM_STATE", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = maximised ? 1 : 0;
        event.xclient.data.l[1] = (long) XInternAtom (display, "_NET_WM_STATE_MAXIMIZED_VERT", False);
        event.xclient.data.l[2] = (long) XInternAtom (display, "_NET_WM_STATE_MAXIMIZED_HORZ", False);
        event.xclient.data.l[3] = 1;
        XSendEvent (display, DefaultRootWindow (display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
        XSync (display, False);
    }

    // As a host puts its window back where the user left it, or the user moves it: the window
    // manager places its frame there.
    void moveTo (int x, int y)
    {
        if (window == 0)
            return;

        XMoveWindow (display, window, x, y);
        XSync (display, False);
    }

    // The size of the host's whole top-level window.
    void topLevelSize (int& width, int& height)
    {
        XWindowAttributes attributes {};
        if (window != 0)
            XGetWindowAttributes (display, window, &attributes);
        width = attributes.width;
        height = attributes.height;
    }

    bool isViewable()
    {
        XWindowAttributes attributes {};
        return window != 0 && XGetWindowAttributes (display, window, &attributes) != 0 && attributes.map_state == IsViewable;
    }

    void size (int& width, int& height)
    {
        XWindowAttributes attributes {};
        if (window != 0)
            XGetWindowAttributes (display, embedding, &attributes);
        width = attributes.width;
        height = attributes.height;
    }

    // The window's only child: the plug-in's embedded window, or 0.
    unsigned long embeddedChild()
    {
        ::Window root = 0, parent = 0;
        ::Window* children = nullptr;
        unsigned count = 0;
        unsigned long child = 0;

        if (window != 0 && XQueryTree (display, embedding, &root, &parent, &children, &count) != 0 && count > 0)
            child = children[0];

        if (children != nullptr)
            XFree (children);

        return child;
    }

    // The window's pixels as the X server holds them, inferiors included; invalid while the
    // window is not viewable. Callers wait for the picture they expect rather than take the first.
    // Where given, only the top left part of that size (X reads only what lies on the screen).
    X11Grab grab (int maxWidth = 0, int maxHeight = 0)
    {
        X11Grab result;
        XSync (display, False);
        XWindowAttributes attributes {};

        if (window == 0 || XGetWindowAttributes (display, embedding, &attributes) == 0 || attributes.map_state != IsViewable)
            return result;

        const int width = maxWidth > 0 ? std::min (maxWidth, attributes.width) : attributes.width;
        const int height = maxHeight > 0 ? std::min (maxHeight, attributes.height) : attributes.height;
        auto* image = XGetImage (display, embedding, 0, 0, (unsigned) width, (unsigned) height, AllPlanes, ZPixmap);

        if (image == nullptr)
            return result;

        result.width = width;
        result.height = height;
        result.rgb.resize ((size_t) result.width * (size_t) result.height);

        for (int y = 0; y < result.height; ++y)
            for (int x = 0; x < result.width; ++x)
                result.rgb[(size_t) y * (size_t) result.width + (size_t) x] = (uint32_t) (XGetPixel (image, x, y) & 0xffffff);

        XDestroyImage (image);
        return result;
    }

    // Where the window's top-left corner is on the screen.
    void screenOrigin (int& x, int& y)
    {
        ::Window child = 0;
        XTranslateCoordinates (display, embedding, DefaultRootWindow (display), 0, 0, &x, &y, &child);
    }

    void movePointer (int x, int y)
    {
        XTestFakeMotionEvent (display, -1, x, y, CurrentTime);
        XFlush (display);
    }

    void button (bool down)
    {
        XTestFakeButtonEvent (display, 1, down ? True : False, CurrentTime);
        XFlush (display);
    }

    // A press and release of the first button at a point of the window's part for the plug-in,
    // sent straight to the plug-in's window: no grab of the window manager's sees them, so no focus
    // change of its follows them. Once this returns the server has handed both to the plug-in's
    // connection, ahead of any reply it sends the plug-in afterwards.
    void sendClick (int x, int y)
    {
        const auto target = (::Window) embeddedChild();
        if (target == 0)
            return;

        const auto root = DefaultRootWindow (display);
        int targetX = 0, targetY = 0, rootX = 0, rootY = 0;
        ::Window child = 0;
        XTranslateCoordinates (display, embedding, target, x, y, &targetX, &targetY, &child);
        XTranslateCoordinates (display, embedding, root, x, y, &rootX, &rootY, &child);

        for (const auto type : { ButtonPress, ButtonRelease })
        {
            XEvent event {};
            event.xbutton.type = type;
            event.xbutton.display = display;
            event.xbutton.window = target;
            event.xbutton.root = root;
            event.xbutton.time = CurrentTime;
            event.xbutton.x = targetX;
            event.xbutton.y = targetY;
            event.xbutton.x_root = rootX;
            event.xbutton.y_root = rootY;
            event.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
            event.xbutton.button = Button1;
            event.xbutton.same_screen = True;
            XSendEvent (display, target, False, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &event);
        }

        XSync (display, False);
    }

    // Gives the keyboard focus to a window, as a host does: to the plug-in's window once the user
    // clicks into it, or to its own window, from which X hands keys on to the window under the
    // pointer.
    void focus (unsigned long target)
    {
        XSetInputFocus (display, target, RevertToParent, CurrentTime);
        XSync (display, False);
    }

    unsigned long focusedWindow()
    {
        ::Window focused = 0;
        int revert = 0;
        XGetInputFocus (display, &focused, &revert);
        return focused;
    }

    // A key pressed and released, as typed; with shift or control held where asked.
    void key (unsigned long keySym, bool shift = false, bool control = false)
    {
        const auto shiftCode = XKeysymToKeycode (display, XK_Shift_L);
        const auto controlCode = XKeysymToKeycode (display, XK_Control_L);

        if (shift)
            XTestFakeKeyEvent (display, shiftCode, True, CurrentTime);
        if (control)
            XTestFakeKeyEvent (display, controlCode, True, CurrentTime);

        const auto code = XKeysymToKeycode (display, keySym);
        XTestFakeKeyEvent (display, code, True, CurrentTime);
        XTestFakeKeyEvent (display, code, False, CurrentTime);

        if (control)
            XTestFakeKeyEvent (display, controlCode, False, CurrentTime);
        if (shift)
            XTestFakeKeyEvent (display, shiftCode, False, CurrentTime);

        XFlush (display);
    }

    // Letters, digits, '.', '-' and spaces as a person types them.
    void type (const std::string& text)
    {
        for (const char c : text)
        {
            if (c >= 'A' && c <= 'Z')
                key ((unsigned long) (XK_a + (c - 'A')), true);
            else if (c == ' ')
                key (XK_space);
            else if (c == '.')
                key (XK_period);
            else if (c == '-')
                key (XK_minus);
            else
                key ((unsigned long) (unsigned char) c);
        }
    }

private:
    Display* display = nullptr;
    ::Window window = 0, embedding = 0;
    int bar = 0, below = 0;
};

// Xlib's short macro names clash with names in the test framework.
#undef Bool
#undef Status
#undef None
#undef Success
#undef Always
#undef True
#undef False
#undef CurrentTime
