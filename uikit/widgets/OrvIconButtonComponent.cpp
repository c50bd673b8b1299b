/*
 * Builds three drawables from one SVG text and tints each with its own colour. It shows one or two
 * of them according to the toggle state and hover. Nothing is filled behind them unless a
 * non-transparent background colour is set.
 */
#include "uikit/widgets/OrvIconButtonComponent.h"

namespace
{
// 5/7 of the distance to white remains: a clearly lighter shade that keeps the hue.
constexpr float kStrongShade = 0.71428573f;
// 10/11 of the distance to white remains: the slight lightening of a hovered background.
constexpr float kHoverBackgroundShade = 0.90909088f;

std::unique_ptr<juce::Drawable> iconFrom (const juce::XmlElement* svg)
{
    return svg != nullptr ? juce::Drawable::createFromSVG (*svg) : nullptr;
}
} // namespace

OrvIconButtonComponent::OrvIconButtonComponent (const juce::String& svgText, juce::Colour newOnColour, juce::Colour newOffColour, bool isMomentary)
    : OrvButton ({}, isMomentary)
{
    const auto svg = juce::parseXML (svgText);
    // The loop order is also the order in which the drawables are added as children, so the hover
    // icon lies above the off icon when both show.
    for (auto* icon : { &offIcon, &onIcon, &hoverIcon })
    {
        *icon = iconFrom (svg.get());
        if (*icon != nullptr)
            addAndMakeVisible (icon->get());
    }

    hoverColour = orvLighter (newOnColour, kStrongShade);
    if (offIcon != nullptr)
        offIcon->replaceColour (juce::Colours::black, newOffColour);
    if (onIcon != nullptr)
        onIcon->replaceColour (juce::Colours::black, newOnColour);
    if (hoverIcon != nullptr)
        hoverIcon->replaceColour (juce::Colours::black, hoverColour);

    offColour = newOffColour;
    onColour = newOnColour;
    // A transparent background makes paintButton draw nothing.
    backgroundColour = juce::Colour (0x00ffffff);
    updateIcons();
}

OrvIconButtonComponent::~OrvIconButtonComponent() = default;

void OrvIconButtonComponent::setIconColours (juce::Colour colour)
{
    // replaceColour looks for the colour an icon holds now, so the stored colours must keep
    // matching the icons; an unchanged off colour means there is nothing to do.
    if (colour == offColour)
        return;

    // With a channel of 200, on becomes 142 and hover 215.
    const auto newOn = orvDarker (colour, kStrongShade);
    const auto newHover = orvLighter (colour, kStrongShade);
    if (offIcon != nullptr)
        offIcon->replaceColour (offColour, colour);
    if (onIcon != nullptr)
        onIcon->replaceColour (onColour, newOn);
    if (hoverIcon != nullptr)
        hoverIcon->replaceColour (hoverColour, newHover);

    offColour = colour;
    onColour = newOn;
    hoverColour = newHover;
    repaint();
}

void OrvIconButtonComponent::setOnColour (juce::Colour colour)
{
    if (onIcon != nullptr)
        onIcon->replaceColour (onColour, colour);
    onColour = colour;
    repaint();
}

void OrvIconButtonComponent::mouseEnter (const juce::MouseEvent&)
{
    mouseOver = true;
    updateIcons();
}

void OrvIconButtonComponent::mouseExit (const juce::MouseEvent&)
{
    mouseOver = false;
    updateIcons();
}

void OrvIconButtonComponent::mouseDown (const juce::MouseEvent& e)
{
    // The hover look stays away after a press until the mouse comes back.
    mouseOver = false;
    updateIcons();
    OrvButton::mouseDown (e);
}

void OrvIconButtonComponent::mouseUp (const juce::MouseEvent& e)
{
    updateIcons();
    OrvButton::mouseUp (e);
}

void OrvIconButtonComponent::resized()
{
    const auto area = getLocalBounds().toFloat();
    for (auto* icon : { offIcon.get(), onIcon.get(), hoverIcon.get() })
        if (icon != nullptr)
        {
            // Each icon covers the whole button and is scaled to fit it, centred, keeping its
            // proportions.
            icon->setBounds (getLocalBounds());
            icon->setTransformToFit (area, juce::RectanglePlacement::centred);
        }
}

void OrvIconButtonComponent::paintButton (juce::Graphics& g, bool, bool)
{
    if (backgroundColour.getAlpha() == 0)
        return;
    const auto fill = mouseOver && isEnabled() ? orvLighter (backgroundColour, kHoverBackgroundShade) : backgroundColour;
    g.setColour (fill);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 0.0f);
}

void OrvIconButtonComponent::buttonStateChanged()
{
    updateIcons();
}

void OrvIconButtonComponent::updateIcons()
{
    for (auto* icon : { offIcon.get(), onIcon.get(), hoverIcon.get() })
        if (icon != nullptr)
            icon->setVisible (false);

    const auto on = getToggleState();
    // The hover icon shows only while the button is hovered, enabled and off; it then lies over
    // the visible off icon.
    if (hoverIcon != nullptr && mouseOver && isEnabled() && ! on)
        hoverIcon->setVisible (true);
    if (auto* shown = on ? onIcon.get() : offIcon.get())
        shown->setVisible (true);
    repaint();
}
