/*
 * Draws the combo box entirely itself: a translucent dark rim, a face a fifth of the way from the
 * background to the text colour, the selected item's text centred over the whole box, and a
 * triangle at the right.
 */
#include "uikit/widgets/OrvSimpleComboBox.h"

#include "uikit/OrvColourIds.h"

namespace
{
const juce::Colour kRimColour { 0x66121212 };
}

OrvSimpleComboBox::OrvSimpleComboBox()
    : juce::ComboBox (juce::String())
{
    setEditableText (false);
    setColour (juce::ComboBox::textColourId, juce::Colour (0x00000000));
    setColour (juce::TextEditor::outlineColourId, juce::Colour (0x00000000));
    setWantsKeyboardFocus (false);
}

void OrvSimpleComboBox::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    g.setColour (kRimColour);
    g.fillRoundedRectangle (1.0f, 1.0f, juce::jmax (0.0f, w - 2.0f), juce::jmax (0.0f, h - 2.0f), 2.0f);

    const auto text = findColour (OrvColourIds::textColourId);
    g.setColour (findColour (OrvColourIds::backgroundColourId).interpolatedWith (text, 0.2f));
    g.fillRoundedRectangle (2.0f, 2.0f, juce::jmax (0.0f, w - 4.0f), juce::jmax (0.0f, h - 4.0f), 2.0f);

    g.setColour (text);
    g.setFont (juce::Font (juce::FontOptions (14.0f)).withHeight (19.0f));
    // With nothing selected, getSelectedId is 0, indexOfItemId gives -1 and getItemText returns an
    // empty string, so only the arrow shows.
    g.drawFittedText (getItemText (indexOfItemId (getSelectedId())), getLocalBounds(), juce::Justification::centred, 2, 0.0f);

    // For a box 100 px wide and 30 px high, a = 100 - 20 - 8 = 72, so the triangle's points are
    // (77, 10), (87, 10) and (82, 20), leaving 13 px to the right edge.
    const auto a = w - (2.0f / 3.0f) * h - 8.0f;
    juce::Path arrow;
    arrow.addTriangle (a + h / 6.0f, h / 3.0f, a + h / 2.0f, h / 3.0f, a + h / 3.0f, 2.0f * h / 3.0f);
    g.fillPath (arrow);
}
