/*
 * Builds, sizes, toggles and paints one filter chip. The label is shortened once, at construction.
 * The chip's size follows the scaled font's width of that text, and each mouse release flips the
 * selection, repaints and broadcasts one change.
 */
#include "browser/FilterComponent.h"

FilterComponent::FilterComponent (const juce::String& itemKey, const juce::String& label, float scale, bool isSelected)
    : key (itemKey), text (shortenedLabel (label)), selected (isSelected), chipFont (juce::FontOptions().withHeight (14.0f))
{
    // Replaces the 14-point height set just above with 19 x scale and gives the chip its first
    // size.
    setChipScale (scale);
}

juce::String FilterComponent::shortenedLabel (const juce::String& label)
{
    if (label.length() <= kMaxWholeLabelLength)
        return label;
    // A 40-character label keeps its last 28 characters behind "...", so at most 31 are shown; the
    // trim also drops a space the cut leaves in front.
    return "..." + label.getLastCharacters (kMaxWholeLabelLength).trim();
}

void FilterComponent::setChipScale (float scale)
{
    chipFont.setHeight (19.0f * scale);
    const auto textWidth = juce::GlyphArrangement::getStringWidth (chipFont, text);
    // Example at scale 1: the font is 19 high, the chip is 32 high, and its width is 40 plus the
    // text's width.
    setSize ((int) (40.0f * scale + textWidth), (int) (32.0f * scale));
    repaint();
}

void FilterComponent::mouseUp (const juce::MouseEvent&)
{
    selected = ! selected;
    repaint();
    sendChangeMessage();
}

void FilterComponent::paint (juce::Graphics& g)
{
    const auto labelColour = findColour (juce::Label::textColourId);
    g.fillAll (selected ? labelColour : juce::Colour (unselectedColour));
    g.setColour (selected ? juce::Colour (selectedTextColour) : labelColour);
    g.setFont (chipFont);
    g.drawText (text, getLocalBounds(), juce::Justification::centred, true);
}
