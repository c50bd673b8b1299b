#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/*  Keeps typing working when a host embeds the editor in a window of its own.

    A DAW keeps the keyboard focus on its own window much of the time, or takes it back after the
    user clicked into the editor; X then hands the keys to the window under the pointer, ours, but
    JUCE holds its window unfocused and sends them to the window's top component, where nothing
    uses them: a value text being edited or a name field would ignore what is typed. The keys that
    arrive so are given back to the component that held the focus last (the field the user clicked
    into), which takes the focus again, as a click would have given it.

    Watches the editor's top-level component (the window the format layer puts it in) and follows
    it when the editor moves to another window.
*/
class EmbeddedKeyboardFocus final : private juce::ComponentMovementWatcher,
                                    private juce::KeyListener
{
public:
    explicit EmbeddedKeyboardFocus (juce::Component& editor);
    ~EmbeddedKeyboardFocus() override;

private:
    void componentPeerChanged() override;
    void componentVisibilityChanged() override {}
    void componentMovedOrResized (bool, bool) override {}

    bool keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent) override;

    void watch (juce::Component* topLevel);

    juce::Component& editor;
    juce::Component::SafePointer<juce::Component> watchedTopLevel;
    bool redispatching = false;

    JUCE_DECLARE_NON_COPYABLE (EmbeddedKeyboardFocus)
};
