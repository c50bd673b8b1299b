// JUCE's X declarations and its loader of the X library: the module links no X library itself.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "editor/HostWindowWatch.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>

#if JUCE_LINUX || JUCE_BSD

namespace
{
// Deeper than any host nests its windows; a bound on the walk in case a tree is strange.
constexpr int kMaxDepth = 64;

// Xlib has one error handler for the whole process, the host's, and a GTK host ends on any error
// it did not expect. A window above ours may go at any moment (the host closes it, a window manager
// takes its frame away) while the watch walks up to it, so the watch's connection keeps its own
// errors: Xlib asks a display's wire-to-error hook before the process's handler and drops the error
// when the hook answers False. Nothing process-wide is swapped, so a host thread that sets a handler
// of its own meanwhile keeps it, and nothing stays installed once the connection is closed. The
// hook runs with the display locked; the failed request itself returns 0, which is all the walk
// needs to know.
Bool keepWatchError (::Display*, XErrorEvent*, void*)
{
    return False;
}

} // namespace

// The module's own connection to the X server, kept while any editor watches. Events of all the
// watched windows come in on it; whoever reads them hands each to every watch.
class HostWindowWatch::Connection
{
public:
    Connection() : display (juce::X11Symbols::getInstance()->xOpenDisplay (nullptr))
    {
        // Before any request; 0 is no error code.
        if (display == nullptr)
            return;
        for (int code = 1; code < 256; ++code)
            juce::X11Symbols::getInstance()->xESetWireToError (display, code, keepWatchError);
        const auto atom = [this] (const char* name) { return juce::X11Symbols::getInstance()->xInternAtom (display, name, False); };
        wmState = atom ("_NET_WM_STATE");
        maximisedVertically = atom ("_NET_WM_STATE_MAXIMIZED_VERT");
        maximisedHorizontally = atom ("_NET_WM_STATE_MAXIMIZED_HORZ");
        fullScreen = atom ("_NET_WM_STATE_FULLSCREEN");
        // Served with the message loop's other descriptors (by the host, where it watches them).
        juce::LinuxEventLoop::registerFdCallback (juce::X11Symbols::getInstance()->xConnectionNumber (display),
                                                  [this] (int) { tellWatches(); });
    }

    ~Connection()
    {
        // Every request of ours was answered when it was made (each batch ends in a round trip),
        // so closing has nothing left to send about any window; what still comes in is ours.
        if (display != nullptr)
        {
            juce::LinuxEventLoop::unregisterFdCallback (juce::X11Symbols::getInstance()->xConnectionNumber (display));
            juce::X11Symbols::getInstance()->xCloseDisplay (display);
        }
    }

    static std::shared_ptr<Connection> shared()
    {
        static std::weak_ptr<Connection> current;
        auto connection = current.lock();
        if (connection == nullptr)
        {
            connection = std::make_shared<Connection>();
            current = connection;
        }
        return connection;
    }

    // Takes what has arrived, without asking the server anything or waiting. True when anything had.
    bool readEvents()
    {
        auto* x = juce::X11Symbols::getInstance();
        bool readAny = false;
        while (display != nullptr && x->xEventsQueued (display, QueuedAfterReading) > 0)
        {
            XEvent event;
            x->xNextEvent (display, &event);
            readAny = true;
            for (auto* watch : watches)
                watch->handle (&event);
        }
        return readAny;
    }

    // For one watch's own look at what has arrived (its editor's tick, a host's size request):
    // events read there no longer make the descriptor ready, and may be another editor's (its
    // window shown again while that editor rests). Every watch is told of them by a message, as
    // the descriptor would have; one that never runs, or finds the connection gone, tells nothing.
    static void readEventsFor (const std::shared_ptr<Connection>& connection)
    {
        if (connection != nullptr && connection->readEvents())
            juce::MessageManager::callAsync ([weak = std::weak_ptr<Connection> (connection)]
                                             {
                                                 if (const auto alive = weak.lock())
                                                     alive->tellWatches();
                                             });
    }

    // Reads what has arrived and tells every watch. Xlib also reads events while it waits for a
    // reply, and those no longer make the descriptor ready: whoever made requests calls this.
    void tellWatches()
    {
        // Kept while its watches are told, should the last of them stop in its call.
        const auto keepAlive = shared();
        readEvents();
        // A copy: an owner may stop or start a watch in its call.
        const auto toTell = watches;
        for (auto* watch : toTell)
            if (std::find (watches.begin(), watches.end(), watch) != watches.end() && watch->onChange)
                watch->onChange();
    }

    ::Display* const display;
    std::vector<HostWindowWatch*> watches;
    // The window manager's state of a window, and the states that say it is maximised.
    Atom wmState = None, maximisedVertically = None, maximisedHorizontally = None, fullScreen = None;

    JUCE_DECLARE_NON_COPYABLE (Connection)
};

HostWindowWatch::HostWindowWatch() = default;

HostWindowWatch::~HostWindowWatch()
{
    stopWatching();
}

