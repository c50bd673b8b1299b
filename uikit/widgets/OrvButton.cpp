/*
 * Holds the shade helpers shared by the own widgets, along with the text button's press and paint
 * logic.
 */
#include "uikit/widgets/OrvButton.h"

#include "core/OrvConstants.h"
#include "uikit/OrvFonts.h"

juce::Colour orvLighter (juce::Colour colour, float remaining)
{
    // With remaining 5/7, a channel of 100 becomes 255 - 155 * 5/7, which is about 144.
    const auto channel = [remaining] (juce::uint8 c) { return (juce::uint8) (int) (255.0f - (255.0f - (float) c) * remaining); };
    return juce::Colour (channel (colour.getRed()), channel (colour.getGreen()), channel (colour.getBlue()), colour.getAlpha());
}

juce::Colour orvDarker (juce::Colour colour, float factor)
{
    const auto channel = [factor] (juce::uint8 c) { return (juce::uint8) (int) ((float) c * factor); };
    return juce::Colour (channel (colour.getRed()), channel (colour.getGreen()), channel (colour.getBlue()), colour.getAlpha());
}

OrvButton::OrvButton (const juce::String& text, bool isMomentary)
    : juce::Button ({}), momentary (isMomentary), buttonText (text)
{
    setButtonText (text);
    setClickingTogglesState (true);
    setWantsKeyboardFocus (false);
}

void OrvButton::mouseDown (const juce::MouseEvent& e)
{
    if (! momentary)
    {
        juce::Button::mouseDown (e);
        return;
    }
    // A momentary button skips the base press handling, so clicking never toggles it; it is on
    // from this down until the matching up.
    setToggleState (true, juce::sendNotification);
    repaint();
}

void OrvButton::mouseUp (const juce::MouseEvent& e)
{
    if (! momentary)
    {
        juce::Button::mouseUp (e);
        return;
    }
    setToggleState (false, juce::sendNotification);
    repaint();
}

void OrvButton::paintButton (juce::Graphics& g, bool, bool)
{
    const auto on = getToggleState();
    // When on, the fill is 30% of the way from the foreground to the background; when off it is
    // 80%, so it sits near the background.
    g.setColour (foregroundColour.interpolatedWith (backgroundColour, on ? 0.3f : 0.8f));
    g.fillRect (getLocalBounds());

    g.setColour (on ? backgroundColour : foregroundColour);
    g.setFont (getOrvFont (fontHeight, 0, orv::defaultTypefaceName));
    // The text may wrap onto two lines.
    g.drawFittedText (buttonText, getLocalBounds(), juce::Justification::centred, 2);
}
