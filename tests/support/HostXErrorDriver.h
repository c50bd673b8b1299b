#pragma once

// Xlib has one error handler for the whole process, the host's, and a GTK host (Ardour) exits on any
// error it did not trap. A plug-in's editor asks the X server about windows it does not own: JUCE
// walks up from the window that has the keyboard focus on every XEmbed focus message, and the
// editor's window watch walks up from its own window. The host or its window manager may destroy
// any of those windows between two of the plug-in's requests. The hosts here count every error
// their handlers hear, by connection: none of the plug-in's may reach them, whatever the timing,
// while an error of the host's own still does. A format's fixture says how its host opens and
// closes the editor and the instance and runs its loop.

#include "tests/support/EmbeddedEditorDriver.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>
#include <utility>

// A thread of the host's on an X connection of its own. A derived class starts it with its work
// and stops it in its own destructor, before its members go; stop() joins it, then closes the
// connection.
class HostDisplayThread
{
public:
    HostDisplayThread (const HostDisplayThread&) = delete;
    HostDisplayThread& operator= (const HostDisplayThread&) = delete;

    void stop()
    {
        stopping = true;
        if (thread.joinable())
            thread.join();
        closeHostDisplay (display);
        display = nullptr;
    }

protected:
    HostDisplayThread() : display (openHostDisplay()) {}
    ~HostDisplayThread() { stop(); }

    template <typename Work>
    void start (Work&& work)
    {
        if (display != nullptr)
            thread = std::thread (std::forward<Work> (work));
    }

    Display* display = nullptr;
    std::atomic<bool> stopping { false };

private:
    std::thread thread;
};

// A host thread on a connection of its own that gives the keyboard focus to windows that go at
// once: round after round, a chain of nested windows whose deepest takes the focus, XEmbed focus
// messages to the editor's window (as GTK's socket sends them when its window gains or loses the
// focus), and the chain destroyed a moment later, while the plug-in may be walking up through it.
class FocusedWindowStorm : public HostDisplayThread
{
public:
    // The rounds follow each other at once, or with a pause between them: a host's windows do not
    // come and go faster than the plug-in can read of them for long.
    explicit FocusedWindowStorm (int rounds, int pauseMs = 0)
    {
        start ([this, rounds, pauseMs] { run (rounds, pauseMs); });
    }

    ~FocusedWindowStorm() { stop(); }

    // The window the focus messages go to; 0 sends none.
    void aimAt (unsigned long editorWindow) { target = editorWindow; }

    bool finished() const { return display == nullptr || done.load(); }
    int roundsRun() const { return rounds.load(); }

private:
    // Deep enough that a walk up from the deepest takes about a millisecond of round trips.
    static constexpr int kDepth = 24;

    void run (int roundsWanted, int pauseMs)
    {
        std::minstd_rand random (20250);
        const auto xembed = XInternAtom (display, "_XEMBED", 0);
        const auto root = DefaultRootWindow (display);
        const int screenWidth = DisplayWidth (display, DefaultScreen (display));

        for (int round = 0; round < roundsWanted && ! stopping; ++round)
        {
            // Out of the window manager's care, in a corner away from the editor.
            XSetWindowAttributes attributes {};
            attributes.override_redirect = 1;
            const auto top = XCreateWindow (display, root, screenWidth - 70, 0, 60, 60, 0, CopyFromParent, InputOutput, CopyFromParent,
                                            CWOverrideRedirect, &attributes);
            auto deepest = top;

            for (int depth = 1; depth < kDepth; ++depth)
            {
                deepest = XCreateSimpleWindow (display, deepest, 1, 1, 58, 58, 0, 0, 0);
                XMapWindow (display, deepest);
            }

            XMapWindow (display, top);
            XSync (display, 0);
            XSetInputFocus (display, deepest, RevertToParent, 0); // at the current time

            if (const auto to = target.load(); to != 0)
            {
                for (const long message : { 1L, 4L, 5L, 4L, 5L, 2L })
                {
                    XEvent event {};
                    event.xclient.type = ClientMessage;
                    event.xclient.window = to;
                    event.xclient.message_type = xembed;
                    event.xclient.format = 32;
                    event.xclient.data.l[0] = 0; // the current time
                    event.xclient.data.l[1] = message;
                    XSendEvent (display, to, 0, NoEventMask, &event);
                }
            }

            XFlush (display);
            std::this_thread::sleep_for (std::chrono::microseconds (random() % 1500));
            XDestroyWindow (display, top);
            XSync (display, 0);
            ++rounds;

            if (pauseMs > 0)
                std::this_thread::sleep_for (std::chrono::milliseconds (pauseMs + (int) (random() % (unsigned) pauseMs)));
        }

        done = true;
    }