void HostWindowWatch::stopWatching() noexcept
{
    // Selections on windows that live on go with the connection; no request is made here, since
    // the host may already have destroyed the windows.
    if (connection != nullptr)
    {
        auto& watches = connection->watches;
        watches.erase (std::remove (watches.begin(), watches.end(), this), watches.end());
        connection.reset();
    }
    chain.clear();
    ownWindow = 0;
    covered = false;
    windowGone = false;
    reachesRoot = false;
}

void HostWindowWatch::watch (juce::ComponentPeer* peer)
{
    const auto window = peer != nullptr ? (unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle() : 0ul;
    if (window == ownWindow && (window == 0 || isWatching()))
        return;

    stopWatching();
    if (window == 0)
        return;

    connection = Connection::shared();
    if (connection->display == nullptr)
    {
        connection.reset();
        return;
    }
    connection->watches.push_back (this);
    ownWindow = window;

    // The window was made on JUCE's own connection: the server has to know it before ours asks.
    if (auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating())
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        juce::X11Symbols::getInstance()->xSync (windowSystem->getDisplay(), False);
    }

    rootWindow = juce::X11Symbols::getInstance()->xDefaultRootWindow (connection->display);
    watchUpwardsFrom (window);

    // Another editor's windows may have said something while this walk waited for its replies.
    if (juce::X11Symbols::getInstance()->xEventsQueued (connection->display, QueuedAlready) > 0)
        connection->tellWatches();
}

void HostWindowWatch::watchUpwardsFrom (unsigned long window)
{
    auto* x = juce::X11Symbols::getInstance();
    auto* display = connection->display;

    for (int depth = 0; window != 0 && window != rootWindow && depth < kMaxDepth; ++depth)
    {
        // Selected before the state is read, so that no change falls between the two.
        x->xSelectInput (display, (::Window) window, StructureNotifyMask | (window == ownWindow ? VisibilityChangeMask : 0));

        XWindowAttributes attributes {};
        ::Window root = 0, parent = 0;
        ::Window* children = nullptr;
        unsigned int count = 0;
        if (x->xGetWindowAttributes (display, (::Window) window, &attributes) == 0
            || x->xQueryTree (display, (::Window) window, &root, &parent, &children, &count) == 0)
            break;
        if (children != nullptr)
            x->xFree (children);

        const auto border = 2 * attributes.border_width;
        chain.push_back ({ window, attributes.map_state != IsUnmapped,
                           { attributes.x, attributes.y, attributes.width + border, attributes.height + border } });
        window = parent;
    }
    reachesRoot = window == rootWindow && ! chain.empty();

    // The window manager keeps its state on the window it manages: the outermost, or the one just
    // inside the frame it puts round that. Only there are property changes heard, so that a host
    // setting others on its windows wakes nothing.
    if (reachesRoot)
        for (size_t i = chain.size() - juce::jmin ((size_t) 2, chain.size()); i < chain.size(); ++i)
            if (chain[i].id != ownWindow)
            {
                x->xSelectInput (display, (::Window) chain[i].id, StructureNotifyMask | PropertyChangeMask);
                readState (chain[i]);
            }
}

void HostWindowWatch::readState (WatchedWindow& window)
{
    auto* x = juce::X11Symbols::getInstance();
    const auto& c = *connection;
    window.maximisedAcross = window.maximisedDown = false;
    if (c.wmState == None)
        return;

    Atom type = None;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    // A window that went meanwhile answers with an error, which stays on our connection.
    if (x->xGetWindowProperty (c.display, (::Window) window.id, c.wmState, 0, 64, False, XA_ATOM, &type, &format, &count, &left, &data)
            == Success
        && data != nullptr && format == 32)
    {
        const auto* atoms = reinterpret_cast<const unsigned long*> (data);
        for (unsigned long i = 0; i < count; ++i)
        {
            window.maximisedAcross = window.maximisedAcross || atoms[i] == c.maximisedHorizontally || atoms[i] == c.fullScreen;
            window.maximisedDown = window.maximisedDown || atoms[i] == c.maximisedVertically || atoms[i] == c.fullScreen;
        }
    }
    if (data != nullptr)
        x->xFree (data);
}

int HostWindowWatch::indexOf (unsigned long window) const noexcept
{
    for (size_t i = 0; i < chain.size(); ++i)
        if (chain[i].id == window)
            return (int) i;
    return -1;
}

