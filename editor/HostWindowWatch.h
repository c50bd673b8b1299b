#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

/*  Whether the host shows the window the editor draws into: that window and every window above it
    mapped, and the window not wholly covered by another.

    A host may close a plug-in's window by hiding it (Ardour unmaps its own window and keeps the
    editor for the rest of the session) and tell the plug-in nothing, and X tells a window nothing
    when a window above it goes. So the editor's window and its ancestors are watched for mapping,
    reparenting and destruction, and the editor's window for being covered, on an X connection of
    the module's own, shared by its editors. Its events are read when asked, without a request, and
    when they arrive: the connection is among the descriptors that the message loop serves, so an
    editor that rests while hidden hears at once when it shows again (onChange), and nothing wakes
    while nothing changes.

    The watch also tells where those windows lie, whether each lies within the one above it (a
    host that has yet to follow a larger editor, or a window cut down to the screen, leaves the
    editor's window reaching past its own), and whether the window manager keeps the host's window
    maximised (its _NET_WM_STATE).

    Requests go to the server only when the watch starts, inside the host's call that gives the
    editor its window, when every window above it exists, when a window manager puts an ancestor
    into a frame of its own, and when it changes the state of a window above; none on any window
    after it is destroyed, and none when the watch stops. A window may still go while the watch
    walks up to it or reads its state: the watch's connection keeps its own errors on the
    connection itself, and none reaches the host's error handler.

    Message thread only.
*/
class HostWindowWatch
{
public:
    HostWindowWatch();
    ~HostWindowWatch();

    // Watches the peer's window and those above it; a null peer stops the watch.
    void watch (juce::ComponentPeer* peer);
    void stopWatching() noexcept;

    // Reads what X has said since the last call. True while the window can be seen; true as well
    // while nothing is watched or X cannot be reached, so that the editor then paints as always.
    bool isViewable();
    // Reads what X has said since the last call, and no more.
    void readEvents();

    bool isWatching() const noexcept { return ! chain.empty() || windowGone; }
    unsigned long watchedWindow() const noexcept { return ownWindow; }

    // Where the outermost window above the editor's lies on the screen (the window manager's frame
    // around the host's window, title bar and borders included), in physical pixels, as X last
    // said; empty while that is not known. Read from what the watch already hears: it asks the
    // server nothing. Events are read by isViewable().
    juce::Rectangle<int> outermostArea() const noexcept;
    // Where the watched window lies on the screen by the same account; empty while not known.
    juce::Rectangle<int> watchedArea() const noexcept;
    // Where the window just inside the outermost lies (the host's own window in the window
    // manager's frame), by the same account; the watched window where nothing lies between.
    juce::Rectangle<int> innerArea() const noexcept;

    // Whether every window from the watched one up lies within the one above it, across and down.
    struct Nesting
    {
        bool across = true, down = true;
    };
    Nesting nesting() const noexcept;

    // Whether the window manager keeps a window above the watched one maximised (or full screen),
    // across and down, as X last said.
    Nesting maximised() const noexcept;

    // Called on the message thread when X has said something, so that the owner asks
    // isViewable() again.
    std::function<void()> onChange;

    class Connection;

private:
    struct WatchedWindow
    {
        unsigned long id = 0;
        bool mapped = false;
        juce::Rectangle<int> area; // within its parent, borders included
        bool maximisedAcross = false, maximisedDown = false;
    };

    friend class Connection;
    void handle (const void* xEvent);
    void watchUpwardsFrom (unsigned long window);
    void readState (WatchedWindow& window);
    int indexOf (unsigned long window) const noexcept;

    std::shared_ptr<Connection> connection;
    unsigned long ownWindow = 0, rootWindow = 0;
    std::vector<WatchedWindow> chain; // the editor's window first, then its ancestors below the root
    bool covered = false;
    bool windowGone = false;
    bool reachesRoot = false; // the chain's last window is a child of the root

    JUCE_DECLARE_NON_COPYABLE (HostWindowWatch)
};