    std::atomic<unsigned long> target { 0 };
    std::atomic<bool> done { false };
    std::atomic<int> rounds { 0 };
};

// A host thread that traps the errors of a few requests of its own, as hosts and toolkits do: its
// handler in, a round trip, the handler it found back, again and again. The plug-in must neither
// take the host's handler away meanwhile nor leave one of its own behind.
class HandlerSwappingThread : public HostDisplayThread
{
public:
    HandlerSwappingThread() { start ([this] { run(); }); }

    ~HandlerSwappingThread() { stop(); }

    int swaps() const { return count.load(); }

    // How often the handler the thread found in place was not the host's: another had been put in
    // the process's place meanwhile. The first such one is kept.
    int foundOthers() const { return others.load(); }
    void* firstOtherFound() const { return firstOther.load(); }

private:
    static int trap (Display* d, XErrorEvent* event)
    {
        countHostXError (d, event);
        return 0;
    }

    void run()
    {
        while (! stopping)
        {
            const auto found = XSetErrorHandler (trap);

            if (found != &hostForgivingXErrorHandler && others++ == 0)
                firstOther = (void*) found;

            XSync (display, 0);
            std::this_thread::sleep_for (std::chrono::microseconds (300));
            XSetErrorHandler (found);
            ++count;
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    }

    std::atomic<int> count { 0 }, others { 0 };
    std::atomic<void*> firstOther { nullptr };
};

class KeepingXErrorsFromTheHost : public ::testing::Test,
                                  protected EmbeddedEditorHost
{
protected:
    // A fresh window of the host's (the previous one goes, if the host left it) with the editor
    // opened in it.
    virtual bool openEditor() = 0;
    // The host closes the editor; its window stays the host's business.
    virtual void closeEditor() = 0;
    // The last instance goes: the module's JUCE closes its X connection, so every error of the
    // plug-in's has arrived when this returns.
    virtual void closeInstance() = 0;

    bool openAndWaitUntilEmbedded()
    {
        return openEditor() && waitFor ([this] { return hostWindow().embeddedChild() != 0 && hostWindow().isViewable(); }, 20000);
    }

    // An error of the host's own, on a connection of its own, still reaches the host's handler
    // (the one it set, not one the plug-in left in its place), and exactly once.
    static void expectTheHostsOwnErrorToReachItsHandler()
    {
        const auto current = XSetErrorHandler (hostForgivingXErrorHandler);
        EXPECT_EQ (current, &hostForgivingXErrorHandler) << "the host's error handler was replaced by " << nameOf ((void*) current);
        Display* display = openHostDisplay();
        ASSERT_NE (display, nullptr);
        const auto before = hostOwnXErrors().load();
        makeAHostRequestFail (display);
        EXPECT_EQ (hostOwnXErrors().load() - before, 1) << describeHostXErrors();
        closeHostDisplay (display);
    }

    // A function's name and the file it lives in, as the dynamic loader knows them.
    static std::string nameOf (void* function)
    {
        Dl_info info {};
        if (dladdr (function, &info) == 0)
            return "an unknown function";
        return std::string (info.dli_sname != nullptr ? info.dli_sname : "a function") + " in "
               + (info.dli_fname != nullptr ? info.dli_fname : "an unknown file");
    }

    // XEmbed focus messages come while the window with the focus, and those above it, go.
    void focusMessagesWhileTheFocusedWindowsGo()
    {
        ASSERT_TRUE (openAndWaitUntilEmbedded());
        resetHostXErrors();

        FocusedWindowStorm storm (250);
        storm.aimAt (hostWindow().embeddedChild());
        EXPECT_TRUE (waitFor ([&] { return storm.finished(); }, 120000)) << "the host's thread ran " << storm.roundsRun() << " rounds";
        storm.stop();
        pump (100);
        expectTheHostsOwnErrorToReachItsHandler();

        closeEditor();
        hostWindow().destroy();
        pump (50);
        closeInstance();

        EXPECT_EQ (pluginXErrorsAtHost().load(), 0) << describeHostXErrors();
        expectTheHostsOwnErrorToReachItsHandler();
    }

    // As a person opens and closes a plug-in's window over and over, each time for a moment, in a
    // host that closes it by destroying its window, before or after it closes the editor; GTK's
    // socket tells the editor of its embedder and of the focus, and the host's other windows take
    // the focus and go meanwhile.
    void fastOpenAndCloseWhileTheHostDestroysWindows (int cycles)
    {
        resetHostXErrors();
        FocusedWindowStorm storm (1000000, 8);

        for (int cycle = 0; cycle < cycles; ++cycle)
        {
            SCOPED_TRACE ("cycle " + std::to_string (cycle));
            ASSERT_TRUE (openAndWaitUntilEmbedded());
            auto& window = hostWindow();
            const auto editorWindow = window.embeddedChild();
            window.sendXEmbed (editorWindow, 0, 0, (long) window.id());
            window.sendXEmbed (editorWindow, 1);
            window.focus (window.id());
            window.sendXEmbed (editorWindow, 4);
            storm.aimAt (editorWindow);

            // Open from a twentieth of a second to 0.4 s.
            pump (50 + (cycle * 97) % 351);

            window.sendXEmbed (editorWindow, 5);
            window.sendXEmbed (editorWindow, 2);

            switch (cycle % 3)
            {
                case 0:
                    window.destroy();
                    closeEditor();
                    break;
                case 1:
                    closeEditor();
                    window.destroy();
                    break;
                default:
                    window.destroy();
                    pump (30);
                    closeEditor();
                    break;
            }

            storm.aimAt (0);
            pump (10);
        }

        storm.stop();
        EXPECT_GT (storm.roundsRun(), 0);
        closeInstance();
        EXPECT_EQ (pluginXErrorsAtHost().load(), 0) << describeHostXErrors();
        expectTheHostsOwnErrorToReachItsHandler();
    }

    // A host thread sets and restores a handler of its own all the while editors open and close:
    // it finds the host's handler in place every time, and the host's handler is in place after.
    void aHostThreadSwapsItsHandlerWhileEditorsOpenAndClose (int cycles)
    {
        resetHostXErrors();
        // The host's handler is in before its thread starts trapping.
        XSetErrorHandler (hostForgivingXErrorHandler);
        HandlerSwappingThread swapper;

        for (int cycle = 0; cycle < cycles; ++cycle)
        {
            SCOPED_TRACE ("cycle " + std::to_string (cycle));
            ASSERT_TRUE (openAndWaitUntilEmbedded());
            // The window manager frames the host's window meanwhile: the editor's watch looks again.
            pump (150);
            closeEditor();
            hostWindow().destroy();
            pump (10);
        }

        swapper.stop();
        EXPECT_GT (swapper.swaps(), cycles);
        // The plug-in never puts a handler in the process's place, not even for a moment.
        EXPECT_EQ (swapper.foundOthers(), 0) << "the host's thread found " << nameOf (swapper.firstOtherFound()) << " in place";
        closeInstance();
        EXPECT_EQ (pluginXErrorsAtHost().load(), 0) << describeHostXErrors();
        expectTheHostsOwnErrorToReachItsHandler();
    }
};
