#pragma once

#include "BrowserTestSupport.h"
#include "EditorTestSupport.h"

// Before the display helpers, which take back Xlib's short macro names.
#include <X11/XKBlib.h>

#include "support/X11Desktop.h"

#include <functional>

// The editor in a window of its own on the display, driven by the pointer and keys as a person does.
struct EditorOnScreen
{
    // beforeOpening: what the processor holds by the time its editor opens (presets, the theme).
    explicit EditorOnScreen (const juce::String& scale = "1.0", const std::function<void (OrvCore&)>& beforeOpening = {})
        : fixture (scale), editor (openAfter (fixture, beforeOpening))
    {
        x11test::keepForgivingErrorHandler();
        editor.setTopLeftPosition (20, 20);
        editor.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        editor.setVisible (true);
        editor.toFront (true);
        EXPECT_TRUE (waitUntil ([this] { return editor.isShowing() && x11test::windowOf (editor) != 0; }, 10000));
        pumpMessages (100);
    }
    ~EditorOnScreen() { editor.removeFromDesktop(); }

    static OrvComponent& openAfter (EditorFixture& f, const std::function<void (OrvCore&)>& beforeOpening)
    {
        if (beforeOpening != nullptr)
            beforeOpening (*f.processor);
        return f.open();
    }

    juce::Point<int> onScreen (juce::Component& c)
    {
        return x11test::screenOrigin (editor) + editor.getLocalPoint (&c, c.getLocalBounds().getCentre());
    }

    void click (juce::Component& c)
    {
        x11test::movePointer (onScreen (c));
        pumpMessages (40);
        x11test::button (true);
        pumpMessages (30);
        x11test::button (false);
        pumpMessages (60);
        // The keys go where the window manager puts the focus: on this window, as after a click.
        XSetInputFocus (x11test::display(), x11test::windowOf (editor), RevertToParent, 0L);
        XFlush (x11test::display());
        pumpMessages (30);
    }

    // Keys as typed on a keyboard: Shift held for the characters that need it.
    static void type (const juce::String& text)
    {
        auto* d = x11test::display();
        const auto shift = XKeysymToKeycode (d, XK_Shift_L);
        for (auto c : text)
        {
            const KeySym sym = c == '~' ? XK_asciitilde : c == '/' ? XK_slash : c == ' ' ? XK_space : (KeySym) c;
            const auto code = XKeysymToKeycode (d, sym);
            const bool shifted = XkbKeycodeToKeysym (d, code, 0, 0) != sym;
            if (shifted)
                XTestFakeKeyEvent (d, shift, 1, 0);
            XTestFakeKeyEvent (d, code, 1, 0);
            XTestFakeKeyEvent (d, code, 0, 0);
            if (shifted)
                XTestFakeKeyEvent (d, shift, 0, 0);
            XFlush (d);
            pumpMessages (15);
        }
    }

    static void selectAll()
    {
        auto* d = x11test::display();
        const auto control = XKeysymToKeycode (d, XK_Control_L);
        XTestFakeKeyEvent (d, control, 1, 0);
        x11test::key (XK_a);
        XTestFakeKeyEvent (d, control, 0, 0);
        XFlush (d);
        pumpMessages (30);
    }

    EditorFixture fixture;
    OrvComponent& editor;
};
