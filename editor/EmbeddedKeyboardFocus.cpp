#include "editor/EmbeddedKeyboardFocus.h"

EmbeddedKeyboardFocus::EmbeddedKeyboardFocus (juce::Component& editorToWatch)
    : juce::ComponentMovementWatcher (&editorToWatch), editor (editorToWatch)
{
    // Clicks only: the desktop then has no reason to look at the pointer ten times a second.
    juce::Desktop::getInstance().addGlobalMouseListener (this, false);
    juce::Desktop::getInstance().addFocusChangeListener (this);
    watch (editor.getPeer() != nullptr ? editor.getTopLevelComponent() : nullptr);
}

EmbeddedKeyboardFocus::~EmbeddedKeyboardFocus()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    juce::Desktop::getInstance().removeGlobalMouseListener (this);
    watch (nullptr);
}

void EmbeddedKeyboardFocus::componentPeerChanged()
{
    watch (editor.getPeer() != nullptr ? editor.getTopLevelComponent() : nullptr);
}

void EmbeddedKeyboardFocus::watch (juce::Component* topLevel)
{
    if (watchedTopLevel.getComponent() == topLevel)
        return;

    if (auto* previous = watchedTopLevel.getComponent())
        previous->removeKeyListener (this);

    watchedTopLevel = topLevel;
    field = nullptr;

    if (topLevel != nullptr)
        topLevel->addKeyListener (this);
}

void EmbeddedKeyboardFocus::rememberField (juce::Component* component)
{
    auto* topLevel = watchedTopLevel.getComponent();

    if (topLevel == nullptr || component == nullptr || ! topLevel->isParentOf (component))
        return;

    // A click on a text's inner parts counts for the text field around them.
    for (auto* c = component; c != nullptr && c != topLevel; c = c->getParentComponent())
    {
        if (auto* textEditor = dynamic_cast<juce::TextEditor*> (c))
        {
            field = textEditor;
            return;
        }
    }

    // A click elsewhere ends the choice; a value text that opens for editing comes back through
    // the focus it takes.
    field = nullptr;
}

void EmbeddedKeyboardFocus::mouseDown (const juce::MouseEvent& e)
{
    rememberField (e.eventComponent);
}

void EmbeddedKeyboardFocus::globalFocusChanged (juce::Component* focused)
{
    // The focus lies on a text field's inner part; the field is around it.
    juce::TextEditor* textEditor = nullptr;
    for (auto* c = focused; c != nullptr && textEditor == nullptr; c = c->getParentComponent())
        textEditor = dynamic_cast<juce::TextEditor*> (c);
    if (textEditor == nullptr)
        return;

    // When the window gets the keyboard (back), JUCE gives it to the component that had it the
    // last time the window lost it, not to the field the user clicked into since: the search box
    // would take the letters typed into the name field. The field clicked last takes it back;
    // only Tab moves the keys on to another field.
    auto* chosen = fieldToType();
    if (chosen != nullptr && chosen != textEditor)
    {
        chosen->grabKeyboardFocus();
        return;
    }
    rememberField (textEditor);
}

juce::Component* EmbeddedKeyboardFocus::fieldToType() const
{
    auto* chosen = field.getComponent();

    if (chosen != nullptr && chosen->isShowing() && chosen->isEnabled() && ! chosen->isReadOnly()
        && ! chosen->isCurrentlyBlockedByAnotherModalComponent())
        return chosen;

    return nullptr;
}

bool EmbeddedKeyboardFocus::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    auto* topLevel = watchedTopLevel.getComponent();
    auto* peer = topLevel != nullptr ? topLevel->getPeer() : nullptr;

    if (redispatching || peer == nullptr)
        return false;

    // Tab moves the focus on (JUCE does that once nobody took the key): the next field is the
    // user's choice now.
    if (key.getKeyCode() == juce::KeyPress::tabKey)
    {
        field = nullptr;
        return false;
    }

    auto* target = fieldToType();

    // A field that took the focus and lost it to the host before anyone was told of the change.
    if (target == nullptr)
    {
        rememberField (dynamic_cast<juce::TextEditor*> (peer->getLastFocusedSubcomponent()));
        target = fieldToType();
    }

    if (target == nullptr || target->hasKeyboardFocus (false))
        return false;

    target->grabKeyboardFocus();

    if (! target->hasKeyboardFocus (false))
        return false;

    const juce::ScopedValueSetter<bool> once (redispatching, true);
    return peer->handleKeyPress (key);
}