void HostWindowWatch::handle (const void* xEvent)
{
    const auto& event = *static_cast<const XEvent*> (xEvent);
    switch (event.type)
    {
        case MapNotify:
        case UnmapNotify:
        {
            const auto window = event.type == MapNotify ? event.xmap.window : event.xunmap.window;
            if (const auto i = indexOf (window); i >= 0)
                chain[(size_t) i].mapped = event.type == MapNotify;
            break;
        }

        case ReparentNotify:
            // A window manager framing the host's window, or a host moving ours: the windows above
            // it are others now.
            if (const auto i = indexOf (event.xreparent.window); i >= 0)
            {
                chain.resize ((size_t) i + 1);
                chain.back().area.setPosition (event.xreparent.x, event.xreparent.y);
                reachesRoot = event.xreparent.parent == rootWindow;
                if (! reachesRoot)
                    watchUpwardsFrom (event.xreparent.parent);
            }
            break;

        case ConfigureNotify:
            // Sent by the server as the window moves or changes size, and by a window manager
            // (marked as sent) with a framed window's place on the screen, which is not its place
            // in its parent.
            if (const auto i = indexOf (event.xconfigure.window); i >= 0 && ! event.xconfigure.send_event)
            {
                const auto border = 2 * event.xconfigure.border_width;
                chain[(size_t) i].area = { event.xconfigure.x, event.xconfigure.y, event.xconfigure.width + border,
                                           event.xconfigure.height + border };
            }
            break;

        case DestroyNotify:
            // A destroyed window takes ours with it: nothing is asked of any of them again.
            if (indexOf (event.xdestroywindow.window) >= 0)
            {
                chain.clear();
                windowGone = true;
            }
            break;

        case VisibilityNotify:
            if (event.xvisibility.window == ownWindow)
                covered = event.xvisibility.state == VisibilityFullyObscured;
            break;

        case PropertyNotify:
            // A window manager maximising the host's window, or restoring it.
            if (const auto i = indexOf (event.xproperty.window);
                i >= 0 && event.xproperty.window != ownWindow && connection != nullptr && event.xproperty.atom == connection->wmState)
                readState (chain[(size_t) i]);
            break;

        default:
            break;
    }
}

juce::Rectangle<int> HostWindowWatch::outermostArea() const noexcept
{
    // A child of the root lies where it lies on the screen.
    return reachesRoot && ! windowGone ? chain.back().area : juce::Rectangle<int>();
}

juce::Rectangle<int> HostWindowWatch::watchedArea() const noexcept
{
    if (outermostArea().isEmpty())
        return {};
    // Each window's place in its parent, down from the outermost's place on the screen.
    auto area = chain.front().area;
    for (size_t i = 1; i < chain.size(); ++i)
        area.translate (chain[i].area.getX(), chain[i].area.getY());
    return area;
}

void HostWindowWatch::readEvents()
{
    Connection::readEventsFor (connection);
}

juce::Rectangle<int> HostWindowWatch::innerArea() const noexcept
{
    if (outermostArea().isEmpty())
        return {};
    if (chain.size() < 2)
        return chain.front().area;
    return chain[chain.size() - 2].area.translated (chain.back().area.getX(), chain.back().area.getY());
}

HostWindowWatch::Nesting HostWindowWatch::nesting() const noexcept
{
    Nesting nesting;
    for (size_t i = 0; i + 1 < chain.size(); ++i)
    {
        const auto& window = chain[i].area;
        const auto& parent = chain[i + 1].area;
        nesting.across = nesting.across && window.getX() >= 0 && window.getRight() <= parent.getWidth();
        nesting.down = nesting.down && window.getY() >= 0 && window.getBottom() <= parent.getHeight();
    }
    return nesting;
}

HostWindowWatch::Nesting HostWindowWatch::maximised() const noexcept
{
    Nesting maximised { false, false };
    for (const auto& window : chain)
    {
        maximised.across = maximised.across || window.maximisedAcross;
        maximised.down = maximised.down || window.maximisedDown;
    }
    return maximised;
}

bool HostWindowWatch::isViewable()
{
    if (connection == nullptr)
        return true;

    Connection::readEventsFor (connection);
    if (windowGone)
        return false;
    if (covered)
        return false;
    return std::all_of (chain.begin(), chain.end(), [] (const WatchedWindow& w) { return w.mapped; });
}

#else

class HostWindowWatch::Connection
{
};

HostWindowWatch::HostWindowWatch() = default;
HostWindowWatch::~HostWindowWatch() = default;
void HostWindowWatch::stopWatching() noexcept {}
void HostWindowWatch::watch (juce::ComponentPeer*) {}
void HostWindowWatch::watchUpwardsFrom (unsigned long) {}
int HostWindowWatch::indexOf (unsigned long) const noexcept { return -1; }
void HostWindowWatch::handle (const void*) {}
juce::Rectangle<int> HostWindowWatch::outermostArea() const noexcept { return {}; }
juce::Rectangle<int> HostWindowWatch::watchedArea() const noexcept { return {}; }
juce::Rectangle<int> HostWindowWatch::innerArea() const noexcept { return {}; }
void HostWindowWatch::readState (WatchedWindow&) {}
HostWindowWatch::Nesting HostWindowWatch::nesting() const noexcept { return {}; }
HostWindowWatch::Nesting HostWindowWatch::maximised() const noexcept { return { false, false }; }
bool HostWindowWatch::isViewable() { return true; }
void HostWindowWatch::readEvents() {}

#endif
