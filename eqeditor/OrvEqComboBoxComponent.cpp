/*
 * A slope box that draws its own centred text and a small downward arrow near its right edge.
 */
#include "eqeditor/OrvEqComboBoxComponent.h"

OrvEqComboBoxComponent::OrvEqComboBoxComponent()
{
    setEditableText (false);
    setWantsKeyboardFocus (false);
}

void OrvEqComboBoxComponent::paint (juce::Graphics& g)
{
    const auto colour = findColour (juce::ComboBox::textColourId);
    g.setFont (textFont);
    g.setColour (colour);
    g.drawFittedText (getText(), getLocalBounds(), juce::Justification::centred, 2, 0.0f);

    const float w = (float) getWidth();
    const float h = (float) getHeight();
    // The arrow is a triangle h / 4 wide and h / 4 tall, centred on half height, whose right
    // corner ends h / 8 + 16 px before the right edge.
    const float d = w - 0.5f * h - 16.0f;
    juce::Path arrow;
    arrow.addTriangle (d + h / 8.0f, 3.0f * h / 8.0f, d + 3.0f * h / 8.0f, 3.0f * h / 8.0f, d + h / 4.0f, 5.0f * h / 8.0f);
    g.fillPath (arrow);
}

void OrvEqComboBoxComponent::resized()
{
    // The framework's text label stays without size: the box draws its text itself.
    setColour (juce::TextEditor::outlineColourId, juce::Colour (0x00000000));
}
