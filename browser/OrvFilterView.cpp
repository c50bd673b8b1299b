/*
 * The list holds the chips. It rebuilds them on setItems, keeping each selection by key, wraps
 * them into rows at layoutWidth and sizes itself to fit. The view puts the list in a viewport that
 * scrolls only vertically and passes its width and scale down. layoutWidth must be set before the
 * list lays out, as the view's resized does.
 */
#include "browser/OrvFilterView.h"

#include <map>

OrvFilterViewList::OrvFilterViewList (juce::ChangeListener* listener, float initialScale)
    : changeListener (listener), scale (initialScale)
{
}

OrvFilterViewList::~OrvFilterViewList()
{
    for (auto* chip : chips)
        chip->removeAllChangeListeners();
}

void OrvFilterViewList::setItems (const juce::StringArray& keys, const juce::StringArray& labels)
{
    // Selection is carried over by key: a key that was not there before starts unselected, and of
    // duplicate keys the last one's state wins.
    std::map<juce::String, bool> wasSelected;
    for (auto* chip : chips)
    {
        wasSelected[chip->key] = chip->selected;
        chip->removeAllChangeListeners();
    }
    // At once: one removal per chip would search the children each time.
    removeAllChildren();
    chips.clear();

    for (int i = 0; i < keys.size(); ++i)
    {
        const auto found = wasSelected.find (keys[i]);
        // A label index past the end of labels gives an empty string, so the chip shows no text.
        auto* chip = chips.add (new FilterComponent (keys[i], labels[i], scale, found != wasSelected.end() && found->second));
        // With no listener, changes to the chips are not reported.
        if (changeListener != nullptr)
            chip->addChangeListener (changeListener);
        addAndMakeVisible (chip);
    }
    resized();
}

juce::StringArray OrvFilterViewList::getSelectedKeys()
{
    juce::StringArray keys;
    for (auto* chip : chips)
        if (chip->selected)
            keys.add (chip->key);
    // Reading the keys also lays the chips out again.
    resized();
    return keys;
}

void OrvFilterViewList::setListScale (float newScale)
{
    scale = newScale;
    for (auto* chip : chips)
        chip->setChipScale (scale);
    resized();
}

int OrvFilterViewList::getGap() const
{
    const int gap = (int) (2.0f * scale);
    // Example: scale 1 gives a gap of 2; scale 0.9 gives 1.8, which truncates to 1; the gap is
    // never below 1.
    return gap < 2 ? 1 : gap;
}

int OrvFilterViewList::getRowStep() const
{
    // At scale 1 a row takes 2 + 32 = 34 pixels.
    return (int) ((float) getGap() + 32.0f * scale);
}

void OrvFilterViewList::resized()
{
    const int gap = getGap();
    const int rowStep = getRowStep();
    int x = 0, y = 0;
    for (auto* chip : chips)
    {
        // Example: width 300, scale 1 and chips 120 wide. The second chip fits at 122 (122 + 20 +
        // 120 = 262). The third, at 244, would need 384 and moves to the next row at y = 34.
        if ((float) x + 20.0f * scale + (float) chip->getWidth() > (float) layoutWidth)
        {
            x = 0;
            y += rowStep;
        }
        chip->setTopLeftPosition (x, y);
        x += gap + chip->getWidth();
    }
    // Changing our own size calls resized again; the chips are placed by then.
    const juce::Rectangle<int> bounds (getX(), getY(), layoutWidth, y + rowStep);
    if (bounds != getBounds())
        setBounds (bounds);
}

OrvFilterView::OrvFilterView (juce::ChangeListener* listener, float scale)
    : list (std::make_unique<OrvFilterViewList> (listener, scale))
{
    // False: the viewport does not delete the list, which the unique_ptr owns.
    viewport.setViewedComponent (list.get(), false);
    viewport.setScrollBarsShown (true, false, false, false);
    addAndMakeVisible (viewport);
    setScale (scale);
}

OrvFilterView::~OrvFilterView()
{
    // Leaves the viewport holding no pointer to the list.
    viewport.setViewedComponent (nullptr, false);
}

void OrvFilterView::setScale (float scale)
{
    viewport.setScrollBarThickness ((int) (20.0f * scale));
    list->setListScale (scale);
}

void OrvFilterView::resized()
{
    viewport.setBounds (getLocalBounds());
    list->setTopLeftPosition (0, 0);
    // Set before the list lays out, so the rows wrap at the new width.
    list->layoutWidth = getWidth();
    list->resized();
}
