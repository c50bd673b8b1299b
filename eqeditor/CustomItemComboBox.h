#pragma once

#include "eqeditor/FilterTypeSlider.h"

#include <juce_gui_basics/juce_gui_basics.h>

// One icon entry of the filter-type menu.
class FilterTypeComboBoxItem : public juce::PopupMenu::CustomComponent
{
public:
    FilterTypeComboBoxItem (int filterType, int size);

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void getIdealSize (int& width, int& height) override;

    const int filterType;
    bool isMouseOver = false;
    int idealWidth, idealHeight;
};

class CustomComboBoxLookAndFeel : public juce::LookAndFeel_V4
{
public:
    CustomComboBoxLookAndFeel();

    void drawPopupMenuBackgroundWithOptions (juce::Graphics&, int width, int height, const juce::PopupMenu::Options&) override;
};

/*  The filter-type box: shows the icon of the band's type. A click shows or hides the type strip
    instead of opening the menu; the wheel steps through the types once the turns add up to a whole
    notch either way. Ids 1 .. 8 stand for the types 0 .. 7. */
class CustomItemComboBox : public juce::ComboBox
{
public:
    CustomItemComboBox (float sizeUnit, FilterTypeSlider* typeSlider);
    ~CustomItemComboBox() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    void valueChanged (juce::Value&) override;

    // Copies the box's four menu colours onto each entry, which draws with its own.
    void updateItemColours();

    static constexpr int numItems = 8;

    // The menu keeps the entries alive (they are reference counted); these are for the colours.
    juce::Array<FilterTypeComboBoxItem*> items;
    CustomComboBoxLookAndFeel comboLookAndFeel;
    float wheelAccumulator = 0.0f;
    FilterTypeSlider* typeSlider;
};
