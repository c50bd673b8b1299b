#include "editor/EmbeddedKeyboardFocus.h"

EmbeddedKeyboardFocus::EmbeddedKeyboardFocus (juce::Component& editorToWatch)
    : juce::ComponentMovementWatcher (&editorToWatch), editor (editorToWatch)
{
    watch (editor.isOnDesktop() || editor.getPeer() != nullptr ? editor.getTopLevelComponent() : nullptr);
}

EmbeddedKeyboardFocus::~EmbeddedKeyboardFocus()
{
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

    if (topLevel != nullptr)
        topLevel->addKeyListener (this);
}

bool EmbeddedKeyboardFocus::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    auto* topLevel = watchedTopLevel.getComponent();

    if (redispatching || topLevel == nullptr)
        return false;

    // While a component of this window holds the focus, the keys went to it already.
    if (auto* focused = juce::Component::getCurrentlyFocusedComponent(); focused != nullptr && topLevel->isParentOf (focused))
        return false;

    auto* peer = topLevel->getPeer();

    if (peer == nullptr)
        return false;

    auto* last = peer->getLastFocusedSubcomponent();

    if (last == nullptr || last == topLevel || ! last->isShowing() || ! last->getWantsKeyboardFocus()
        || last->isCurrentlyBlockedByAnotherModalComponent())
        return false;

    last->grabKeyboardFocus();

    if (! last->hasKeyboardFocus (false))
        return false;

    const juce::ScopedValueSetter<bool> once (redispatching, true);
    return peer->handleKeyPress (key);
}
