#include "browser/PresetNameField.h"

#include "browser/TextFieldEllipsis.h"

PresetNameField::PresetNameField (juce::Colour underneath) : under (underneath) {}

void PresetNameField::showName (const juce::String& name)
{
    setText (name, juce::dontSendNotification);
    // A new text keeps the caret where the old one had it, at its end for a field of one line,
    // which scrolls a long name to its last letters; a name is read from its start.
    if (! hasKeyboardFocus (true))
        setCaretPosition (0);
    updateEllipsis();
}

void PresetNameField::setTextRight (int x)
{
    const auto right = juce::jlimit (0, getWidth(), getWidth() - x);
    if (getBorder().getRight() != right)
        setBorder (juce::BorderSize<int> (0, 0, 0, right));
}

juce::Rectangle<int> PresetNameField::getEllipsisArea() const
{
    return hasKeyboardFocus (true) ? juce::Rectangle<int>() : ellipsisArea;
}

void PresetNameField::updateEllipsis()
{
    const auto area = orv::findTextEllipsisArea (*this, getFont());
    if (area != ellipsisArea)
        for (const auto& changed : { area, ellipsisArea })
            if (! changed.isEmpty())
                repaint (changed.withWidth (changed.getWidth() + kCoverReach));
    ellipsisArea = area;
}

void PresetNameField::resized()
{
    juce::TextEditor::resized();
    updateEllipsis();
}

void PresetNameField::focusGained (FocusChangeType cause)
{
    juce::TextEditor::focusGained (cause);
    repaint();
}

void PresetNameField::focusLost (FocusChangeType cause)
{
    juce::TextEditor::focusLost (cause);
    // The caret stays where the edit left it; a field that shows its start again gets its
    // ellipsis back.
    updateEllipsis();
    repaint();
}

void PresetNameField::paintOverChildren (juce::Graphics& g)
{
    juce::TextEditor::paintOverChildren (g);
    const auto area = getEllipsisArea();
    if (area.isEmpty())
        return;
    // The letters past the ellipsis are covered with what lies beneath them, to a pixel past the
    // text's edge, where a letter may have left part of itself in a window scaled by a fraction.
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto pixel = scale > 0.0f ? 1.0f / scale : 1.0f;
    g.setColour (under);
    g.fillRect (area.toFloat().withRight ((float) area.getRight() + juce::jmin (pixel, (float) kCoverReach)));
    g.setColour (findColour (juce::TextEditor::textColourId));
    g.setFont (getFont());
    g.drawText (orv::textEllipsis(), area, juce::Justification::centredLeft, false);
}
