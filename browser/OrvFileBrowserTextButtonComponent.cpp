/*
 * A text button that can flash when clicked. Clicked turns the state on without telling listeners
 * and starts a 200 ms timer, and the timer turns it off again. Paint fills the button and draws
 * the scaled text, with the colours swapped while it is drawn down.
 */
#include "browser/OrvFileBrowserTextButtonComponent.h"

#include "core/OrvConstants.h"
#include "uikit/OrvFonts.h"

OrvFileBrowserTextButtonComponent::OrvFileBrowserTextButtonComponent() : juce::Button ("no name")
{
    setWantsKeyboardFocus (false);
}

void OrvFileBrowserTextButtonComponent::clicked()
{
    // Runs before the listeners and the click action, so they always see the state on.
    if (! flashOnClick)
        return;
    setToggleState (true, juce::dontSendNotification);
    // Restarting a running timer starts the count again, so a second click keeps the button on for
    // 200 ms from that click.
    startTimer (kFlashMilliseconds);
}

void OrvFileBrowserTextButtonComponent::timerCallback()
{
    stopTimer();
    // Turned off quietly, like the flash's start, so listeners hear only the clicks.
    setToggleState (false, juce::dontSendNotification);
    repaint();
}

void OrvFileBrowserTextButtonComponent::paintButton (juce::Graphics& g, bool, bool down)
{
    const juce::Colour light (lightColour), dark (darkColour);
    // When not down, the fill is the light colour blended 80% of the way to the dark one.
    g.setColour (down ? light : light.interpolatedWith (dark, 0.8f));
    g.fillRect (juce::Rectangle<int> (1, 1, getWidth() - 1, getHeight() - 1));

    // A disabled button keeps the fill but greys its text, whether it is down or not.
    g.setColour (! isEnabled() ? juce::Colour (disabledTextColour) : (down ? dark : light));
    g.setFont (getOrvFont (19.0f * scale, 0, orv::defaultTypefaceName));
    g.drawText (buttonText, juce::Rectangle<int> (4, 0, getWidth() - 8, getHeight()), juce::Justification::centred, true);
}
