#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/*  Keeps typing working when a host embeds the editor in a window of its own.

    A DAW keeps the keyboard focus on its own window much of the time, or takes it back and gives
    it again after the user clicked into the editor; X hands the keys to the window under the
    pointer, ours, but JUCE's idea of the focused component no longer matches the field the user
    chose: it holds no component (the window counts as unfocused) or, after the window was given
    the focus again, the first one that takes keys (a value text). The keys went nowhere.

    The text field the user last clicked into, or that opened for editing, is remembered; a key that
    arrives while another component (or none) of this window holds the focus is given to that
    field, which takes the focus again, as the click had given it.

    Watches the editor's top-level component (the window the format layer puts it in) and follows
    it when the editor moves to another window.
*/
class EmbeddedKeyboardFocus final : private juce::ComponentMovementWatcher,
                                    private juce::KeyListener,
                                    private juce::MouseListener,
                                    private juce::FocusChangeListener
{
public:
    explicit EmbeddedKeyboardFocus (juce::Component& editor);
    ~EmbeddedKeyboardFocus() override;

private:
    void componentPeerChanged() override;
    void componentVisibilityChanged() override {}
    void componentMovedOrResized (bool, bool) override {}

    bool keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void globalFocusChanged (juce::Component* focused) override;

    void watch (juce::Component* topLevel);
    void rememberField (juce::Component* component);
    juce::Component* fieldToType() const;

    juce::Component& editor;
    juce::Component::SafePointer<juce::Component> watchedTopLevel;
    juce::Component::SafePointer<juce::TextEditor> field;
    bool redispatching = false;

    JUCE_DECLARE_NON_COPYABLE (EmbeddedKeyboardFocus)
};
