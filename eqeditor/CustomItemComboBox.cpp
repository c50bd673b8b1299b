/*
 * Builds the filter-type box and its popup entries. The constructor creates one square icon entry
 * per type, hands it to the root menu under id type + 1, and keeps a raw pointer to it for
 * updateItemColours. The box paints the selected type's icon instead of text. A click toggles the
 * type strip rather than opening the menu, and wheel turns step the selection through the ids.
 */
#include "eqeditor/CustomItemComboBox.h"

#include "eqeditor/FilterTypeIcon.h"

// The true argument makes a click on the entry pick it and close the menu. Width and height both
// start at the given size.
FilterTypeComboBoxItem::FilterTypeComboBoxItem (int type, int size)
    : juce::PopupMenu::CustomComponent (true), filterType (type), idealWidth (size), idealHeight (size)
{
}

void FilterTypeComboBoxItem::mouseEnter (const juce::MouseEvent&)
{
    isMouseOver = true;
    repaint();
}

void FilterTypeComboBoxItem::mouseExit (const juce::MouseEvent&)
{
    isMouseOver = false;
    repaint();
}

void FilterTypeComboBoxItem::paint (juce::Graphics& g)
{
    // Hover picks between the menu's two colour pairs. The icon sits 3 px in from every edge, and
    // std::max keeps the area non-negative in a cell narrower than 6 px.
    g.fillAll (findColour (isMouseOver ? juce::PopupMenu::backgroundColourId : juce::PopupMenu::highlightedBackgroundColourId));
    drawFilterTypeIcon (g, filterType,
                        { 3.0f, 3.0f, (float) std::max (0, getWidth() - 6), (float) std::max (0, getHeight() - 6) },
                        findColour (isMouseOver ? juce::PopupMenu::textColourId : juce::PopupMenu::highlightedTextColourId));
}

void FilterTypeComboBoxItem::getIdealSize (int& width, int& height)
{
    width = idealWidth;
    height = idealHeight;
}

CustomComboBoxLookAndFeel::CustomComboBoxLookAndFeel()
{
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xaa000000));
}

void CustomComboBoxLookAndFeel::drawPopupMenuBackgroundWithOptions (juce::Graphics& g, int, int, const juce::PopupMenu::Options&)
{
    g.fillAll (juce::Colour (0xcc282828));
}

CustomItemComboBox::CustomItemComboBox (float sizeUnit, FilterTypeSlider* slider)
    : juce::ComboBox ("Filter Type"), typeSlider (slider)
{
    setLookAndFeel (&comboLookAndFeel);
    setColour (juce::ComboBox::outlineColourId, juce::Colour (0x00000000));
    // For example, a sizeUnit of 17 gives 36 px entries.
    const int size = (int) (sizeUnit * (36.0f / 17.0f));
    for (int type = 0; type < numItems; ++type)
    {
        auto item = std::make_unique<FilterTypeComboBoxItem> (type, size);
        items.add (item.get());
        getRootMenu()->addCustomItem (type + 1, std::move (item), nullptr);
    }
}

CustomItemComboBox::~CustomItemComboBox()
{
    // The member look and feel is destroyed after this body runs, so the box must stop pointing at
    // it first.
    setLookAndFeel (nullptr);
}

void CustomItemComboBox::mouseDown (const juce::MouseEvent&)
{
    // The base class is not called, so a click never opens the menu.
    if (typeSlider != nullptr)
        typeSlider->setVisible (! typeSlider->isVisible());
}

void CustomItemComboBox::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    // Turns add up until they pass one notch: deltas of 0.4, 0.4 and 0.4 reach 1.2, step once, and
    // the rest is dropped. With nothing selected (id 0), an upward notch picks id 1; a downward
    // one needs id 2 or more.
    wheelAccumulator += wheel.deltaY;
    if (wheelAccumulator > 1.0f)
    {
        wheelAccumulator = 0.0f;
        if (getSelectedId() < numItems)
            setSelectedId (getSelectedId() + 1, juce::sendNotificationAsync);
    }
    else if (wheelAccumulator < -1.0f)
    {
        wheelAccumulator = 0.0f;
        if (getSelectedId() >= 2)
            setSelectedId (getSelectedId() - 1, juce::sendNotificationAsync);
    }
}

void CustomItemComboBox::paint (juce::Graphics& g)
{
    // Ids start at 1, so the item index is the type. With no selection the index is -1 and no icon
    // draws.
    drawFilterTypeIcon (g, getSelectedItemIndex(),
                        { 3.0f, 3.0f, (float) std::max (0, getWidth() - 6), (float) std::max (0, getHeight() - 6) },
                        findColour (juce::ComboBox::textColourId));
}

void CustomItemComboBox::valueChanged (juce::Value& value)
{
    juce::ComboBox::valueChanged (value);
    repaint();
}

void CustomItemComboBox::updateItemColours()
{
    for (auto* item : items)
        for (auto id : { juce::PopupMenu::backgroundColourId, juce::PopupMenu::highlightedBackgroundColourId,
                         juce::PopupMenu::textColourId, juce::PopupMenu::highlightedTextColourId })
            item->setColour (id, isColourSpecified (id) ? findColour (id) : getLookAndFeel().findColour (id));
}
