/*
 * Draws a toggle button in the theme. A rim surrounds a face mixed from the background and text
 * colours; orvLighter brightens the face while the button is on, and the fitted text is dimmed
 * while it is off. A momentary button bypasses the framework's click handling: it sets its state
 * on press and clears it on release, each with a notification, so listeners hear both edges.
 */
#include "uikit/widgets/OrvTextButton.h"

#include "uikit/OrvColourIds.h"
#include "uikit/widgets/OrvButton.h"

namespace
{
constexpr float kOnShade = 0.71428573f;
const juce::Colour kRimColour { 0x66121212 };
} // namespace

OrvTextButton::OrvTextButton (const juce::String& text, bool isMomentary)
    : juce::ToggleButton (text), momentary (isMomentary)
{
    // Clicks never take keyboard focus away from other components.
    setWantsKeyboardFocus (false);
    setSize (600, 400);
}

void OrvTextButton::mouseEnter (const juce::MouseEvent&)
{
    repaint();
}

void OrvTextButton::mouseExit (const juce::MouseEvent&)
{
    repaint();
}

void OrvTextButton::mouseDown (const juce::MouseEvent& e)
{
    if (! momentary)
    {
        juce::ToggleButton::mouseDown (e);
        return;
    }
    setToggleState (true, juce::sendNotification);
    repaint();
}

void OrvTextButton::mouseUp (const juce::MouseEvent& e)
{
    if (! momentary)
    {
        juce::ToggleButton::mouseUp (e);
        return;
    }
    setToggleState (false, juce::sendNotification);
    repaint();
}

juce::Font OrvTextButton::getTextFont() const
{
    const auto height = (float) getHeight();
    // A 16 px button gets 12 points; anything taller than 20 px stays at 19.
    return juce::Font (juce::FontOptions (14.0f)).withPointHeight (height > 20.0f ? 19.0f : 0.75f * height);
}

void OrvTextButton::paintButton (juce::Graphics& g, bool, bool)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto on = getToggleState();

    g.setColour (kRimColour);
    g.fillRoundedRectangle (1.0f, 1.0f, juce::jmax (0.0f, w - 2.0f), juce::jmax (0.0f, h - 2.0f), 2.0f);

    const auto text = findColour (OrvColourIds::textColourId);
    const auto face = findColour (OrvColourIds::backgroundColourId).interpolatedWith (text, 0.2f);
    g.setColour (on ? orvLighter (face, kOnShade) : face);
    g.fillRoundedRectangle (2.0f, 2.0f, juce::jmax (0.0f, w - 4.0f), juce::jmax (0.0f, h - 4.0f), 2.0f);

    g.setFont (getTextFont());
    g.setColour (on ? text : text.withAlpha ((juce::uint8) 0xcc));
    g.drawFittedText (getButtonText(), getLocalBounds(), juce::Justification::centred, 2);
}
