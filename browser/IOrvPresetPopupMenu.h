#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The preset bar's context menu: a fresh menu for every press, and the chosen item handed back.
class IOrvPresetPopupMenu
{
public:
    virtual juce::PopupMenu createMenu() = 0;
    // 0 (dismissed) and ids the last menu did not hold do nothing.
    virtual void menuItemChosen (int itemId) = 0;
    virtual ~IOrvPresetPopupMenu() = default;
};
