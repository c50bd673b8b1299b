// A click reaches a window even when Xlib, not the message loop, takes it off the connection.
//
// Xlib reads every event waiting on the socket into its own queue whenever a request waits for its
// reply. The editor makes such requests outside the connection's callback (its timers read the
// desktop's work area, its window watch syncs when the host hands it a window, a paint looks for
// its completion), and a loop that polls the socket then sees nothing to read: the press and the
// release sit in Xlib's queue until some other event comes in, which at rest may be never.

// JUCE's X declarations, for a request on the framework's own connection.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include <juce_gui_basics/juce_gui_basics.h>

#include "support/MessagePump.h"
#include "support/X11Desktop.h"

#include <gtest/gtest.h>

#include <poll.h>

namespace
{
struct ClickTarget : juce::Component
{
    void mouseEnter (const juce::MouseEvent&) override { ++entered; }
    void mouseDown (const juce::MouseEvent&) override { ++presses; }
    void mouseUp (const juce::MouseEvent&) override { ++releases; }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::darkslategrey); }

    int entered = 0, presses = 0, releases = 0;
};

bool pumpUntil (const std::function<bool()>& condition, int boundMs)
{
    return x11test::waitFor (condition, boundMs, [] (int ms) { pumpMessages (ms); });
}

// Whether bytes from the server wait on the framework's connection, within a bound.
bool serverHasWritten (::Display* display, int boundMs)
{
    pollfd descriptor { ConnectionNumber (display), POLLIN, 0 };
    return poll (&descriptor, 1, boundMs) > 0;
}
} // namespace

TEST (QueuedXEventsOnScreen, AClickThatARoundTripReadsInOutsideTheLoopStillArrives)
{
    ASSERT_NE (x11test::display(), nullptr);
    auto* windowSystem = juce::XWindowSystem::getInstance();
    ASSERT_NE (windowSystem, nullptr);
    auto* display = windowSystem->getDisplay();

    ClickTarget target;
    target.setBounds (120, 120, 240, 160);
    target.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    target.setVisible (true);
    ASSERT_TRUE (pumpUntil ([&] { return target.isShowing() && x11test::windowOf (target) != 0; }, 10000));
    pumpMessages (100);

    x11test::movePointer (target.getScreenBounds().getCentre());
    ASSERT_TRUE (pumpUntil ([&] { return target.entered > 0; }, 10000)) << "the pointer never came over the window";
    pumpMessages (100);

    // The press and the release, handed by the server to the framework's connection while the
    // loop is busy elsewhere.
    x11test::button (true);
    x11test::button (false);
    XSync (x11test::display(), 0);
    ASSERT_TRUE (serverHasWritten (display, 5000)) << "the server handed nothing to the framework's connection";

    // A round trip of the framework's own, outside the connection's callback: Xlib reads both in.
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        juce::X11Symbols::getInstance()->xSync (display, 0);
    }

    EXPECT_TRUE (pumpUntil ([&] { return target.releases > 0; }, 10000))
        << "presses " << target.presses << ", releases " << target.releases;
    EXPECT_EQ (target.presses, 1);
    EXPECT_EQ (target.releases, 1);

    target.removeFromDesktop();
}
